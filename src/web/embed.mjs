// How the module goes into the page: compressed with zlib's deflate (the page
// inflates it with DecompressionStream('deflate')), then in base64, as the text of
// the page's <script id="program">, at the end of the page, which the page reads
// only once it has shown its first question; and what the module writes before
// its first read, which the page shows at once, in base64 as the text of its
// <script id="first-output">, just before the page's script. The build and the
// tests that put a module of their own into a copy of the page
// (tests/web/with_module.mjs) both make those elements here.
import { deflateSync } from 'node:zlib';
import { firstOutput, WAITING } from './program.mjs';

const base64 = (bytes) => Buffer.from(bytes).toString('base64');
const opening = (id) => `<script type="application/octet-stream" id="${id}">`;
const element = (id, text) => `${opening(id)}${text}</script>`;
// Each element, by its id.
export const programElements = (bytes, shown) => ({
  'first-output': element('first-output', base64(shown)),
  program: element('program', deflateSync(bytes, { level: 9 }).toString('base64')),
});
// The element of ID as it stands in a page, for a test to find and replace.
export const elementPattern = (id) => new RegExp(`${opening(id)}[^<]*</script>`);

// What the module of BYTES writes before its first read, for the page to show
// before its Worker has run the program, which then checks that it writes the same
// (worker.js). It throws, saying why, unless the module gets to a first read at
// once (no pause on the way), writing the same whatever the clock says; the page
// answers no call for random bytes.
export function shownFirst(bytes) {
  const module = new WebAssembly.Module(bytes);
  const refuse = (why) => {
    throw new Error(`${why}, so the page cannot show its first output before running it`);
  };
  const { bytes: shown, result, waits } = firstOutput(module);
  if (waits) refuse('the program pauses before its first read');
  if (result !== WAITING) refuse(`the program ends before its first read (${JSON.stringify(result)})`);
  if (Buffer.compare(Buffer.from(shown), Buffer.from(firstOutput(module, 1e12).bytes ?? [])) !== 0) {
    refuse('what the program writes before its first read depends on the clock');
  }
  return shown;
}
