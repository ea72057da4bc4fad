// What the console takes from the keyboard, the clipboard and a phone's keyboard,
// and how it hands that to the line discipline. The console keeps the keys a
// terminal in cooked mode needs and leaves every other key to the browser, as any
// page does:
//   text (with Shift, AltGr, or a Mac's Option), Enter, Backspace;
//   Ctrl-C: stop the program (while text is selected, the browser's copy, as in
//           Windows Terminal: xterm.js fills the copy event with the selection);
//   Ctrl-D: the end of input, at the start of a line;
//   Ctrl-U: erase the line; Ctrl-W, Ctrl+Backspace, Alt+Backspace: erase a word.
// Ctrl+V, Ctrl+Shift+V, Shift+Insert and a Mac's Cmd+V are the browser's paste,
// which the console takes as typed text.
import { Flags } from 'xterm-pty';
import { followTextField, touchScreen } from './phone-input.js';

const INTERRUPT = '\x03';
const END_OF_INPUT = '\x04';
const ERASE = '\x7f';
const ERASE_LINE = '\x15';
const ERASE_WORD = '\x17';

// The Ctrl keys kept, by key code, as xterm.js reads them, so that they work on
// any keyboard layout.
const CTRL_C = 67;
const KEPT_CTRL_KEYS = new Set([CTRL_C, 68, 85, 87]); // C, D, U, W

const isMac = /Mac/.test(navigator.platform);
const isOneCharacter = (key) => key.length <= 2 && [...key].length === 1;

// Whether xterm.js may take a key event; false leaves it to the browser.
function consoleKeeps(event, term) {
  const { key } = event;
  const plain = !event.ctrlKey && !event.altKey && !event.metaKey;
  if (key === 'Enter' || key === 'Backspace') return plain;
  // AltGr and a dead key type nothing themselves (a dead key's composition does,
  // which the browser runs), and xterm.js, given either, lets the next key that
  // sends something go by and waits for its keypress, which may not come: after a
  // dead key, the next Enter was lost.
  if (key === 'AltGraph' || key === 'Dead') return false;
  // The key that ends a dead key's composition is the composition's: Firefox sends
  // it as its plain letter, which xterm.js would type, ending the composition there
  // with the accent alone.
  if (event.isComposing && isOneCharacter(key)) return false;
  if (['Shift', 'Control', 'Alt', 'Meta', 'CapsLock'].includes(key)) return true; // nothing alone
  if (key === 'Process' || event.keyCode === 229) return !event.ctrlKey && !event.metaKey; // a character being composed
  if (event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey) {
    return KEPT_CTRL_KEYS.has(event.keyCode) && !(event.keyCode === CTRL_C && term.hasSelection());
  }
  if (!isOneCharacter(key) || event.metaKey) return false;
  const thirdLevel = event.getModifierState('AltGraph') || (isMac && event.altKey && !event.ctrlKey);
  return plain || thirdLevel;
}

// Only what a terminal in cooked mode needs of the line discipline: no flow
// control (Ctrl-S would freeze the console unseen), and none of the keys it does
// not keep (Ctrl-V as the next character literally, Ctrl-R, Ctrl-Z, Ctrl-\).
function setTermios(slave) {
  const termios = slave.ioctl('TCGETS');
  const cc = [...termios.cc];
  for (const unused of [Flags.VLNEXT, Flags.VREPRINT, Flags.VSUSP, Flags.VQUIT]) cc[unused] = 0;
  slave.ioctl('TCSETS', { ...termios, iflag: termios.iflag & ~Flags.IXON, cc });
}

// The line discipline hands a line to the program in one call that spreads its
// bytes as arguments, which an engine allows only so many of (Chromium somewhat
// over 120,000, Firefox 500,000): a longer line would be lost. So a line is never let grow past this many
// characters (at most 4 bytes each): before it would, a Ctrl-D hands the program
// what is there, as in the middle of a line in any terminal, and the program reads
// on from where it was, as it would have had the line come whole.
const LONGEST_PIECE = 4096;

// Whether Linux's line discipline takes C as part of a word, as Ctrl-W erases one:
// a letter, digit or _, by the first byte of C in UTF-8 and the kernel's Latin-1
// table, so every other character but U+05C0 to U+05FF (first byte 0xD7, ×).
const inWord = (c) => (c < '\x80' ? /\w/.test(c) : c < '\u05c0' || c > '\u05ff');

