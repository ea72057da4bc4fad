// The lines the page writes itself, around the program's own: read by the page,
// its browser tests and its benchmark, so that each is written once.
export const ENDED = 'The program has ended. Press Enter to run it again.';
export const STOPPED = 'The program was stopped. Press Enter to run it again.';

// A run that failed, by why; DETAIL is the browser's own words, which differ between
// browsers. Another run may fare better, so Enter runs it again.
const failed = (reason) => `The program failed: ${reason}. Press Enter to run it again.`;
export const FAILED = {
  crashed: (detail) => failed(`it crashed (${detail})`),
  unanswered: (call) => failed(`it asked for ${call}, which this page does not provide`),
  notStarted: (detail) => failed(`it could not be started (${detail})`),
  page: (detail) => failed(`this page went wrong running it (${detail})`),
};

// A module that can never run here: no run can help, so Enter does nothing, and the
// line says what does.
export const WASM_FORBIDDEN =
  "The program cannot run here: this site's security policy (which needs 'wasm-unsafe-eval') or the " +
  'browser forbids WebAssembly. Save the page and open the saved file instead.';
export const WORKER_FORBIDDEN =
  "The program cannot run here: this site's security policy (which needs worker-src blob:) forbids the " +
  "page's Worker. Save the page and open the saved file instead.";
export const notCompiled = (detail) => `The program cannot run in this browser: it could not be compiled (${detail}).`;
