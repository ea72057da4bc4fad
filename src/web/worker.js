// A run of the program from its first wait for a line on, in a Worker of its own, so
// that its busy-wait pauses never hold up the page (see program.mjs). From the page:
// {module, state} once, the compiled module and what moveOut() took from the run on
// the page's thread; then {line} for each line the terminal sends (an empty one at
// the end of input). To the page: {output} for each write, then {exit}, or {failed,
// detail} when the program cannot go on.
import { failure, give, moveIn, resume, WAITING } from './program.mjs';

let run = null;

function write(output) {
  postMessage({ output }, [output.buffer]);
}

// Runs on while the run has lines to read.
function goOn() {
  const result = resume(run);
  if (result === WAITING) return;
  run = null;
  postMessage(result);
}

onmessage = ({ data }) => {
  if (data.module) {
    try {
      run = moveIn(data.module, data.state, write);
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
