// The terminal as the page opens it, and as the benchmark's reference page does.
import { Terminal } from '@xterm/xterm';

// xterm.js writes every row it keeps for screen readers again at each refresh,
// changed or not, and the browser tells the screen reader of each: in Firefox that
// took the screen reader about a second, just as the first answer's line came. So
// a row is written only where its text changes. The console's rows never change
// in number, so the rows there once the mode is on are all there will be.
const text = Object.getOwnPropertyDescriptor(Node.prototype, 'textContent');
const innerText = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'innerText');
function writtenWhenChanged(row) {
  const guarded = (property) => ({
    get: () => property.get.call(row),
    set: (value) => text.get.call(row) === value || property.set.call(row, value),
  });
  Object.defineProperties(row, { textContent: guarded(text), innerText: guarded(innerText) });
}

// Screen-reader mode is turned on once the terminal is open: turned on as it is
// made, xterm.js 5.5 gives the rows it keeps for screen readers no height, so
// that reading by line reads the whole console as one line.
export function openTerminal(element) {
  const term = new Terminal({ cursorBlink: true, rows: 24, cols: 80, scrollback: 1000 });
  term.open(element);
  term.options.screenReaderMode = true;
  element.querySelectorAll('.xterm-accessibility-tree > div').forEach(writtenWhenChanged);
  return term;
}