// Everything typed, pasted or sent by a phone's keyboard passes here on its way to
// the line discipline, as xterm.js's onData for the line discipline's addon. It
// follows the line the line discipline holds, so that Ctrl-W goes on as the
// Backspaces that erase a word as Linux does: xterm-pty's own takes ASCII alone.
function inPieces(term, master) {
  const line = []; // the line's characters
  const cut = (data) => {
    let out = '';
    for (const c of data) {
      if ('\r\n'.includes(c) || [INTERRUPT, END_OF_INPUT, ERASE_LINE].includes(c)) {
        line.length = 0;
      } else if (c === ERASE) {
        line.pop();
      } else if (c === ERASE_WORD) {
        let end = line.length;
        while (end > 0 && !inWord(line[end - 1])) end--;
        while (end > 0 && inWord(line[end - 1])) end--;
        out += ERASE.repeat(line.length - end);
        line.length = end;
        continue;
      } else if (line.push(c) > LONGEST_PIECE) {
        out += END_OF_INPUT;
        line.splice(0, line.length - 1);
      }
      out += c;
    }
    return out;
  };
  // Backspace's echo goes back over the end of a wrapped row to the row above:
  // reverse wraparound, which every reset of the terminal turns off again.
  const onData = (listener) =>
    term.onData((data) => {
      if (!term.modes.reverseWraparoundMode) term.write('\x1b[?45h');
      listener(cut(data));
    });
  const view = Object.create(term, { onData: { value: onData } });
  term.loadAddon({ activate: () => master.activate(view), dispose: () => master.dispose() });
}

// Text as typed: newlines are Enter, and control characters, which no key that
// types text gives, are dropped, so no escape code or Ctrl-C comes in with a paste.
// eslint-disable-next-line no-control-regex
const asTyped = (text) => text.replace(/\r\n?|\n/g, '\r').replace(/[\x00-\x08\x0a-\x0c\x0e-\x1f\x7f-\x9f]/g, '');

export function takeInput(term, master, slave) {
  setTermios(slave);
  inPieces(term, master);
  const field = term.textarea;
  const type = (text) => term.input(asTyped(text), true);
  const phone = followTextField(field, { type, erase: (count) => term.input(ERASE.repeat(count), true) });

  // Text that comes with no key (dictation, an emoji picker, an on-screen keyboard
  // on a desktop) is typed here: xterm.js takes it only out of its screen-reader
  // mode. A key's own text comes in the input event just after its keydown. Firefox
  // gives a composition's text after its end, as such text, and xterm.js, which
  // reads the field a moment after a composition ends, takes it only if it has come
  // by then: so it is typed here once xterm.js has had its moment, unless it took it.
  let keyDown = false;
  let sent = 0; // what has gone to the line discipline, counted
  let sentAtEnd = null; // that count as the last composition ended
  term.onData(() => sent++);
  field.addEventListener('keydown', () => ([keyDown, sentAtEnd] = [true, null]));
  field.addEventListener('keyup', () => (keyDown = false));
  field.addEventListener('compositionend', () => (sentAtEnd = sent));
  field.addEventListener('input', (event) => {
    const keyless = !keyDown && event.inputType === 'insertText' && event.data && !event.isComposing;
    keyDown = false;
    if (!keyless || touchScreen.matches) return;
    const since = sentAtEnd;
    sentAtEnd = null;
    if (since === null) type(event.data);
    else setTimeout(() => sent === since && type(event.data));
  });

  term.attachCustomKeyEventHandler((event) => {
    if (event.type === 'keyup') return true;
    if (event.type === 'keydown' && event.key === 'Backspace' && (event.ctrlKey || event.altKey) && !event.metaKey) {
      event.preventDefault();
      term.input(ERASE_WORD, true);
      phone.lineChanged();
      return false;
    }
    const kept = consoleKeeps(event, term);
    return phone.takesKey(event, kept) ? false : kept;
  });

  // Ahead of xterm.js's own paste, which would hand it all to the line discipline as
  // it came, control characters and all.
  term.element.addEventListener(
    'paste',
    (event) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      type(event.clipboardData?.getData('text/plain') ?? '');
      field.value = '';
    },
    true,
  );
}
