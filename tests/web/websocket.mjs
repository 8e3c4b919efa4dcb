// A WebSocket client on node:net, just enough for WebDriver BiDi on 127.0.0.1:
// text messages, fragments, pings, close. (Debian's Node has no WebSocket of its own.)
import { connect } from 'node:net';
import { createHash, randomBytes } from 'node:crypto';

export class WebSocketClient {
  // Resolves once the server has accepted the upgrade.
  static open(address) {
    const url = new URL(address);
    if (url.protocol !== 'ws:') throw new Error(`not a ws:// address: ${address}`);
    return new Promise((resolve, reject) => {
      const socket = connect(Number(url.port), url.hostname);
      const key = randomBytes(16).toString('base64');
      let head = Buffer.alloc(0);
      const fail = e => reject(new Error(`cannot open ${address}: ${e.message || e}`));
      socket.once('error', fail);
      socket.once('connect', () => socket.write(`GET ${url.pathname}${url.search} HTTP/1.1\r\nHost: ${url.host}\r\n` +
        `Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`));
      const onHead = chunk => {
        head = Buffer.concat([head, chunk]);
        const end = head.indexOf('\r\n\r\n');
        if (end < 0) return;
        socket.off('data', onHead);
        socket.off('error', fail);
        const text = head.subarray(0, end).toString('latin1');
        const accept = createHash('sha1').update(key + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
        if (!/^HTTP\/1\.1 101/.test(text) || !text.toLowerCase().includes(`sec-websocket-accept: ${accept.toLowerCase()}`)) {
          socket.destroy();
          fail(text.split('\r\n')[0]);
          return;
        }
        resolve(new WebSocketClient(socket, head.subarray(end + 4)));
      };
      socket.on('data', onHead);
    });
  }

  constructor(socket, rest) {
    this.socket = socket;
    this.open = true;
    this.onmessage = () => { };
    this.onclose = () => { };
    this.buffer = Buffer.alloc(0);
    this.fragments = [];
    socket.on('data', chunk => this.receive(chunk));
    socket.on('close', () => { this.open = false; this.onclose(); });
    socket.on('error', () => { });
    if (rest.length) this.receive(rest);
  }

  receive(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    for (;;) {
      const b = this.buffer;
      if (b.length < 2) return;
      let length = b[1] & 0x7F, at = 2;
      if (length === 126) { if (b.length < 4) return; length = b.readUInt16BE(2); at = 4; }
      else if (length === 127) { if (b.length < 10) return; length = Number(b.readBigUInt64BE(2)); at = 10; }
      if (b.length < at + length) return;
      const final = (b[0] & 0x80) !== 0, opcode = b[0] & 0x0F, payload = b.subarray(at, at + length);
      this.buffer = b.subarray(at + length);
      if (opcode === 0x8) { this.close(); return; }
      if (opcode === 0x9) { this.frame(0xA, payload); continue; }
      if (opcode === 0x1 || opcode === 0x0) {
        this.fragments.push(payload);
        if (final) {
          const text = Buffer.concat(this.fragments).toString('utf8');
          this.fragments = [];
          this.onmessage(text);
        }
      }
    }
  }

  // A client's frames are masked.
  frame(opcode, payload) {
    const length = payload.length, mask = randomBytes(4);
    const head = length < 126 ? Buffer.from([0x80 | opcode, 0x80 | length])
      : length < 0x10000 ? Buffer.from([0x80 | opcode, 0x80 | 126, length >> 8, length & 0xFF])
        : Buffer.concat([Buffer.from([0x80 | opcode, 0x80 | 127]), (() => { const l = Buffer.alloc(8); l.writeBigUInt64BE(BigInt(length)); return l; })()]);
    const body = Buffer.alloc(length);
    for (let i = 0; i < length; i++) body[i] = payload[i] ^ mask[i & 3];
    this.socket.write(Buffer.concat([head, mask, body]));
  }

  send(text) {
    if (!this.open) throw new Error('the WebSocket is closed');
    this.frame(0x1, Buffer.from(text, 'utf8'));
  }

  close() {
    if (!this.open) return;
    this.open = false;
    try { this.frame(0x8, Buffer.alloc(0)); } catch { }
    this.socket.end();
  }
}
