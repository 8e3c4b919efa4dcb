// The audio worklet at the end of the page's sound graph: whatever reaches
// its input (a file being played, the microphone, a tab's sound; nothing is
// silence) goes to the page in blocks of interleaved stereo frames.
// The page loads this as a script and hands the function's text to the
// worklet in a data: address, so that a page opened from disk fetches nothing.
function zelmLineInWorklet() {
  const blockFrames = 512;

  class LineIn extends AudioWorkletProcessor {
    constructor() {
      super();
      this.block = new Float32Array(blockFrames * 2);
      this.filled = 0;
    }

    process(inputs) {
      const input = inputs[0];
      const left = input[0], right = input[1] || input[0];
      const frames = left ? left.length : 128;
      for (let i = 0; i < frames; i++) {
        this.block[this.filled * 2] = left ? left[i] : 0;
        this.block[this.filled * 2 + 1] = right ? right[i] : 0;
        if (++this.filled === blockFrames) {
          this.port.postMessage(this.block, [this.block.buffer]);
          this.block = new Float32Array(blockFrames * 2);
          this.filled = 0;
        }
      }
      return true;
    }
  }

  registerProcessor('zelm-line-in', LineIn);
}
