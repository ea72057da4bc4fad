// Runs the program's module in a Worker, so its busy-wait pauses never hold up the
// page. This is the whole of its WASI: the nine calls the module imports, answered
// for the standard streams alone. Standard input waits for the page's next line
// by Binaryen's Asyncify: fd_read with nothing to give unwinds the module's stack
// back to here, and the next line from the page rewinds it into the same call.
//
// It is started with the module's text before its own (see compile()), and first
// says that it runs: {running}. From the page: {line} for each line the terminal
// sends (an empty one at the end of input). To the page: {output} for each write,
// then {exit}, or {failed, detail} when the program cannot go on (see failure()).
/* global PROGRAM */

const ESUCCESS = 0;
const EBADF = 8;
const ESPIPE = 70;
const CHARACTER_DEVICE = 2;
const RIGHTS_READ_WRITE = (1n << 1n) | (1n << 6n); // fd_read, fd_write; no seek, so a terminal
const ASYNCIFY_UNWINDING = 1;
const ASYNCIFY_REWINDING = 2;
const ASYNCIFY_STACK_BYTES = 65536;

class Exit {
  constructor(status) {
    this.status = status;
  }
}

// A call the module imports that the page does not answer: the run fails when the
// program makes it, naming it, rather than the module not starting at all.
class Unanswered {
  constructor(call) {
    this.call = call;
  }
}

let exports_;
let memory;
let asyncifyData;
const lines = []; // what the page sent and the program has not read yet
let waitingForLine = false;

const view = () => new DataView(memory.buffer);
const bytes = () => new Uint8Array(memory.buffer);

// The parts of an iovec array: [address, length] pairs.
function iovecs(address, count) {
  const v = view();
  const parts = [];
  for (let i = 0; i < count; i++) {
    parts.push([v.getUint32(address + i * 8, true), v.getUint32(address + i * 8 + 4, true)]);
  }
  return parts;
}

const wasi = {
  environ_get: () => ESUCCESS,
  environ_sizes_get(countOut, sizeOut) {
    view().setUint32(countOut, 0, true);
    view().setUint32(sizeOut, 0, true);
    return ESUCCESS;
  },
  clock_time_get(id, _precision, timeOut) {
    const ns = id === 0 ? BigInt(Date.now()) * 1000000n : BigInt(Math.round(performance.now() * 1e6));
    view().setBigUint64(timeOut, ns, true);
    return ESUCCESS;
  },
  fd_close: (fd) => (fd <= 2 ? ESUCCESS : EBADF),
  fd_fdstat_get(fd, statOut) {
    if (fd > 2) return EBADF;
    const v = view();
    v.setUint8(statOut, CHARACTER_DEVICE);
    v.setUint16(statOut + 2, 0, true);
    v.setBigUint64(statOut + 8, RIGHTS_READ_WRITE, true);
    v.setBigUint64(statOut + 16, 0n, true);
    return ESUCCESS;
  },
  fd_seek: (fd) => (fd <= 2 ? ESPIPE : EBADF),
  fd_write(fd, iovs, count, writtenOut) {
    if (fd !== 1 && fd !== 2) return EBADF;
    const parts = iovecs(iovs, count);
    const total = parts.reduce((sum, [, length]) => sum + length, 0);
    const output = new Uint8Array(total);
    let at = 0;
    for (const [address, length] of parts) {
      output.set(bytes().subarray(address, address + length), at);
      at += length;
    }
    postMessage({ output }, [output.buffer]);
    view().setUint32(writtenOut, total, true);
    return ESUCCESS;
  },
  // A terminal in cooked mode gives a read one line at most, as here.
  fd_read(fd, iovs, count, readOut) {
    if (fd !== 0) return EBADF;
    if (exports_.asyncify_get_state() === ASYNCIFY_REWINDING) {
      exports_.asyncify_stop_rewind();
    }
    if (lines.length === 0) {
      view().setUint32(asyncifyData, asyncifyData + 8, true);
      exports_.asyncify_start_unwind(asyncifyData);
      return ESUCCESS; // not seen: the stack unwinds from here
    }
    let line = lines[0];
    let read = 0;
    for (const [address, length] of iovecs(iovs, count)) {
      const piece = line.subarray(0, length);
      bytes().set(piece, address);
      read += piece.length;
      line = line.subarray(piece.length);
      if (line.length === 0) break;
    }
    if (line.length === 0) lines.shift();
    else lines[0] = line;
    view().setUint32(readOut, read, true);
    return ESUCCESS;
  },
  proc_exit(status) {
    throw new Exit(status);
  },
};

