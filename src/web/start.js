// The page's first script, run before the rest of the page is read: it starts the
// first run's Worker with the module in the Worker's own source, so the Worker
// compiles the module and starts the program as soon as it runs, needing nothing
// more of the page's thread, which the terminal holds while it opens. What the
// Worker sends before the page takes it waits here. The Worker sends the compiled
// module back for the runs after the first.
/* global WORKER_SOURCE */
const program = document.getElementById('program').textContent.trim();
const script = (...parts) => URL.createObjectURL(new Blob(parts, { type: 'text/javascript' }));
let first = null; // null where the browser refuses the Worker, as newWorker() then does
try {
  first = new Worker(script(`self.program = ${JSON.stringify(program)};\n`, WORKER_SOURCE));
} catch {}
let early = [];
const keep = (event) => early?.push(event);
first?.addEventListener('message', keep);
first?.addEventListener('error', keep);
const compiled = new Promise((resolve, reject) => {
  first?.addEventListener('message', ({ data }) => {
    if (data.compiled) resolve(data.compiled);
    else if (data.notCompiled) reject(new Error(data.notCompiled));
  });
});

let taken = false;
let workerUrl = null;
// The first call gives the first Worker, running already: once the caller has set
// its handlers, what the Worker sent before is handed to them. Later calls start
// new Workers, which the caller sends the compiled module.
function newWorker() {
  if (taken || !first) return new Worker((workerUrl ??= script(WORKER_SOURCE)));
  taken = true;
  queueMicrotask(() => {
    for (const event of early) (event.type === 'error' ? first.onerror : first.onmessage)?.(event);
    early = null;
  });
  return first;
}

window.programStart = { newWorker, compiled };
