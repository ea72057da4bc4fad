// The page's first script, run before the rest of the page is read: it starts
// inflating the program's module, which the browser does while it reads the rest.
// programStart.inflated settles with {bytes}, or {error} where they cannot be had.
// The page compiles them when it first runs the program: an engine compiles a module
// as quickly on the page's thread when it is needed, where compiling it in the
// background as the page loads took processor time from the page, and in WebKit
// finished only after the terminal had opened.
function fromBase64(text) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The module is base64 of its deflated bytes (see embed.mjs), inflated from a stream
// of its own, as a Blob's stream fails in WebKit from file://, and read piece by
// piece: Firefox finishes a Response of a stream only once the page's thread is free.
async function inflate() {
  const deflated = fromBase64(document.getElementById('program').textContent.trim());
  const source = new ReadableStream({
    start(controller) {
      controller.enqueue(deflated);
      controller.close();
    },
  });
  const reader = source.pipeThrough(new DecompressionStream('deflate')).getReader();
  const pieces = [];
  for (let piece = await reader.read(); !piece.done; piece = await reader.read()) pieces.push(piece.value);
  const bytes = new Uint8Array(pieces.reduce((size, piece) => size + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return bytes;
}

window.programStart = {
  inflated: inflate().then(
    (bytes) => ({ bytes }),
    (error) => ({ error }),
  ),
};
