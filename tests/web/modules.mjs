// Small WebAssembly modules made by hand, each failing in its own way, for the page
// to run in place of the program (with_module.mjs puts one in), and for the build's
// checks of what it may do before its first read. A module here asks QUESTION,
// waits for a line and then fails, or fails before it can ask; it has just enough
// of the program's shape (its WASI imports, its memory, _start and Asyncify's
// exports) for the page to run it as it runs the program.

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
const I64 = 0x7e;
const op = {
  unreachable: 0x00,
  loop: 0x03,
  if: 0x04,
  end: 0x0b,
  br: 0x0c,
  return: 0x0f,
  call: 0x10,
  drop: 0x1a,
  globalGet: 0x23,
  globalSet: 0x24,
  i32Load: 0x28,
  i32Store: 0x36,
  i32: 0x41,
  i64: 0x42,
  eqz: 0x45,
};
const i32 = (n) => [op.i32, ...signed(n)];

// Where things are in the module's memory.
const OUT = 0; // the iovec of QUESTION
const IN = 8; // the iovec of the line read
const TEXT = 16;
const COUNT = 48; // where a call puts its count of bytes
const ASKED = 56; // 1 once it has asked
const LINE = 64;
const TIME = 80; // where clock_time_get puts the time
const TIME_OUT = 88; // the iovec of the time's highest byte

// Each type, by the calls of that type.
const types = [
  [0x60, ...vector([]), ...vector([])], // _start, Asyncify's stops
  [0x60, ...vector([I32, I32, I32, I32]), ...vector([I32])], // fd_write, fd_read
  [0x60, ...vector([]), ...vector([I32])], // asyncify_get_state, sched_yield
  [0x60, ...vector([I32]), ...vector([])], // Asyncify's starts
  [0x60, ...vector([I32, I64, I32]), ...vector([I32])], // clock_time_get
];
const ASYNCIFY = ['asyncify_get_state', 'asyncify_start_unwind', 'asyncify_stop_unwind', 'asyncify_start_rewind',
  'asyncify_stop_rewind'];

// A module that asks, reads a line, and then (on the rewinding call into _start
// that the line brings) runs THEN. BEFORE runs before it asks; with ASK false it
// runs THEN at once. IMPORTED names the calls it imports beside fd_write and fd_read,
// with their types; EXPORTED, what it exports beside its memory and _start; DATA_AT,
// where its data goes (past its one page of memory, it cannot start).
function module({ then = () => [], before = () => [], ask = true, imported = [], exported = ASYNCIFY, dataAt = 0 }) {
  const imports = [['fd_write', 1], ['fd_read', 1], ...imported];
  const wasi = ([call, type]) => [...name('wasi_snapshot_preview1'), ...name(call), 0x00, ...unsigned(type)];
  const calls = Object.fromEntries(imports.map(([call], index) => [call, index]));
  const state = { get: [op.globalGet, 0], set: [op.globalSet, 0] };
  const asked = { get: [...i32(ASKED), op.i32Load, 2, 0], set: [...i32(ASKED), ...i32(1), op.i32Store, 2, 0] };
  const write = (iovec) => [...i32(1), ...i32(iovec), ...i32(1), ...i32(COUNT), op.call, calls.fd_write, op.drop];
  const read = [...i32(0), ...i32(IN), ...i32(1), ...i32(COUNT), op.call, calls.fd_read, op.drop];
  const parts = { write, calls };
  const start = ask
    ? [...asked.get, op.eqz, op.if, 0x40, ...asked.set, ...before(parts), ...write(OUT), ...read, op.return, op.end,
      ...then(parts)]
    : then(parts);
  // _start, then Asyncify's five: the state is all they keep.
  const asyncify = {
    asyncify_get_state: [2, state.get],
    asyncify_start_unwind: [3, [...i32(1), ...state.set]],
    asyncify_stop_unwind: [0, [...i32(0), ...state.set]],
    asyncify_start_rewind: [3, [...i32(2), ...state.set]],
    asyncify_stop_rewind: [0, [...i32(0), ...state.set]],
  };
  const functions = [[0, start], ...exported.map((e) => asyncify[e])];
  const question = Buffer.from(`${QUESTION}\n`);
  const words = (...values) => values.flatMap((v) => [v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >>> 24]);
  const data = [...words(TEXT, question.length, LINE, 16), ...question];
  return Uint8Array.from([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, types),
    ...section(2, imports.map(wasi)),
    ...section(3, functions.map(([type]) => unsigned(type))),
    ...section(5, [[0x00, 1]]), // one page, no maximum
    ...section(6, [[I32, 0x01, ...i32(0), op.end]]),
    ...section(7, [
      [...name('memory'), 0x02, 0],
      ...['_start', ...exported].map((e, index) => [...name(e), 0x00, ...unsigned(imports.length + index)]),
    ]),
    ...section(10, functions.map(([, code]) => vector([...vector([]), ...code, op.end]))),
    ...section(11, [
      [0x00, ...i32(dataAt), op.end, ...vector(data)],
      [0x00, ...i32(dataAt + TIME_OUT), op.end, ...vector(words(TIME + 7, 1))],
    ]),
  ]);
}

const clock = ['clock_time_get', 4];
const readClock = ({ calls }) => [...i32(1), op.i64, 0, ...i32(TIME), op.call, calls.clock_time_get, op.drop];

// Each way to fail in the page: the module, and whether it asks before it fails.
export const failing = {
  // A trap in the program's own code.
  crash: { asks: true, module: module({ then: () => [op.unreachable] }) },
  // The same before its first read, having written nothing.
  crashAtStart: { asks: false, module: module({ ask: false, then: () => [op.unreachable] }) },
  // A call the page does not answer.
  unanswered: {
    asks: true,
    module: module({ imported: [['sched_yield', 2]], then: ({ calls }) => [op.call, calls.sched_yield, op.drop] }),
  },
  // A call the page answers, given an address far past the module's memory: the
  // page's own code throws.
  page: { asks: true, module: module({ then: ({ write }) => write(-16) }) },
  // Data past the module's memory: it cannot be instantiated.
  instance: { asks: false, module: module({ ask: false, dataAt: 2 * 65536, then: () => [op.unreachable] }) },
  // Without Asyncify's calls, by which the page waits for a line: it cannot be started.
  asyncify: { asks: false, module: module({ exported: [] }) },
  // Not a module at all: it never compiles.
  compile: { asks: false, module: Buffer.from('not a WebAssembly module') },
};

// Modules the build refuses, as the page could not show what they write before
// their first read ahead of running them: by the words its message has.
export const refused = {
  pauses: module({ imported: [clock], before: (parts) => [op.loop, 0x40, ...readClock(parts), op.br, 0, op.end] }),
  ends: module({ ask: false }),
  'depends on the clock': module({ imported: [clock], before: (parts) => [...readClock(parts), ...parts.write(TIME_OUT)] }),
};
