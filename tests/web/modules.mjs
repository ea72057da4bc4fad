// Small WebAssembly modules made by hand, each failing in its own way, for the page
// to run in place of the program (embed.mjs puts one in). A module here asks
// QUESTION, waits for a line and then fails, or fails before it can ask; it has just
// enough of the program's shape (its WASI imports, its memory, _start and Asyncify's exports) for
// the page's Worker to run it as it runs the program.

export const QUESTION = 'answer anything to make it fail';

const unsigned = (n) => {
  const out = [];
  do {
    let byte = n & 0x7f;
    n >>>= 7;
    if (n) byte |= 0x80;
    out.push(byte);
  } while (n);
  return out;
};
const signed = (n) => {
  const out = [];
  for (;;) {
    const byte = n & 0x7f;
    n >>= 7;
    if ((n === 0 && !(byte & 0x40)) || (n === -1 && byte & 0x40)) return [...out, byte];
    out.push(byte | 0x80);
  }
};
const vector = (items) => [...unsigned(items.length), ...items.flat()];
const name = (text) => vector([...Buffer.from(text)]);
const section = (id, items) => {
  const body = vector(items);
  return [id, ...unsigned(body.length), ...body];
};

const I32 = 0x7f;
const op = {
  unreachable: 0x00,
  if: 0x04,
  end: 0x0b,
  return: 0x0f,
  call: 0x10,
  drop: 0x1a,
  globalGet: 0x23,
  globalSet: 0x24,
  i32: 0x41,
  eqz: 0x45,
};
const i32 = (n) => [op.i32, ...signed(n)];

// Where things are in the module's memory.
const OUT = 0; // the iovec of QUESTION
const IN = 8; // the iovec of the line read
const TEXT = 16;
const COUNT = 48; // where a call puts its count of bytes
const LINE = 64;

// A module that asks, reads a line, and then (on the rewinding call into _start
// that the line brings) runs THEN: code that fails. With ASK false it runs THEN at
// once. UNANSWERED names the one call it imports beside fd_write and fd_read;
// DATA_AT, where its data goes (past its one page of memory, it cannot start).
function failingModule({ then, ask = true, unanswered = null, dataAt = 0 }) {
  const types = [
    [0x60, ...vector([]), ...vector([])], // () -> ()
    [0x60, ...vector([I32, I32, I32, I32]), ...vector([I32])], // fd_write, fd_read
    [0x60, ...vector([]), ...vector([I32])], // () -> i32
    [0x60, ...vector([I32]), ...vector([])], // (i32) -> ()
  ];
  const imports = [['fd_write', 1], ['fd_read', 1], ...(unanswered ? [[unanswered, 2]] : [])];
  const wasi = (call) => [...name('wasi_snapshot_preview1'), ...name(call[0]), 0x00, ...unsigned(call[1])];
  const calls = Object.fromEntries(imports.map(([call], index) => [call, index]));
  const global = (index) => ({ get: [op.globalGet, index], set: [op.globalSet, index] });
  const [state, asked] = [global(0), global(1)];
  const write = (iovec) => [...i32(1), ...i32(iovec), ...i32(1), ...i32(COUNT), op.call, calls.fd_write, op.drop];
  const read = [...i32(0), ...i32(IN), ...i32(1), ...i32(COUNT), op.call, calls.fd_read, op.drop];
  const start = ask
    ? [...asked.get, op.eqz, op.if, 0x40, ...i32(1), ...asked.set, ...write(OUT), ...read, op.return, op.end, ...then({ write, calls })]
    : then({ write, calls });
  // _start, then Asyncify's five: the state is all they keep.
  const functions = [
    [0, start],
    [2, state.get],
    [3, [...i32(1), ...state.set]],
    [0, [...i32(0), ...state.set]],
    [3, [...i32(2), ...state.set]],
    [0, [...i32(0), ...state.set]],
  ];
  const exported = ['_start', 'asyncify_get_state', 'asyncify_start_unwind', 'asyncify_stop_unwind',
    'asyncify_start_rewind', 'asyncify_stop_rewind'];
  const question = Buffer.from(`${QUESTION}\n`);
  const words = (...values) => values.flatMap((v) => [v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >>> 24]);
  const data = [...words(TEXT, question.length, LINE, 16), ...question];
  return Uint8Array.from([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, types),
    ...section(2, imports.map(wasi)),
    ...section(3, functions.map(([type]) => unsigned(type))),
    ...section(5, [[0x00, 1]]), // one page, no maximum
    ...section(6, [[I32, 0x01, ...i32(0), op.end], [I32, 0x01, ...i32(0), op.end]]),
    ...section(7, [
      [...name('memory'), 0x02, 0],
      ...exported.map((e, index) => [...name(e), 0x00, ...unsigned(imports.length + index)]),
    ]),
    ...section(10, functions.map(([, code]) => vector([...vector([]), ...code, op.end]))),
    ...section(11, [[0x00, ...i32(dataAt), op.end, ...vector(data)]]),
  ]);
}

// Each way to fail: the module, and whether it asks before it fails.
export const failing = {
  // A trap in the program's own code.
  crash: { asks: true, module: failingModule({ then: () => [op.unreachable] }) },
  // A call the page does not answer.
  unanswered: {
    asks: true,
    module: failingModule({ unanswered: 'sched_yield', then: ({ calls }) => [op.call, calls.sched_yield, op.drop] }),
  },
  // A call the page answers, given an address far past the module's memory: the
  // page's own code throws.
  page: { asks: true, module: failingModule({ then: ({ write }) => write(-16) }) },
  // Data past the module's memory: it cannot be instantiated.
  instance: { asks: false, module: failingModule({ ask: false, dataAt: 2 * 65536, then: () => [op.unreachable] }) },
  // Not a module at all: it never compiles.
  compile: { asks: false, module: Buffer.from('not a WebAssembly module') },
};
