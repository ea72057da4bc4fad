// The page's side: xterm.js for the screen and the keyboard, xterm-pty's line
// discipline between them and the program (echo, Backspace, lines, Ctrl-C and
// Ctrl-D as a Linux terminal in cooked mode has them), and the program itself, which
// this file starts on its own thread, moves to a Worker at its first read (see
// program.mjs), feeds line by line and stops.
import { Terminal } from '@xterm/xterm';
import { Flags, openpty } from 'xterm-pty';
import { TERMINAL_OPTIONS } from './terminal.mjs';
import { ENDED, FAILED, notCompiled, STARTING, STOPPED, WASM_FORBIDDEN, WORKER_FORBIDDEN } from './texts.mjs';
import { takeInput } from './input.js';
import { failure as failureOf, forbidden, give, moveOut, newRun, resume, WAITING } from './program.mjs';

/* global WORKER_SOURCE */
// The module's bytes, inflating since the page's first script (start.js), and the
// module compiled from them for every run, once the first has needed it.
const { inflated } = window.programStart;
let compiled = null;
async function compile() {
  if (!compiled) {
    const { bytes, error } = await inflated;
    try {
      compiled = { module: error ? null : new WebAssembly.Module(bytes), error };
    } catch (e) {
      compiled = { error: e };
    }
  }
  return compiled;
}

// A Worker for each run, made once the run's first question is drawn: a browser may
// start a Worker with the page's thread, and on a machine of few processors the
// question would wait for it. Where the terminal draws nothing (a page out of sight,
// a console out of view), it is made a moment later.
const MOST_WAIT_MS = 200;
let workerUrl = null;
function newWorker() {
  workerUrl ??= URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
  return new Worker(workerUrl);
}

const KILL_LINE = '\x15'; // Ctrl-U: the line discipline drops the line typed so far

const term = new Terminal(TERMINAL_OPTIONS);
const { master, slave } = openpty();
const consoleElement = document.getElementById('console');
term.open(consoleElement);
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

// The running program, or null once it has ended: {program} on the page's thread,
// then {worker} once it has moved.
let current = null;
let started = false; // whether the running program has written anything yet
let atLineStart = true; // whether the program's output so far ends with a line
let answered = false; // whether the running program has been sent a line
let canRun = true; // false once the program is known never to run here

// A program's keys: echo while it runs (not before its first output, so nothing
// typed ahead of it shows), and Ctrl-C as an interrupt while there is one to stop.
// Between runs neither, so keys show nothing there and Enter alone counts.
function setModes({ echo, interrupt }) {
  const t = slave.ioctl('TCGETS');
  let lflag = echo ? t.lflag | Flags.ECHO : t.lflag & ~Flags.ECHO;
  lflag = interrupt ? lflag | Flags.ISIG : lflag & ~Flags.ISIG;
  slave.ioctl('TCSETS', { iflag: t.iflag, oflag: t.oflag, cflag: t.cflag, lflag, cc: t.cc });
}

// The page's own writes go through the line discipline like the program's, so they
// are drawn in order with what is still queued to be drawn. The CR after each escape
// sequence puts the line discipline's idea of the column back at 0.
const RESET = '\x1bc\r'; // the whole terminal, scrollback too
const CLEAR = '\x1b[H\x1b[J\r'; // the screen, where only the starting line is

// A line the page writes itself, after the program's last one.
function endWith(text) {
  current?.worker?.terminate();
  current = null;
  term.input(KILL_LINE, false);
  setModes({ echo: false, interrupt: false });
  slave.write(`${started ? (atLineStart ? '' : '\n') : CLEAR}${text}\n`);
}

function show(output) {
  if (!started) {
    started = true;
    term.input(KILL_LINE, false); // what was typed unseen before the first output
    setModes({ echo: true, interrupt: true });
    slave.write(CLEAR);
  }
  slave.write(Array.from(output));
  atLineStart = output[output.length - 1] === 10;
}

// Why a run failed, from its {failed, detail}, in plain words.
function failure({ failed, detail }) {
  if (failed === 'crashed') return FAILED.crashed(detail);
  if (failed === 'unanswered') return FAILED.unanswered(detail);
  if (failed === 'instance') return FAILED.notStarted(detail);
  return FAILED.page(detail);
}

