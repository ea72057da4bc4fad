// The page's side: xterm.js for the screen and the keyboard, xterm-pty's line
// discipline between them and the program (echo, Backspace, lines, Ctrl-C and
// Ctrl-D as a Linux terminal in cooked mode has them), and the program, which this
// file runs in a Worker for each run (worker.js), feeds line by line and stops.
import { Flags, openpty } from 'xterm-pty';
import { announcer } from './announce.js';
import { afterDrawn, onceDrawn, openTerminal } from './terminal.mjs';
import { ENDED, FAILED, notCompiled, STOPPED, WASM_FORBIDDEN, WORKER_FORBIDDEN } from './texts.mjs';
import { takeInput } from './input.js';
import { forbidden } from './program.mjs';

/* global WORKER_SOURCE */
// What the program writes before its first read, which the page shows at once; and
// its module, deflated, in base64 (see embed.mjs). This script runs as the parser
// reaches it, before the rest of the page (its notices, the module) is read, so
// the module is read once the whole page is.
function fromBase64(text) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}
const FIRST_OUTPUT = fromBase64(document.getElementById('first-output').textContent.trim());
const parsed = new Promise((done) => {
  if (document.readyState === 'loading') addEventListener('DOMContentLoaded', done, { once: true });
  else done();
});

// The module compiled, once for every run, when the first run needs it: after its
// question is drawn, so that none of this holds the question up. It is inflated
// from a stream of its own (a Blob's stream fails in WebKit from file://), read
// piece by piece: Firefox finishes a Response of a stream only once the page's
// thread is free.
let compiled = null;
async function inflate() {
  await parsed;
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
// {module}, or {error} where it cannot be had.
function compile() {
  compiled ??= inflate()
    .then((bytes) => ({ module: new WebAssembly.Module(bytes) }))
    .catch((error) => ({ error }));
  return compiled;
}

// A Worker for each run, made once the run's first question is drawn: a browser may
// start a Worker with the page's thread, and on a machine of few processors the
// question would wait for it.
let workerUrl = null;
function newWorker() {
  workerUrl ??= URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
  return new Worker(workerUrl);
}

const KILL_LINE = '\x15'; // Ctrl-U: the line discipline drops the line typed so far

const { master, slave } = openpty();
const consoleElement = document.getElementById('console');
const term = openTerminal(consoleElement);
const announce = announcer();
takeInput(term, master, slave);

// 80 columns, or as many as fit a narrow screen, where lines wrap as in a narrow terminal.
function fitWidth() {
  const cell = consoleElement.querySelector('.xterm-screen').getBoundingClientRect().width / term.cols;
  const style = getComputedStyle(consoleElement);
  const room = consoleElement.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const cols = Math.max(20, Math.min(80, Math.floor(room / cell)));
  if (cell > 0 && cols !== term.cols) term.resize(cols, term.rows);
}
fitWidth();
addEventListener('resize', fitWidth);

// The cursor keeps still for a person who asks for less motion.
const lessMotion = matchMedia('(prefers-reduced-motion: reduce)');
const blinkOrNot = () => (term.options.cursorBlink = !lessMotion.matches);
blinkOrNot();
lessMotion.addEventListener('change', blinkOrNot);

// Where the console is taller than the window (a page zoomed in, a small screen),
// the row the console writes on is kept in view while the console has the keys.
// The page's own window is scrolled, never a host's around a frame.
term.onWriteParsed(() => {
  if (!consoleElement.contains(document.activeElement) || consoleElement.offsetHeight <= innerHeight) return;
  const row = consoleElement.querySelector('.xterm-rows')?.children[term.buffer.active.cursorY];
  const box = row?.getBoundingClientRect();
  if (box && box.bottom > innerHeight) scrollBy(0, box.bottom - innerHeight);
  else if (box && box.top < 0) scrollBy(0, box.top);
});

// The running program and what the page knows of it, or null between runs: its
// Worker once made, and the lines typed before that.
let current = null;
let canRun = true; // false once the program is known never to run here

// A program's keys: echo while it runs, and Ctrl-C as an interrupt. Between runs
// neither, so keys show nothing there and Enter alone counts.
function setModes(on) {
  const t = slave.ioctl('TCGETS');
  const lflag = on ? t.lflag | Flags.ECHO | Flags.ISIG : t.lflag & ~(Flags.ECHO | Flags.ISIG);
  slave.ioctl('TCSETS', { iflag: t.iflag, oflag: t.oflag, cflag: t.cflag, lflag, cc: t.cc });
}

// The page's own writes go through the line discipline like the program's, so they
// are drawn in order with what is still queued to be drawn. The CR after each escape
// sequence puts the line discipline's idea of the column back at 0.
const RESET = '\x1bc\r'; // the whole terminal, scrollback too
const CLEAR = '\x1b[H\x1b[J\r';

function show(output) {
  slave.write(Array.from(output));
  announce(output);
}

// The page's own line TEXT ends the run, after what the program wrote and what was
// typed and not read, which stays on the screen as in a terminal; or ALONE on the
// screen, where the program never ran, in place of the question shown for it.
function endWith(thisRun, text, alone = false) {
  thisRun.worker?.terminate();
  if (current === thisRun) current = null;
  // Where the cursor is not at a row's start (a line the program did not end, a ^C,
  // keys typed since its last line): by the line discipline's own count of it.
  const newLine = master.ldisc.column > 0;
  setModes(false);
  term.input(KILL_LINE, false); // with no echo: the line is dropped, not erased
  slave.write(`${alone ? CLEAR : newLine ? '\n' : ''}${text}\n`);
  announce(`\n${text}\n`);
}

// No run can help: Enter does nothing after this line.
function cannotRun(thisRun, line) {
  canRun = false;
  endWith(thisRun, line, true);
}

// How a run ended, from the Worker: {exit}, or {failed, detail}.
function finish(thisRun, result) {
  const { failed, detail } = result;
  if ('exit' in result) endWith(thisRun, ENDED);
  else if (failed === 'forbidden') cannotRun(thisRun, WASM_FORBIDDEN);
  else if (failed === 'instance') endWith(thisRun, FAILED.notStarted(detail), true);
  else if (failed === 'crashed') endWith(thisRun, FAILED.crashed(detail));
  else if (failed === 'unanswered') endWith(thisRun, FAILED.unanswered(detail));
  else endWith(thisRun, FAILED.page(detail));
}

// A run shows the program's first output at once, as the build found it, and its
// Worker runs the program from the start, which checks that it writes the same.
function run() {
  const thisRun = { worker: null, typed: [] };
  current = thisRun;
  setModes(false);
  term.input(KILL_LINE, false); // what was typed unseen since the Enter
  slave.write(RESET);
  setModes(true);
  show(FIRST_OUTPUT);
  afterDrawn(term, () => current === thisRun && start(thisRun));
}

// The run's Worker, given the module and the lines typed so far. An error the Worker
// cannot catch itself is one in its script, or its script not loading at all, which
// for a script of the page's own is the host's policy: then no question can be
// answered, and the line that says so stands alone.
async function start(thisRun) {
  const { module, error } = await compile();
  if (current !== thisRun) return; // stopped meanwhile
  if (error) {
    cannotRun(thisRun, forbidden() ? WASM_FORBIDDEN : notCompiled(String(error)));
    return;
  }
  try {
    thisRun.worker = newWorker(); // some browsers refuse here what the policy forbids
  } catch {
    cannotRun(thisRun, WORKER_FORBIDDEN);
    return;
  }
  const { worker } = thisRun;
  worker.onmessage = ({ data }) => {
    if (current !== thisRun) return;
    if (data.output) show(data.output);
    else finish(thisRun, data);
  };
  // A message from the Worker that cannot be read here fails the run, which would wait for it for good.
  // By a listener: Chromium's Worker has no onmessageerror.
  worker.addEventListener('messageerror', () => {
    if (current === thisRun) endWith(thisRun, FAILED.page('the page could not read what the Worker sent it'));
  });
  worker.onerror = (event) => {
    event.preventDefault();
    if (current !== thisRun) return;
    if (event instanceof ErrorEvent) endWith(thisRun, FAILED.page(event.message));
    else cannotRun(thisRun, WORKER_FORBIDDEN);
  };
  try {
    worker.postMessage({ module, shown: FIRST_OUTPUT });
    for (const line of thisRun.typed) worker.postMessage({ line });
  } catch (e) {
    endWith(thisRun, FAILED.page(String(e)));
  }
}

// Enter between runs starts the next one once the line discipline has taken all
// that came with it (the rest of a paste), unseen, so that none of it reaches the
// new run, which drops it.
let starting = false;
function runSoon() {
  if (starting) return;
  starting = true;
  queueMicrotask(() => {
    starting = false;
    run();
  });
}

// Each read is one line, or nothing for Ctrl-D at the start of a line.
slave.onReadable(() => {
  const line = Uint8Array.from(slave.read());
  if (!current) {
    if (canRun && line.includes(10)) runSoon();
  } else if (current.worker) {
    current.worker.postMessage({ line });
  } else {
    current.typed.push(line);
  }
});
// The program stops at once; the line saying so waits for the line discipline's ^C,
// and is left out if an Enter in the same task starts a new run.
slave.onSignal((signal) => {
  if (current && signal === 'SIGINT') {
    const stopped = current;
    stopped.worker?.terminate();
    current = null;
    queueMicrotask(() => current || starting || endWith(stopped, STOPPED));
  }
});

run();
onceDrawn(consoleElement, term);
// A page of its own takes the keys at once. In a frame it leaves the host's focus
// and scroll alone until the console is clicked or tapped, which xterm.js answers.
if (window.top === window) term.focus();
