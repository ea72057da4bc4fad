// The page's first script, run before the rest of the page is read: it starts
// inflating and compiling the program's module, which the browser does while it
// reads the rest and the terminal opens. programStart.compiled settles with
// {module}, or {error} where the module does not compile here.
function fromBase64(text) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The module is base64 of its deflated bytes (see embed.mjs), inflated from a stream
// of its own, as a Blob's stream fails in WebKit from file://.
async function compile() {
  const deflated = fromBase64(document.getElementById('program').textContent.trim());
  const source = new ReadableStream({
    start(controller) {
      controller.enqueue(deflated);
      controller.close();
    },
  });
  const bytes = await new Response(source.pipeThrough(new DecompressionStream('deflate'))).arrayBuffer();
  return WebAssembly.compile(bytes);
}

window.programStart = {
  compiled: compile().then(
    (module) => ({ module }),
    (error) => ({ error }),
  ),
};