// No run can help: Enter does nothing after this line.
function cannotRun(line) {
  canRun = false;
  endWith(line);
}

// How a run ended, from resume() or the Worker: {exit}, or {failed, detail}.
function finish(result) {
  if ('exit' in result) endWith(ENDED);
  else if (result.failed === 'forbidden') cannotRun(WASM_FORBIDDEN);
  else endWith(failure(result));
}

async function run() {
  started = false;
  atLineStart = true;
  answered = false;
  slave.write(`${RESET}${STARTING}`);
  setModes({ echo: false, interrupt: true });
  const thisRun = { program: null, worker: null };
  current = thisRun;
  const { module, error } = await compile();
  if (current !== thisRun) return; // stopped meanwhile
  if (error) {
    cannotRun(forbidden() ? WASM_FORBIDDEN : notCompiled(String(error)));
    return;
  }
  try {
    thisRun.program = newRun(module, show);
  } catch (e) {
    finish(failureOf(e, true));
    return;
  }
  const result = resume(thisRun.program);
  if (result === WAITING) afterDrawn(() => current === thisRun && move(thisRun, module));
  else finish(result);
}

// Calls back once the terminal has drawn what it has been given (the first render
// after xterm.js has parsed it all), or after a moment.
function afterDrawn(callback) {
  let done = false;
  let drawn = null;
  const settle = () => {
    if (done) return;
    done = true;
    drawn?.dispose();
    clearTimeout(timer);
    setTimeout(callback);
  };
  const timer = setTimeout(settle, MOST_WAIT_MS);
  term.write('', () => {
    if (!done) drawn = term.onRender(settle);
  });
}

// The rest of a run, in its Worker, with the lines typed since its question. An error
// the Worker cannot catch itself is one in its script, or its script not loading at
// all, which for a script of the page's own is the host's policy: then no question
// can be answered, and the line that says so stands alone.
function move(thisRun, module) {
  const refused = () => {
    started = false;
    cannotRun(WORKER_FORBIDDEN);
  };
  let worker;
  try {
    worker = newWorker(); // some browsers refuse here what the policy forbids
  } catch {
    refused();
    return;
  }
  worker.onmessage = ({ data }) => {
    if (current !== thisRun) return;
    if (data.output) show(data.output);
    else finish(data);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    if (current !== thisRun) return;
    if (event instanceof ErrorEvent) endWith(FAILED.page(event.message));
    else refused();
  };
  const state = moveOut(thisRun.program);
  worker.postMessage({ module, state }, [state.memory]);
  thisRun.program = null;
  thisRun.worker = worker;
}

// Each read is one line, or nothing for Ctrl-D at the start of a line. Lines typed
// before the program's first output were not shown, and are dropped. So are Enters
// alone at its first question, where they would only be more of the Enters that
// started the run (the program skips an empty line anyway): the cursor goes back up
// over the line discipline's echo, which is drawn with it, so it never shows.
const UNDO_ENTER = '\x1b[A\r';
slave.onReadable(() => {
  const line = Uint8Array.from(slave.read());
  if (current) {
    if (!started) return;
    if (!answered && atLineStart && line.length === 1 && line[0] === 10) {
      slave.write(UNDO_ENTER);
      return;
    }
    answered = true;
    if (current.worker) current.worker.postMessage({ line });
    else give(current.program, line);
  } else if (canRun && line.includes(10)) {
    run();
  }
});
// The program stops at once; the line saying so waits for the line discipline's ^C,
// and is left out if an Enter in the same task has already started a new run.
slave.onSignal((signal) => {
  if (current && signal === 'SIGINT') {
    current.worker?.terminate();
    current = null;
    if (started) atLineStart = false; // the ^C
    queueMicrotask(() => current || endWith(STOPPED));
  }
});

run();
// A page of its own takes the keys at once. In a frame it leaves the host's focus
// and scroll alone until the console is clicked or tapped, which xterm.js answers.
if (window.top === window) term.focus();
