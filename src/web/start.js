// The page's first script, run before the rest of the page is read: it starts the
// first run's Worker, which inflates, compiles and runs the module on a thread of
// its own while the page opens the terminal. A Worker is given the module in its
// own source, so it needs nothing of the page's thread once it runs. What the first
// Worker sends before the page takes it waits here.
/* global WORKER_SOURCE */
const program = document.getElementById('program').textContent.trim();
const workerUrl = URL.createObjectURL(
  new Blob([`const PROGRAM = ${JSON.stringify(program)};\n`, WORKER_SOURCE], { type: 'text/javascript' }),
);
let first = null; // null where the browser refuses the Worker, as newWorker() then does
try {
  first = new Worker(workerUrl);
} catch {}
// What a Worker sends, and its errors, go to one handler. The first Worker's wait
// here until the page gives its handler.
function listen(worker, handle) {
  worker.addEventListener('message', handle);
  worker.addEventListener('error', handle);
}
// Settles once the first Worker runs (its first message), or cannot.
const running = new Promise((settle) => (first ? listen(first, settle) : settle()));
let early = [];
let handleFirst = (event) => early.push(event);
if (first) listen(first, (event) => handleFirst(event));

let taken = false;
// A Worker for a run, whose messages and errors go to HANDLE: the first call gives
// the first Worker, running already, and hands it what that Worker sent before,
// once the caller has it. Later calls start new Workers.
function newWorker(handle) {
  if (taken || !first) {
    const worker = new Worker(workerUrl);
    listen(worker, handle);
    return worker;
  }
  taken = true;
  queueMicrotask(() => {
    for (const event of early) handle(event);
    early = null;
    handleFirst = handle;
  });
  return first;
}

window.programStart = { newWorker, running };
