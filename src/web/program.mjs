// A run of the program's module, in the page's Worker or in the build. This is the
// whole of its WASI: the nine calls the module imports, answered for the standard
// streams alone. Standard input waits for a line by Binaryen's Asyncify: fd_read
// with no line to give unwinds the module's stack back to resume(), and the next
// line rewinds it into the same call.

const ESUCCESS = 0;
const EBADF = 8;
const ESPIPE = 70;
const CHARACTER_DEVICE = 2;
const RIGHTS_READ_WRITE = (1n << 1n) | (1n << 6n); // fd_read, fd_write; no seek, so a terminal
const ASYNCIFY_UNWINDING = 1;
const ASYNCIFY_REWINDING = 2;
const ASYNCIFY_STACK_BYTES = 65536;

// What resume() gives back when the run waits for a line.
export const WAITING = 'waiting';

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

// The iovec array's parts: [address, length] pairs.
function iovecs(view, address, count) {
  const parts = [];
  for (let i = 0; i < count; i++) {
    parts.push([view.getUint32(address + i * 8, true), view.getUint32(address + i * 8 + 4, true)]);
  }
  return parts;
}

// The calls for RUN, which writes through its write(bytes).
function wasiOf(run) {
  const view = () => new DataView(run.memory.buffer);
  const bytes = () => new Uint8Array(run.memory.buffer);
  return {
    environ_get: () => ESUCCESS,
    environ_sizes_get(countOut, sizeOut) {
      view().setUint32(countOut, 0, true);
      view().setUint32(sizeOut, 0, true);
      return ESUCCESS;
    },
    clock_time_get(id, _precision, timeOut) {
      view().setBigUint64(timeOut, BigInt(Math.round(run.now(id) * 1e6)), true);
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
      const parts = iovecs(view(), iovs, count);
      const total = parts.reduce((sum, [, length]) => sum + length, 0);
      const output = new Uint8Array(total);
      let at = 0;
      for (const [address, length] of parts) {
        output.set(bytes().subarray(address, address + length), at);
        at += length;
      }
      run.write(output);
      view().setUint32(writtenOut, total, true);
      return ESUCCESS;
    },
    // A terminal in cooked mode gives a read one line at most, as here.
    fd_read(fd, iovs, count, readOut) {
      if (fd !== 0) return EBADF;
      const { exports } = run;
      if (exports.asyncify_get_state() === ASYNCIFY_REWINDING) exports.asyncify_stop_rewind();
      if (run.lines.length === 0) {
        view().setUint32(run.asyncifyData, run.asyncifyData + 8, true);
        exports.asyncify_start_unwind(run.asyncifyData);
        return ESUCCESS; // not seen: the stack unwinds from here
      }
      let line = run.lines[0];
      let read = 0;
      for (const [address, length] of iovecs(view(), iovs, count)) {
        const piece = line.subarray(0, length);
        bytes().set(piece, address);
        read += piece.length;
        line = line.subarray(piece.length);
        if (line.length === 0) break;
      }
      if (line.length === 0) run.lines.shift();
      else run.lines[0] = line;
      view().setUint32(readOut, read, true);
      return ESUCCESS;
    },
    proc_exit(status) {
      throw new Exit(status);
    },
  };
}

// The WASI calls, and one that fails the run for each other function the module imports.
function importsOf(module, run) {
  const imports = { wasi_snapshot_preview1: wasiOf(run) };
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

// Milliseconds: clock 0 is the time of day, every other monotonic.
const realTime = (id) => (id === 0 ? Date.now() : performance.now());

// What the page needs of a module beside the WASI calls: its memory, its entry and
// Asyncify's calls.
const NEEDED = ['memory', '_start', 'asyncify_get_state', 'asyncify_start_unwind', 'asyncify_stop_unwind',
  'asyncify_start_rewind', 'asyncify_stop_rewind'];

// A new run of MODULE, which writes through WRITE(bytes); it throws what stops the
// module from being instantiated.
export function newRun(module, write) {
  const missing = NEEDED.filter((name) => !WebAssembly.Module.exports(module).some((e) => e.name === name));
  if (missing.length) throw new Error(`the module does not export ${missing.join(', ')}`);
  const run = { write, lines: [], waiting: false, now: realTime };
  run.exports = new WebAssembly.Instance(module, importsOf(module, run)).exports;
  run.memory = run.exports.memory;
  // Asyncify keeps the unwound stack in a page of its own, past all the program has;
  // the program's allocator takes the pages after it.
  run.asyncifyData = run.memory.grow(1) * 65536;
  new DataView(run.memory.buffer).setUint32(run.asyncifyData + 4, run.asyncifyData + ASYNCIFY_STACK_BYTES, true);
  return run;
}

// Gives the run a line (an empty one at the end of input). The run goes on at the
// next resume().
export function give(run, line) {
  run.lines.push(line);
}

// Runs until the run waits for a line it has not been given (WAITING), or ends:
// {exit: status}, or {failed, detail} (see failure()).
export function resume(run) {
  const { exports } = run;
  if (run.waiting) {
    if (run.lines.length === 0) return WAITING;
    run.waiting = false;
    exports.asyncify_start_rewind(run.asyncifyData);
  }
  try {
    exports._start();
    if (exports.asyncify_get_state() === ASYNCIFY_UNWINDING) {
      exports.asyncify_stop_unwind();
      run.waiting = true;
      return WAITING;
    }
    return { exit: 0 };
  } catch (e) {
    if (e instanceof Exit) return { exit: e.status };
    return failure(e, false);
  }
}

// Why the program cannot go on, for the page to say: the program's own fault (a
// trap), a call the page does not answer, a module that cannot be instantiated
// (STARTING), or anything else, which is the page's fault.
export function failure(error, starting) {
  if (error instanceof Unanswered) return { failed: 'unanswered', detail: error.call };
  const detail = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
  if (starting) return { failed: forbidden() ? 'forbidden' : 'instance', detail };
  if (error instanceof WebAssembly.RuntimeError) return { failed: 'crashed', detail: error.message };
  return { failed: 'page', detail };
}

// What MODULE writes before its first read (all it writes, where it ends first), on
// a clock that stands still at AT ms: {bytes, result}, result being WAITING or how
// the run ended (see resume()), or {waits: true} where the program waits on the
// clock meanwhile, as a pause does, which it would then never end.
export function firstOutput(module, at = 0) {
  const pieces = [];
  const run = newRun(module, (bytes) => pieces.push(...bytes));
  let reads = 0;
  let waits = false;
  run.now = () => {
    if (++reads > 1000) {
      waits = true;
      throw new Error('it waits on the clock');
    }
    return at;
  };
  const result = resume(run);
  return waits ? { waits } : { bytes: Uint8Array.from(pieces), result };
}

// Whether WebAssembly may run here at all: an empty module can be, wherever the
// host's policy and the browser let any be.
export function forbidden() {
  try {
    new WebAssembly.Instance(new WebAssembly.Module(Uint8Array.of(0, 0x61, 0x73, 0x6d, 1, 0, 0, 0)));
    return false;
  } catch {
    return true;
  }
}
