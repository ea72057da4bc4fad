// The terminal as the page opens it, and as the benchmark's reference page does.
import { Terminal } from '@xterm/xterm';

// xterm.js keeps a row for screen readers for each of the console's rows, and a
// listener meets them as they are, so they are made to read as the screen does:
// - A row is written only where its text changes, and then as a change of its
//   text, not as new text in its place. xterm.js writes every row again at each
//   refresh, changed or not, and replaces its text each time, and the browser
//   tells the screen reader of each: in Firefox that took the screen reader about
//   a second, just as the first answer's line came; and when the screen scrolled,
//   the events of every row held up the line that scrolled it.
// - A blank row is out of the accessibility tree while it is blank, so that
//   reading by line or reading it all meets the lines on the screen and no run of
//   blanks below them.
// - The rows are lines, not a list's items: as items, Chromium gave each one a
//   tree level, which Orca said.
const text = Object.getOwnPropertyDescriptor(Node.prototype, 'textContent');
const innerText = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'innerText');
const hideIfBlank = (row, value) =>
  /[^\s\u00a0]/.test(value) ? row.removeAttribute('aria-hidden') : row.setAttribute('aria-hidden', 'true');
function asLine(row) {
  const write = (property) => (value) => {
    if (text.get.call(row) === value) return;
    const only = row.firstChild;
    if (only && only === row.lastChild && only.nodeType === Node.TEXT_NODE) only.data = value;
    else property.set.call(row, value);
    hideIfBlank(row, value);
  };
  const guarded = (property) => ({ get: () => property.get.call(row), set: write(property) });
  Object.defineProperties(row, { textContent: guarded(text), innerText: guarded(innerText) });
  row.removeAttribute('role');
  hideIfBlank(row, text.get.call(row));
}

// xterm.js's rows sit in its own element, which takes the mouse, so each row also
// had that element's click as an action of its own, which Orca called
// "clickable". The rows are kept focusable, for xterm.js scrolls the console a
// line when a screen reader moves its focus past the top or bottom row; but they
// are given screen readers as a part of an element beside xterm.js's (aria-owns,
// which keeps them where they are on the screen), so that no click is theirs.
// The elements that take the mouse are no objects of their own for screen
// readers either (see openTerminal). The scrolling viewport holds nothing but
// the height to scroll, which the rows give in words: once there are lines to
// scroll back to, Chromium makes it focusable, and Orca read it after the rows as
// "clickable", or as "blank" where it was no part of xterm.js's element, so it is
// hidden from screen readers, which read the rows.
function readAsLines(element, term) {
  term.element.querySelector('.xterm-viewport').setAttribute('aria-hidden', 'true');
  const tree = element.querySelector('.xterm-accessibility-tree');
  tree.removeAttribute('role');
  tree.id = 'console-rows';
  [...tree.children].forEach(asLine);
  // Rows xterm.js makes later, as it scrolls at the top or bottom row.
  new MutationObserver((changes) => {
    for (const { addedNodes } of changes) addedNodes.forEach((row) => row.nodeType === Node.ELEMENT_NODE && asLine(row));
  }).observe(tree, { childList: true });
  const lines = document.createElement('div');
  lines.id = 'console-lines';
  lines.setAttribute('aria-owns', tree.id);
  element.insertBefore(lines, term.element);
}

// The console is named once, by the text field that takes its keys, as a screen
// reader says as the page opens. The elements that take the mouse are no objects
// of their own for screen readers: reading past the last row, Orca met the
// screen's, empty but for the text field, as "clickable". They hold the text
// field, so they lose their roles before it takes the focus: changed later, they
// made Firefox make the field again, and Orca, whose focus was then on one gone,
// read the whole page from its top as the page finished loading. The page is
// "opening" until onceDrawn.
export function openTerminal(element) {
  document.documentElement.classList.add('opening');
  const term = new Terminal({ cursorBlink: true, rows: 24, cols: 80, scrollback: 1000 });
  term.open(element);
  for (const clicked of [term.element, term.element.querySelector('.xterm-screen')]) clicked.setAttribute('role', 'none');
  term.textarea.setAttribute('aria-label', 'Console');
  return term;
}

// Screen-reader mode, turned on once the terminal has drawn its first line
// (onceDrawn): turning it on takes some milliseconds the line need not wait for,
// and a screen reader has the line from the page's own live region (announce.js).
// Turned on as the terminal is made, xterm.js 5.5 gives the rows it keeps for
// screen readers no height, so that reading by line reads the whole console as
// one line. xterm.js's own live region gives its whole text as new with each line
// it adds, until a key empties it, so it is hidden from screen readers: left in,
// its growing text kept Firefox sending events that the screen reader had to work
// through.
function readable(element, term) {
  term.options.screenReaderMode = true;
  term.element.querySelector('.live-region').setAttribute('aria-hidden', 'true');
  readAsLines(element, term);
}

// Calls back once the terminal has drawn what it has been given (the first render
// after xterm.js has parsed it all), or after a moment, where it draws nothing (a
// page out of sight, a console out of view).
const MOST_WAIT_MS = 200;
export function afterDrawn(term, callback) {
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

// Once the terminal has drawn what it was first given: screen-reader mode on, and
// the page's footer (its version and notices) shown, which the page's style hides
// while the page is "opening" (from openTerminal, before the parser reaches the
// footer): laid out with the console, it held the first line up. A page whose
// script does not run shows it at once.
export function onceDrawn(element, term) {
  afterDrawn(term, () => {
    readable(element, term);
    document.documentElement.classList.remove('opening');
  });
}
