// Packs zelm.wasm into a script for a page opened from disk, where the browser
// fetches nothing but scripts: node wasm_script.mjs zelm.wasm zelm.wasm.js
import { readFileSync, writeFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';

const [from, to] = process.argv.slice(2);
if (!from || !to) { console.error('usage: node wasm_script.mjs MODULE.wasm SCRIPT.js'); process.exit(2); }
const packed = gzipSync(readFileSync(from), { level: 9 }).toString('base64');
writeFileSync(to, `// zelm.wasm, gzipped, in base64: the page opened from disk reads it from here.\nwindow.zelmWasm = '${packed}';\n`);
