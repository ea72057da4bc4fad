// The terminal as the page opens it, and as the benchmark's reference page does.
import { Terminal } from '@xterm/xterm';

// Screen-reader mode is turned on once the terminal is open: turned on as it is
// made, xterm.js 5.5 gives the rows it keeps for screen readers no height, so
// that reading by line reads the whole console as one line.
export function openTerminal(element) {
  const term = new Terminal({ cursorBlink: true, rows: 24, cols: 80, scrollback: 1000 });
  term.open(element);
  term.options.screenReaderMode = true;
  return term;
}
