// The page's first script, run before the rest of the page is read: it starts the
// first run's Worker and the module's compiling, and the program as soon as both
// are ready, so that all of it goes on before and while the terminal opens. The
// module is as embed.mjs puts it in: base64 of its deflated bytes. It is inflated
// from a stream of the page's own, which needs no task: that is done as this
// script ends, and the compiling, off the page's thread, has its bytes at once.
/* global WORKER_SOURCE */
const workerUrl = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
const worker = new Worker(workerUrl);
// What the first Worker sends before the page takes it, in order.
let early = [];
const keep = (event) => early?.push(event);
worker.addEventListener('message', keep);
worker.addEventListener('error', keep);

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
compiled.then((module) => worker.postMessage({ module }));

// The first Worker, for the page's first run: once the page has set its handlers,
// what the Worker sent before is handed to them.
function takeFirstWorker() {
  queueMicrotask(() => {
    for (const event of early) (event.type === 'error' ? worker.onerror : worker.onmessage)?.(event);
    early = null;
  });
  return worker;
}

window.programStart = { workerUrl, compiled, takeFirstWorker };
