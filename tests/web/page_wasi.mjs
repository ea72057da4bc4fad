// Usage: node page_wasi.mjs MODULE.wasm FIXTURES
// The page's own WASI (program.mjs) and its Worker (worker.js) under Node, with no
// browser. MODULE, the program as the page holds it, runs over every NAME.in of
// FIXTURES (the end-to-end tests' fixtures), and over a line longer than one read
// (decline.in with 5,000 spaces before its first answer); its output must be
// NAME.out byte for byte and it must exit 0 once its closing pause is over. Each
// input is given line by line as the program asks for it, the page's way of
// waking it, and all typed ahead; the run's clock moves only as the program reads
// it, so a pause takes no wall time. Then the Worker, bundled as the page bundles
// it, is sent the modules of modules.mjs that fail and says how each failed.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { give, newRun, resume, WAITING } from '../../src/web/program.mjs';
import { checker } from './browsers.mjs';
import { failing, QUESTION } from './modules.mjs';
import { CLOSING } from './pauses.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const [modulePath, fixtures] = process.argv.slice(2);
const { check, failures } = checker();
const program = new WebAssembly.Module(readFileSync(modulePath));

// How far the run's clock moves at each read, in ms.
const STEP_MS = 1;
// Longer than one read of the program's standard input: wasi-libc reads 1,024 bytes at most.
const LONG_LINE = 5000;

// The lines of BYTES as a terminal in cooked mode gives them: each with its line
// end, the last without one where the input has none (typed, then Ctrl-D).
function linesOf(bytes) {
  const lines = [];
  for (let at = 0; at < bytes.length; ) {
    const end = bytes.indexOf(10, at);
    const next = end < 0 ? bytes.length : end + 1;
    lines.push(bytes.subarray(at, next));
    at = next;
  }
  return lines;
}

// The program run over LINES, then the end of input (an empty line, as Ctrl-D at a
// line's start gives): each line given once the run waits for one, or all before
// it starts where AHEAD. What it wrote, how it ended, and the time from its last
// write to its end.
function session(lines, ahead) {
  const output = [];
  let time = 0;
  let wroteAt = 0;
  const run = newRun(program, (bytes) => {
    output.push(...bytes);
    wroteAt = time;
  });
  run.now = () => (time += STEP_MS);
  const input = [...lines, new Uint8Array()];
  if (ahead) input.splice(0).forEach((line) => give(run, line));
  let result = resume(run);
  while (result === WAITING && input.length) {
    give(run, input.shift());
    result = resume(run);
  }
  return { output: Buffer.from(output), result, closing: time - wroteAt };
}

// Where OUTPUT first differs from EXPECTED, by line.
function difference(expected, output) {
  const want = expected.toString('latin1').split('\n');
  const got = output.toString('latin1').split('\n');
  const at = want.findIndex((line, i) => line !== got[i]);
  const line = at < 0 ? want.length : at;
  return `line ${line + 1} is ${JSON.stringify(got[line])}, not ${JSON.stringify(want[line])} ` +
    `(${got.length - 1} lines, not ${want.length - 1})`;
}

const read = (name) => readFileSync(join(fixtures, name));
const inputs = readdirSync(fixtures)
  .filter((file) => file.endsWith('.in'))
  .map((file) => {
    const name = file.slice(0, -'.in'.length);
    return { name, lines: linesOf(read(file)), expected: read(`${name}.out`) };
  });
const decline = inputs.find(({ name }) => name === 'decline');
const [first, ...rest] = decline.lines;
inputs.push({
  name: `decline after ${LONG_LINE} spaces`,
  lines: [Buffer.concat([Buffer.alloc(LONG_LINE, ' '), first]), ...rest],
  expected: decline.expected,
});

for (const { name, lines, expected } of inputs) {
  for (const ahead of [false, true]) {
    const what = `${name}, ${ahead ? 'typed ahead' : 'answered as asked'}`;
    const { output, result, closing } = session(lines, ahead);
    check(output.equals(expected), `${what}: ${difference(expected, output)}`);
    if (!check(result !== WAITING, `${what}: still waits for a line after the end of input`)) continue;
    check(result.exit === 0, `${what}: ended with ${JSON.stringify(result)}, not an exit of 0`);
    check(closing >= CLOSING * 1000 && closing <= CLOSING * 1000 + 10 * STEP_MS,
      `${what}: ended ${closing} ms after its last line, not ${CLOSING} s`);
  }
}

// The Worker's script as the page starts it, a new one for each run as the page
// has: run in this process, it answers through the global postMessage, which here
// keeps what it posts.
const { outputFiles } = await build({
  entryPoints: [join(here, '../../src/web/worker.js')], bundle: true, format: 'iife', write: false,
});
let posted;
function newWorker() {
  posted = [];
  Object.assign(globalThis, { postMessage: (data) => posted.push(data), onmessage: null, onmessageerror: null });
  new Function(outputFiles[0].text)();
}

// Each failing module, with the first output the page showed for it and the lines
// it is then sent: how the Worker says the run failed, all it posts.
const ASKED = Buffer.from(`${QUESTION}\n`);
const OTHER = Buffer.from('a question the module does not ask\n');
const line = Buffer.from('x\n');
const workerCases = [
  ['a trap after the first read', failing.crash.module, ASKED, [line], 'crashed'],
  ['a trap before the first read, where the page showed a question', failing.crashAtStart.module, OTHER, [], 'crashed'],
  ['a first output other than the page showed', failing.crash.module, OTHER, [line], 'page'],
  ['a call the page does not answer', failing.unanswered.module, ASKED, [line], 'unanswered'],
];
for (const [what, module, shown, lines, failed] of workerCases) {
  newWorker();
  onmessage({ data: { module: new WebAssembly.Module(module), shown } });
  lines.forEach((l) => onmessage({ data: { line: l } }));
  check(posted.length === 1 && posted[0].failed === failed,
    `the Worker, for ${what}, posted ${JSON.stringify(posted)}, not one {failed: '${failed}'}`);
}
newWorker();
onmessageerror();
check(posted.length === 1 && posted[0].failed === 'page',
  `the Worker, for a message it cannot read, posted ${JSON.stringify(posted)}, not one {failed: 'page'}`);

console.log(`${inputs.length} inputs, two ways each; ${workerCases.length + 1} failures through the Worker`);
process.exit(failures() ? 1 : 0);
