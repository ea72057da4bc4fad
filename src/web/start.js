// The page's first script, run before the rest of the page is read: it starts the
// first run's Worker, inflates the module and starts its compiling, which goes on
// off the page's thread, and sends it to the Worker as soon as it is compiled, so
// the program starts while the terminal opens. What the Worker sends before the
// page takes it waits here. The module is as embed.mjs puts it in: base64 of its
// deflated bytes; it is inflated from a stream of the page's own, which needs no
// task: that is done as this script ends.
/* global WORKER_SOURCE */
const workerUrl = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
let first = null; // null where the browser refuses the Worker, as newWorker() then does
try {
  first = new Worker(workerUrl);
} catch {}
let early = [];
const keep = (event) => early?.push(event);
first?.addEventListener('message', keep);
first?.addEventListener('error', keep);

function fromBase64(text) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function compile(text) {
  const deflated = fromBase64(text);
  const source = new ReadableStream({
    start(controller) {
      controller.enqueue(deflated);
      controller.close();
    },
  });
  const reader = source.pipeThrough(new DecompressionStream('deflate')).getReader();
  const pieces = [];
  let length = 0;
  for (let read = await reader.read(); !read.done; read = await reader.read()) {
    pieces.push(read.value);
    length += read.value.length;
  }
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return WebAssembly.compile(bytes);
}

const compiled = compile(document.getElementById('program').textContent.trim());
compiled.then(
  (module) => first?.postMessage({ module }),
  () => {}, // the page is told when it asks for the module
);

let taken = false;
// The first call gives the first Worker, running already: once the caller has set
// its handlers, what the Worker sent before is handed to them. Later calls start
// new Workers. The caller sends each the compiled module (which the first has).
function newWorker() {
  if (taken || !first) return new Worker(workerUrl);
  taken = true;
  queueMicrotask(() => {
    for (const event of early) (event.type === 'error' ? first.onerror : first.onmessage)?.(event);
    early = null;
  });
  return first;
}

window.programStart = { newWorker, compiled };
