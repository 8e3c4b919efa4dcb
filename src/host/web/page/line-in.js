// The card's line-in from Web Audio: every source ends in the worklet, which
// hands blocks to the module; the module resamples them to the card's 44100 Hz.
'use strict';
window.zelm = window.zelm || {};
(() => {
const soundState = document.getElementById('sound-state');

// A text into the module's memory for a call that takes one.
zelm.withText = (module, text, call) => {
  const at = module._web_text(text.length);
  for (let i = 0; i < text.length; i++) module.HEAPU8[at + i] = text.charCodeAt(i) & 0x7F;
  return call(at);
};

class LineIn {
  constructor() { this.context = null; this.node = null; this.source = null; this.stream = null; }

  async open() {
    if (!window.isSecureContext || !window.AudioWorkletNode)
      throw new Error("the browser's sound needs the page on https://, or on http://127.0.0.1 or localhost");
    if (this.context) return;
    this.context = new AudioContext({ latencyHint: 'interactive' });
    // (A data: address: from disk the page's origin is opaque, and a worklet refuses its Blob.)
    await this.context.audioWorklet.addModule('data:text/javascript,' + encodeURIComponent(`(${zelmLineInWorklet})();`));
    this.node = new AudioWorkletNode(this.context, 'zelm-line-in',
                                     { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2] });
    this.node.connect(new GainNode(this.context, { gain: 0 })).connect(this.context.destination);
    this.node.port.onmessage = e => this.deliver(e.data);
  }

  // Browsers start sound only after the person has done something on the page.
  wake() {
    if (this.context && this.context.state === 'suspended') {
      this.context.resume().then(() => this.state());
      this.watchStart();
    }
  }
  // Without a sound output (Firefox, no sound server) the sound never starts,
  // however often the person clicks: tell them that instead.
  watchStart() {
    if (this.startWatch) return;
    this.startWatch = setTimeout(() => {
      this.startWatch = null;
      if (this.context.state !== 'suspended' || this.noOutput) return;
      this.noOutput = true;
      zelm.soundFailed('the browser starts no sound: it has no sound output (a sound card, a sound server)');
    }, 3000);
  }
  state(text) {
    const suspended = this.context && this.context.state === 'suspended';
    const waiting = this.noOutput ? 'the browser has no sound output to start' : 'click or tap to let the browser start the sound';
    soundState.textContent = suspended ? waiting : (text || '');
  }

  deliver(block) {
    const module = zelm.liveModule();
    if (!module) return;
    const frames = block.length / 2;
    const at = module._web_line_in_block(frames);
    if (!at) return;
    module.HEAPF32.set(block, at >> 2);
    module._web_line_in_push(frames, this.context.sampleRate);
  }

  detach() {
    if (this.source) {
      try { this.source.stop && this.source.stop(); } catch { }
      this.source.disconnect();
      if (this.source.onDetach) this.source.onDetach();
    }
    if (this.stream) for (const t of this.stream.getTracks()) t.stop();
    this.source = this.stream = null;
  }
  async attach(makeSource, label) {
    const module = zelm.liveModule();
    if (!module) throw new Error('the run has ended: run again first');
    await this.open();
    this.wake();
    this.detach();
    zelm.withText(module, 'browser', at => module._web_use_input(at));
    // The latest choice wins over one still being asked for.
    const turn = this.turn = (this.turn || 0) + 1;
    const source = await makeSource(this.context);
    if (turn !== this.turn) {
      source.disconnect();
      if (source.mediaStream) for (const t of source.mediaStream.getTracks()) t.stop();
      return;
    }
    this.source = source;
    this.stream = source.mediaStream || null;
    this.source.connect(this.node);
    this.state(label);
  }

  microphone() {
    return this.attach(async context => {
      let stream;
      try {
        stream = await navigator.mediaDevices.getUserMedia(
          { audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
      } catch (e) {
        if (e.name === 'NotAllowedError') throw new Error('the microphone was refused: allow it for this page, or choose a file, a tab or a tone below');
        if (e.name === 'NotFoundError') throw new Error('no microphone found: choose a file, a tab or a tone below');
        throw e;
      }
      return new MediaStreamAudioSourceNode(context, { mediaStream: stream });
    }, 'the microphone');
  }
  display() {
    return this.attach(async context => {
      if (!navigator.mediaDevices.getDisplayMedia) throw new Error('this browser shares no screen');
      const stream = await navigator.mediaDevices.getDisplayMedia({ video: true, audio: true });
      if (stream.getAudioTracks().length === 0) {
        for (const t of stream.getTracks()) t.stop();
        throw new Error('the browser shared no sound with it (tick "share audio", or use a tab)');
      }
      return new MediaStreamAudioSourceNode(context, { mediaStream: stream });
    }, 'a tab or the screen');
  }
  // The page's player: whatever it plays into `bus` is heard aloud and recorded by
  // the card as it plays, as --input FILE in a window. `stopped` is called when another source takes over.
  player(label, bus, stopped) {
    return this.attach(async context => {
      const node = bus(context);
      node.connect(context.destination);
      node.onDetach = stopped;
      return node;
    }, label);
  }
  // tone=HZ, noise, silence: made inside the module.
  synthetic(value) {
    const module = zelm.liveModule();
    if (!module) return;
    this.detach();
    if (zelm.withText(module, value, at => module._web_use_input(at)) === 0) this.state(value);
  }
}
zelm.lineIn = new LineIn();
})();
