// The benchmark's floor: xterm.js alone, with its CSS and nothing else, writing
// what the program writes before its first read at once. How soon this page shows
// that line is what the page can at best do.
import { Terminal } from '@xterm/xterm';

/* global FIRST_OUTPUT */
const term = new Terminal();
term.open(document.getElementById('console'));
term.write(FIRST_OUTPUT);
term.focus();
