// The benchmark's yardstick: the page's terminal, opened as the page opens it,
// writing at once what the program writes before its first read. How soon this
// page shows that line is what the page's terminal needs, without the program.
import { afterDrawn, openTerminal, readable } from './terminal.mjs';

/* global FIRST_OUTPUT */
document.documentElement.classList.add('opening');
const element = document.getElementById('console');
const term = openTerminal(element);
term.write(FIRST_OUTPUT);
term.focus();
afterDrawn(term, () => {
  readable(element, term);
  document.documentElement.classList.remove('opening');
});
