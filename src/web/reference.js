// The benchmark's yardstick: the page's terminal, opened as the page opens it,
// writing at once what the program writes before its first read. How soon this
// page shows that line is what the page's terminal needs, without the program.
import { onceDrawn, openTerminal } from './terminal.mjs';

/* global FIRST_OUTPUT */
const element = document.getElementById('console');
const term = openTerminal(element);
term.write(FIRST_OUTPUT);
term.focus();
onceDrawn(element, term);
