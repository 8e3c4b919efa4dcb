// Wraps bare 8-bit RGBA rows into a PNG with Node's zlib (the page's build has
// no libpng): node png_file.mjs ROWS.rgba SIZE OUTPUT.png, the image square.
import { readFileSync, writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const [from, sizeText, to] = process.argv.slice(2);
const size = Number(sizeText);
const rows = from && readFileSync(from);
if (!to || !(size > 0) || rows.length !== size * size * 4) {
  console.error('usage: node png_file.mjs ROWS.rgba SIZE OUTPUT.png (SIZE*SIZE*4 bytes of rows)');
  process.exit(2);
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  for (let k = 0; k < 8; k++) n = n & 1 ? 0xEDB88320 ^ (n >>> 1) : n >>> 1;
  return n >>> 0;
});
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}
function chunk(type, body) {
  const out = Buffer.alloc(12 + body.length);
  out.writeUInt32BE(body.length, 0);
  out.write(type, 4, 'latin1');
  body.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + body.length)), 8 + body.length);
  return out;
}

const header = Buffer.alloc(13);
header.writeUInt32BE(size, 0);
header.writeUInt32BE(size, 4);
header[8] = 8;  // bits a channel
header[9] = 6;  // RGBA
// Each row with filter 0 in front.
const filtered = Buffer.alloc(size * (size * 4 + 1));
for (let y = 0; y < size; y++) rows.copy(filtered, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
writeFileSync(to, Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), chunk('IHDR', header),
  chunk('IDAT', deflateSync(filtered, { level: 9 })), chunk('IEND', Buffer.alloc(0))]));
