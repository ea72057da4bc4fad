// The keyboards the page's key cases type with, beyond the driver's own: a phone's
// on-screen keyboard and the ways it sends a word (Chromium's DevTools protocol),
// and a German keyboard's AltGr and dead keys (X key events in WebKit and Firefox,
// the DevTools protocol in Chromium).
import { execFileSync } from 'node:child_process';

// A phone's on-screen keyboard, as Chrome on Android hands what it sends to the page,
// over Chromium's DevTools protocol: a key of code 229 (what Chrome sends for every
// key of such a keyboard) around a change to xterm.js's text field; text committed;
// text composed (underlined, still to be changed), optionally over a part of the
// field; and the field changed in the page, with the events a browser sends.
export async function phoneKeyboard(ui) {
  const cdp = await ui.raw.context().newCDPSession(ui.raw);
  const key = (type) => cdp.send('Input.dispatchKeyEvent', { type, windowsVirtualKeyCode: 229, key: 'Unidentified' });
  return {
    async key(change) {
      await key('rawKeyDown');
      await change();
      await key('keyUp');
    },
    commit: (text) => cdp.send('Input.insertText', { text }),
    compose: (text, over = {}) =>
      cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length, ...over }),
    keys: (text) => ui.type(text),
    fieldLength: () => ui.evaluate(() => document.querySelector('.xterm-helper-textarea').value.length),
    // The field's last COUNT characters replaced by TEXT, as INPUTTYPE.
    change: (inputType, count, text) =>
      ui.evaluate(
        (type, n, data) => {
          const field = document.querySelector('.xterm-helper-textarea');
          const event = (name) => new InputEvent(name, { inputType: type, data, bubbles: true, cancelable: name === 'beforeinput' });
          field.dispatchEvent(event('beforeinput'));
          field.value = field.value.slice(0, field.value.length - n) + (data ?? '');
          field.dispatchEvent(event('input'));
        },
        inputType,
        count,
        text,
      ),
  };
}

const typo = (word) => `${word.slice(0, -1)}${word.endsWith('q') ? 'w' : 'q'}`;

// The ways a phone's keyboard sends a word, each as a real keyboard does it.
export const phoneWays = {
  // Digits on any keyboard, and letters on one with suggestions off (Gboard, Samsung):
  // each letter committed as its key is pressed.
  'letter by letter': async (k, word) => {
    for (const c of word) await k.key(() => k.commit(c));
  },
  // The same on a busy phone: the letter reaches the field well after its key.
  'letter by letter, late': async (k, word) => {
    for (const c of word) {
      await k.key(async () => {
        await new Promise((done) => setTimeout(done, 30));
        await k.commit(c);
      });
    }
  },
  // Letters with suggestions on: the word is composed as it is typed, and Enter, next,
  // commits it as it is (the keyboard finishes the composition, then sends the key).
  'composed, committed by Enter': async (k, word) => {
    for (let i = 1; i <= word.length; i++) await k.key(() => k.compose(word.slice(0, i)));
    await k.commit(word);
  },
  // A tap on a suggestion while the word is composed: the whole word comes, with no key.
  'tapped suggestion': async (k, word) => {
    await k.key(() => k.compose(word[0]));
    await k.commit(word);
  },
  // Voice typing: the whole word at once, with no key at all.
  voice: (k, word) => k.commit(word),
  // Autocorrect: a slip in the first letter, typed letter by letter, then the keyboard
  // composes over the word in the field and commits the correction.
  autocorrect: async (k, word) => {
    const slip = `${word[0] === 'q' ? 'w' : 'q'}${word.slice(1)}`;
    for (const c of slip) await k.key(() => k.commit(c));
    const end = await k.fieldLength();
    await k.compose(word, { replacementStart: end - slip.length, replacementEnd: end });
    await k.commit(word);
  },
  // A correction of a word already typed, as a spelling suggestion replaces it: the
  // field's word changed, with an input event of insertReplacementText.
  'replaced in the field': async (k, word) => {
    const slip = typo(word);
    for (const c of slip) await k.key(() => k.commit(c));
    await k.change('insertReplacementText', slip.length, word);
  },
  // A slip taken back with the keyboard's Backspace (deleteContentBackward, with a
  // key of code 229 when the field has text) and the right letter typed.
  'deleted and retyped': async (k, word) => {
    const slip = typo(word);
    for (const c of slip) await k.key(() => k.commit(c));
    await k.key(() => k.change('deleteContentBackward', 1, null));
    await k.key(() => k.commit(word.at(-1)));
  },
  // A keyboard of real keys on the phone (Bluetooth), which xterm.js reads as on a desktop.
  'a keyboard of keys': (k, word) => k.keys(word),
};

