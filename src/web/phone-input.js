// A phone's on-screen keyboard types into xterm.js's hidden text field rather than
// by keys. Chrome on Android sends a key of code 229 for each key, and the text
// comes as changes to the field: a letter, a word being composed, a tapped
// suggestion or a correction that replaces a word, or a whole word with no key at
// all (voice), at once or a moment later on a busy phone. xterm.js reads the field
// just after each key, and so loses what comes later, and sends a composition
// again when it ends. So on a touch screen the page follows the field itself: each
// change, as it is made, goes to the line discipline as the Backspaces that take
// back what it removed and the text it put in; keys of code 229 and compositions
// are kept from xterm.js. Keys xterm.js does read (Enter, a Bluetooth keyboard's)
// still go to it, and the field's change they make is only noted.
export const touchScreen = matchMedia('(pointer: coarse)');

export function followTextField(field, { type, erase }) {
  let told = field.value; // the field as the line discipline was last told of it
  let byKey = false; // a key xterm.js reads itself is changing the field

  function follow() {
    const now = field.value;
    const was = [...told];
    const is = [...now];
    told = now;
    if (byKey) return;
    let same = 0;
    while (same < was.length && same < is.length && was[same] === is[same]) same++;
    if (was.length > same) erase(was.length - same);
    const typed = is.slice(same).join('');
    if (typed) type(typed);
    // A keyboard's own newline ends the line; the next starts in an empty field.
    if (/[\r\n]/.test(typed)) lineChanged();
  }

  // The line was ended or erased by a key: the field starts again with the next line.
  function lineChanged() {
    field.value = '';
    told = '';
  }

  const parent = field.parentElement;
  const onTouch = (handler) => (event) => touchScreen.matches && handler(event);
  for (const name of ['compositionstart', 'compositionupdate', 'compositionend']) {
    parent.addEventListener(name, onTouch((event) => event.stopPropagation()), true);
  }
  parent.addEventListener('compositionend', onTouch(follow), true);
  // What changed the field since (xterm.js empties it at times) was never typed.
  parent.addEventListener('beforeinput', onTouch(() => (told = field.value)), true);
  parent.addEventListener('input', onTouch(follow), true);

  return {
    // Whether a key event is this handler's, to keep from xterm.js. KEPT says
    // whether the console keeps the key at all.
    takesKey(event, kept) {
      if (!touchScreen.matches || event.type !== 'keydown') return false;
      if (event.keyCode === 229) {
        byKey = false;
        return true;
      }
      if (kept) {
        if (event.key === 'Enter' || event.ctrlKey) lineChanged();
        byKey = true;
        setTimeout(() => (byKey = false));
      }
      return false;
    },
    lineChanged,
  };
}
