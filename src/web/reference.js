// The benchmark's yardstick: the page's terminal, opened as the page opens it,
// writing at once what the program writes before its first read. How soon this
// page shows that line is what xterm.js alone needs.
import { Terminal } from '@xterm/xterm';
import { TERMINAL_OPTIONS } from './terminal.mjs';

/* global FIRST_OUTPUT */
const term = new Terminal(TERMINAL_OPTIONS);
term.open(document.getElementById('console'));
term.write(FIRST_OUTPUT);
term.focus();