// Keys of a German keyboard (X's de layout) for the dead-keys case: each as X names
// it, for xdotool, and as Chromium on Linux sends it, by its DevTools protocol. AltGr
// is a key of its own; a dead key and the letter after it, which GTK's input method
// composes, come as keys of code 229 around a composition. Any other key is pressed
// as the driver presses it.
const altGraph = { key: 'AltGraph', code: 'AltRight', windowsVirtualKeyCode: 225 };
const thirdLevel = (letter, text, code, keyCode) => ({
  x: ['keydown ISO_Level3_Shift', `key ${letter}`, 'keyup ISO_Level3_Shift'],
  chromium: [{ down: altGraph }, { down: { key: text, code, windowsVirtualKeyCode: keyCode, text } },
    { up: { key: text, code, windowsVirtualKeyCode: keyCode } }, { up: altGraph }],
});
// The dead key on CODE (its keyup of key code KEYCODE), with HELD held if any: it
// composes ACCENT, which the key NEXT (its keyup's fields) then makes LETTER.
const keyE = { key: 'e', code: 'KeyE', windowsVirtualKeyCode: 69 };
const deadThen = (code, keyCode, accent, next, letter, held) => [
  ...(held ? [{ down: held }] : []),
  { down: { key: 'Process', code, windowsVirtualKeyCode: 229 } },
  { compose: accent },
  { up: { key: 'Dead', code, windowsVirtualKeyCode: keyCode } },
  ...(held ? [{ up: held }] : []),
  { down: { key: 'Process', code: next.code, windowsVirtualKeyCode: 229 } },
  { commit: letter },
  { up: next },
];
const germanKeys = {
  AltGr: { x: ['key ISO_Level3_Shift'], chromium: [{ down: altGraph }, { up: altGraph }] },
  '@': thirdLevel('q', '@', 'KeyQ', 81),
  '€': thirdLevel('e', '€', 'KeyE', 69),
  '{': thirdLevel('7', '{', 'Digit7', 55),
  é: { x: ['key dead_acute', 'key e'], chromium: deadThen('Equal', 187, '´', keyE, 'é') },
  ê: { // AltGr+Ä is a dead ^
    x: ['keydown ISO_Level3_Shift', 'key adiaeresis', 'keyup ISO_Level3_Shift', 'key e'],
    chromium: deadThen('Quote', 222, '^', keyE, 'ê', altGraph),
  },
  // A dead key's accent alone: the dead key, then space; or the dead key twice.
  '^ space': {
    x: ['key dead_circumflex', 'key space'],
    chromium: deadThen('Backquote', 220, '^', { key: ' ', code: 'Space', windowsVirtualKeyCode: 32 }, '^'),
  },
  '´ ´': {
    x: ['key dead_acute', 'key dead_acute'],
    chromium: deadThen('Equal', 187, '´', { key: 'Dead', code: 'Equal', windowsVirtualKeyCode: 187 }, '´'),
  },
};
const xKeyNames = { Enter: 'Return', Backspace: 'BackSpace' };

// A press(name) of germanKeys' keys and the driver's: in WebKit and Firefox, X key
// events by xdotool, in the browser's X server set to the German layout
// (setxkbmap), to its window, which is given the X server's focus (there is no
// window manager to give it).
export function germanKeyboard(ui) {
  if (ui.display) {
    const env = { ...process.env, DISPLAY: ui.display };
    const run = (command, ...args) => execFileSync(command, args, { env, encoding: 'utf8' }).trim();
    run('setxkbmap', 'de');
    const windowClass = { webkit: 'MiniBrowser', firefox: 'firefox' }[ui.engine];
    const window = run('xdotool', 'search', '--onlyvisible', '--class', windowClass).split('\n').pop();
    run('xdotool', 'windowfocus', '--sync', window);
    return async (name) => {
      for (const command of germanKeys[name]?.x ?? [`key ${xKeyNames[name] ?? name}`]) run('xdotool', ...command.split(' '));
    };
  }
  let cdp;
  const send = {
    down: (fields) => cdp.send('Input.dispatchKeyEvent', { type: fields.text ? 'keyDown' : 'rawKeyDown', ...fields }),
    up: (fields) => cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...fields }),
    compose: (text) => cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length }),
    commit: (text) => cdp.send('Input.insertText', { text }),
  };
  return async (name) => {
    if (!germanKeys[name]) return ui.press(name);
    cdp ??= await ui.raw.context().newCDPSession(ui.raw);
    for (const step of germanKeys[name].chromium) {
      const [[what, value]] = Object.entries(step);
      await send[what](value);
    }
  };
}
