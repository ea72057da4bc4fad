// A run of the program in a Worker of its own, so that its busy-wait pauses never
// hold up the page. From the page: {module, shown} once, the compiled module and the
// bytes the page has already shown as the program's first output (see page.js);
// then {line} for each line the terminal sends (an empty one at the end of input).
// To the page: {output} for each write after those, then {exit}, or {failed, detail}
// when the program cannot go on.
import { failure, give, newRun, resume, WAITING } from './program.mjs';

let run = null;
let shown = null;
let first = []; // what the program writes before its first read, until it has read

function write(output) {
  if (first) first.push(...output);
  else postMessage({ output }, [output.buffer]);
}

// Runs on while the run has lines to read. The program's output up to its first
// read, or its exit, must be what the page showed for it; a run that fails sooner
// says why it failed, as it would later.
function goOn() {
  let result = resume(run);
  if (first) {
    const same = first.length === shown.length && first.every((byte, i) => byte === shown[i]);
    const detail = 'the program began otherwise than the page showed';
    if (!same && !result.failed) result = { failed: 'page', detail };
    first = null;
  }
  if (result === WAITING) return;
  run = null;
  postMessage(result);
}

onmessage = ({ data }) => {
  if (data.module) {
    shown = data.shown;
    try {
      run = newRun(data.module, write);
    } catch (e) {
      postMessage(failure(e, true));
      return;
    }
    goOn();
  } else if (run && data.line) {
    give(run, data.line);
    goOn();
  }
};
onmessageerror = () => postMessage({ failed: 'page', detail: 'the Worker could not read what the page sent it' });
