// The page's side: xterm.js for the screen and the keyboard, xterm-pty's line
// discipline between them and the program (echo, Backspace, lines, Ctrl-C and
// Ctrl-D as a Linux terminal in cooked mode has them), and the program itself in
// a Worker, which this file starts, feeds line by line and stops.
import { Terminal } from '@xterm/xterm';
import { openpty } from 'xterm-pty';
import { TERMINAL_OPTIONS } from './terminal.mjs';
import { ENDED, STOPPED } from './texts.mjs';

// A Worker for each run, the first running already, and the compiled module, from
// the page's first script (start.js).
const { newWorker, compiled } = window.programStart;

const KILL_LINE = '\x15'; // Ctrl-U: the line discipline drops the line typed so far

const term = new Terminal(TERMINAL_OPTIONS);
const { master, slave } = openpty();
term.loadAddon(master);
const consoleElement = document.getElementById('console');
term.open(consoleElement);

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

// Ctrl-C copies while text is selected, as in Windows Terminal; else it goes to
// the line discipline, which makes it an interrupt. Returning false leaves the key
// to the browser, whose copy event xterm.js fills with the selection.
term.attachCustomKeyEventHandler(
  (event) => !(event.type === 'keydown' && event.ctrlKey && event.key.toLowerCase() === 'c' && term.hasSelection()),
);

let worker = null; // the running program, or null once it has ended

// A line the page writes itself, after the program's last one.
function endWith(text) {
  worker?.terminate();
  worker = null;
  term.input(KILL_LINE, false);
  slave.write(`${text}\n`);
}

async function run() {
  term.reset();
  worker = newWorker();
  const current = worker;
  worker.onmessage = ({ data }) => {
    if (worker !== current) return;
    if (data.output) slave.write(Array.from(data.output));
    else if ('exit' in data) endWith(ENDED);
  };
  worker.onerror = (event) => {
    console.error(`the program failed: ${event.message}`);
  };
  worker.postMessage({ module: await compiled });
}

// Each read is one line, or nothing for Ctrl-D at the start of a line.
slave.onReadable(() => {
  const line = Uint8Array.from(slave.read());
  if (worker) {
    worker.postMessage({ line });
  } else if (line.includes(10)) {
    run();
  }
});
// The program stops at once; the line saying so waits for the line discipline's ^C.
slave.onSignal((signal) => {
  if (worker && (signal === 'SIGINT' || signal === 'SIGQUIT')) {
    worker.terminate();
    worker = null;
    queueMicrotask(() => endWith(`\n${STOPPED}`));
  }
});

run();
term.focus();
