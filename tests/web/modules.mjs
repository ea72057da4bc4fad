// Small WebAssembly modules made by hand, each failing in its own way, for the page
// to run in place of the program (embed.mjs puts one in). A module here asks
// QUESTION, waits for a line and then fails, or fails before it can ask; it has just
// enough of the program's shape (its WASI imports, its memory and stack pointer,
// _start and Asyncify's exports) for the page to run it as it runs the program. What
// it keeps from its question to the line is in its memory, as a run's must be to
// move from the page's thread to a Worker.

export const QUESTION = 'answer anything to make it fail';
export const KEPT = 'its stack is as it was';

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
  i32Load: 0x28,
  i32Store: 0x36,
  i32: 0x41,
  eqz: 0x45,
  ne: 0x47,
  sub: 0x6b,
};
const i32 = (n) => [op.i32, ...signed(n)];

// Where things are in the module's memory.
const OUT = 0; // the iovec of QUESTION
const IN = 8; // the iovec of the line read
const TEXT = 16;
const COUNT = 48; // where a call puts its count of bytes
const ASKED = 56; // 1 once it has asked
const LINE = 64;
const KEPT_OUT = 80; // the iovec of KEPT
const KEPT_TEXT = 88;
const STACK_TOP = 1024;
const MARK = 0x5eed; // the word on the stack

// A module that asks, reads a line, and then (on the rewinding call into _start
// that the line brings) runs THEN: code that fails. With ASK false it runs THEN at
// once. As it asks, it puts a word on its stack, as a C program's calls do, and
// leaves it there: its stack pointer, exported as the program's is, stays below it.
// UNANSWERED names the one call it imports beside fd_write and fd_read; DATA_AT,
// where its data goes (past its one page of memory, it cannot start).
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
  const state = { get: [op.globalGet, 0], set: [op.globalSet, 0] };
  const stack = { get: [op.globalGet, 1], set: [op.globalSet, 1] };
  const push = [...stack.get, ...i32(4), op.sub, ...stack.set, ...stack.get, ...i32(MARK), op.i32Store, 2, 0];
  const asked = { get: [...i32(ASKED), op.i32Load, 2, 0], set: [...i32(ASKED), ...i32(1), op.i32Store, 2, 0] };
  const write = (iovec) => [...i32(1), ...i32(iovec), ...i32(1), ...i32(COUNT), op.call, calls.fd_write, op.drop];
  const read = [...i32(0), ...i32(IN), ...i32(1), ...i32(COUNT), op.call, calls.fd_read, op.drop];
  const start = ask
    ? [...asked.get, op.eqz, op.if, 0x40, ...asked.set, ...push, ...write(OUT), ...read, op.return, op.end, ...then({ write, calls, stack })]
    : then({ write, calls, stack });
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
  const kept = [...words(KEPT_TEXT, KEPT.length), ...Buffer.from(KEPT)];
  return Uint8Array.from([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, types),
    ...section(2, imports.map(wasi)),
    ...section(3, functions.map(([type]) => unsigned(type))),
    ...section(5, [[0x00, 1]]), // one page, no maximum
    ...section(6, [[I32, 0x01, ...i32(0), op.end], [I32, 0x01, ...i32(STACK_TOP), op.end]]),
    ...section(7, [
      [...name('memory'), 0x02, 0],
      [...name('__stack_pointer'), 0x03, 1],
      ...exported.map((e, index) => [...name(e), 0x00, ...unsigned(imports.length + index)]),
    ]),
    ...section(10, functions.map(([, code]) => vector([...vector([]), ...code, op.end]))),
    ...section(11, [
      [0x00, ...i32(dataAt), op.end, ...vector(data)],
      [0x00, ...i32(dataAt + KEPT_OUT), op.end, ...vector(kept)],
    ]),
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

// A module that does not fail: it writes KEPT and ends if the word it put on its
// stack is still there, at its stack pointer, once the line has come; if not, it traps.
export const keepsItsStack = failingModule({
  then: ({ write, stack }) => [
    ...stack.get, op.i32Load, 2, 0, ...i32(MARK), op.ne, op.if, 0x40, op.unreachable, op.end, ...write(KEPT_OUT),
  ],
});