// Why the program cannot go on, for the page to say: the program's own fault (a
// trap), a call the page does not answer, a module that cannot be instantiated, or
// anything else, which is the page's fault.
function failure(error, starting) {
  if (error instanceof Unanswered) return { failed: 'unanswered', detail: error.call };
  const detail = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
  if (starting) return { failed: forbidden() ? 'forbidden' : 'instance', detail };
  if (error instanceof WebAssembly.RuntimeError) return { failed: 'crashed', detail: error.message };
  return { failed: 'page', detail };
}

// Whether WebAssembly may run here at all: an empty module can be, wherever the
// host's policy and the browser let any be. Some browsers refuse in the Worker what
// they let the page compile.
function forbidden() {
  try {
    new WebAssembly.Instance(new WebAssembly.Module(Uint8Array.of(0, 0x61, 0x73, 0x6d, 1, 0, 0, 0)));
    return false;
  } catch {
    return true;
  }
}

// Runs the module until it ends or waits for a line.
function run() {
  let status = 0;
  try {
    exports_._start();
    if (exports_.asyncify_get_state() === ASYNCIFY_UNWINDING) {
      exports_.asyncify_stop_unwind();
      waitingForLine = true;
      return;
    }
  } catch (e) {
    if (!(e instanceof Exit)) {
      postMessage(failure(e, false));
      return;
    }
    status = e.status;
  }
  postMessage({ exit: status });
}

// The WASI calls, and one that fails the run for each other function the module imports.
function importsOf(module) {
  const imports = { wasi_snapshot_preview1: { ...wasi } };
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    imports[from] ??= {};
    if (kind === 'function' && !Object.prototype.hasOwnProperty.call(imports[from], name)) {
      const call = from === 'wasi_snapshot_preview1' ? name : `${from}.${name}`;
      imports[from][name] = () => {
        throw new Unanswered(call);
      };
    }
  }
  return imports;
}

function start(module) {
  try {
    const instance = new WebAssembly.Instance(module, importsOf(module));
    exports_ = instance.exports;
    memory = exports_.memory;
    // Asyncify keeps the unwound stack in a page of its own, past all the program has;
    // the program's allocator takes the pages after it.
    asyncifyData = memory.grow(1) * 65536;
    view().setUint32(asyncifyData + 4, asyncifyData + ASYNCIFY_STACK_BYTES, true);
  } catch (e) {
    postMessage(failure(e, true));
    return;
  }
  run();
}

function fromBase64(text) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The module from PROGRAM, which the page's first script puts before this file:
// base64 of its deflated bytes (see embed.mjs). It is inflated from a stream of its
// own, as a Blob's stream fails in WebKit from file://. Firefox's Worker finishes
// this once the page's thread is free: a quicker inflate (fflate's, or this stream
// read piece by piece) had the Worker compiling while the page's scripts ran, and
// Firefox on two processors then hung about one load in ten, the page never loaded.
async function compile() {
  const deflated = fromBase64(PROGRAM);
  const source = new ReadableStream({
    start(controller) {
      controller.enqueue(deflated);
      controller.close();
    },
  });
  const bytes = await new Response(source.pipeThrough(new DecompressionStream('deflate'))).arrayBuffer();
  return WebAssembly.compile(bytes);
}

postMessage({ running: true });
compile().then(start, (error) =>
  postMessage(forbidden() ? { failed: 'forbidden' } : { failed: 'compile', detail: String(error) }),
);

onmessage = ({ data }) => {
  if (data.line) {
    lines.push(data.line);
    if (waitingForLine) {
      waitingForLine = false;
      exports_.asyncify_start_rewind(asyncifyData);
      run();
    }
  }
};
