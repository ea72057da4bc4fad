// Usage: node export-stack-pointer.mjs MODULE.wasm MODULE.wasm.map OUT.wasm
// Writes the linked module with its stack pointer exported as __stack_pointer. A run
// starts on the page's thread and moves to a Worker at its first read (program.mjs):
// the new instance there takes the run's memory, and its stack pointer, which the
// linker leaves unexported. The linker's map says which global that is.
import { readFileSync, writeFileSync } from 'node:fs';

const [modulePath, mapPath, out] = process.argv.slice(2);
const NAME = '__stack_pointer';
const EXPORT_SECTION = 7;
const GLOBAL_KIND = 3;

// The map's GLOBAL section lists each global under it by its index.
const lines = readFileSync(mapPath, 'utf8').split('\n');
const section = lines.findIndex((line) => /^\s*-\s+\S+\s+\S+\s+GLOBAL$/.test(line));
const listed = [];
for (const line of lines.slice(section + 1)) {
  const [address, , , symbol] = line.trim().split(/\s+/);
  if (section < 0 || !/^\d+$/.test(address)) break;
  listed.push([Number(address), symbol]);
}
const [index] = listed.find(([, symbol]) => symbol === NAME) ?? [];
if (index === undefined) throw new Error(`${mapPath} lists no global ${NAME}`);

const unsigned = (n) => {
  const bytes = [];
  do {
    bytes.push((n & 0x7f) | (n > 0x7f ? 0x80 : 0));
    n >>>= 7;
  } while (n);
  return bytes;
};
function readUnsigned(bytes, offset) {
  let value = 0;
  let shift = 0;
  for (;;) {
    const byte = bytes[offset++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
    if (!(byte & 0x80)) return [value, offset];
  }
}

const module = readFileSync(modulePath);
const parts = [module.subarray(0, 8)];
let found = false;
for (let offset = 8; offset < module.length; ) {
  const id = module[offset];
  const [size, start] = readUnsigned(module, offset + 1);
  const end = start + size;
  if (id === EXPORT_SECTION) {
    const [count, first] = readUnsigned(module, start);
    const name = Buffer.from(NAME);
    const body = Buffer.from([
      ...unsigned(count + 1),
      ...module.subarray(first, end),
      ...unsigned(name.length),
      ...name,
      GLOBAL_KIND,
      ...unsigned(index),
    ]);
    parts.push(Buffer.from([id, ...unsigned(body.length)]), body);
    found = true;
  } else {
    parts.push(module.subarray(offset, end));
  }
  offset = end;
}
if (!found) throw new Error(`${modulePath} has no export section`);
writeFileSync(out, Buffer.concat(parts));
