// Usage: node first_output.mjs MODULE.wasm
// The build's check of what a module writes before its first read, which the page
// shows before running it: MODULE (the program, as the page holds it) passes, and
// each module of modules.mjs that the page could not show so is refused, saying why.
import { readFileSync } from 'node:fs';
import { shownFirst } from '../../src/web/embed.mjs';
import { refused } from './modules.mjs';

let failed = false;
const fail = (what) => {
  console.log(`FAILED: ${what}`);
  failed = true;
};
try {
  const shown = new TextDecoder().decode(shownFirst(readFileSync(process.argv[2])));
  console.log(`the program first writes ${JSON.stringify(shown)}`);
} catch (e) {
  fail(`the program is refused: ${e.message}`);
}
for (const [why, bytes] of Object.entries(refused)) {
  try {
    shownFirst(bytes);
    fail(`a module that ${why} is not refused`);
  } catch (e) {
    if (!e.message.includes(why)) fail(`a module that ${why} is refused otherwise: ${e.message}`);
    else console.log(`refused: ${e.message}`);
  }
}
process.exit(failed ? 1 : 0);
