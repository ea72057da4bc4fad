// Usage: node page.mjs CASE [ENGINE] ORIGIN PAGE.html [SCREENSHOT.png]
//        node page.mjs --list
// Opens the page in ENGINE (chromium, the default, firefox or webkit; see
// browsers.mjs), from file:// or over HTTP (ORIGIN: file or http; the server sends
// no special headers and puts the page under a deep path), types at it as a person
// would and reads the screen back, line by line, as the page shows it. Every case,
// in every engine, also fails on any error or refusal by the policy that the page
// sees, on any request off the page's origin, and on a character drawn off its
// cell. SCREENSHOT, with the install case, is where to save a picture of the
// finished run. --list prints each case with each engine it runs in, a pair a line.
import { execFileSync } from 'node:child_process';
import { checker, engines, openPage, origins } from './browsers.mjs';
import { withModule } from '../../src/web/embed.mjs';
import { failing, QUESTION } from './modules.mjs';
import { CLOSING, EARLY, LATE, preparation } from './pauses.mjs';
import {
  ENDED as ended,
  FAILED,
  notCompiled,
  STOPPED as stopped,
  WASM_FORBIDDEN,
  WORKER_FORBIDDEN,
} from '../../src/web/texts.mjs';

const ask = 'how many viruses do you want? (answer using digits)';
const confirm = (n) => `Are you sure you want to install ${n} virus(es)? (yes or no)`;
const preparing = (n) => `preparing to install ${n} virus(es)...`;
const refusal = 'only 10 invalid inputs are allowed';
const tooMany = "But I don't have that many viruses :-(";
// The size of a frame that holds the page's 80 columns and its console whole, as the
// README gives it (80 columns need 780 px or so; the console ends 460 to 560 px down).
const frameSize = { width: 800, height: 640 };

// The gap between a line's showing and the next's, in seconds, against bounds: a
// pause's length, or MIN to MAX.
function expectGap(ui, shown, line, min, max = min) {
  if (min === max) [min, max] = [min - EARLY, max + LATE];
  const i = shown.findIndex((s) => s.line === line);
  if (!ui.check(i >= 0 && i + 1 < shown.length, `no line after "${line}"`)) return;
  const gap = (shown[i + 1].at - shown[i].at) / 1000;
  console.log(`  ${line.padEnd(60)} then ${gap.toFixed(3)} s`);
  ui.check(gap >= min && gap <= max, `"${line}" came ${gap.toFixed(3)} s before the next line, expected ${min} to ${max} s`);
}

// The page's own thread answers at once, however busy the Worker is: a task queued
// on it runs soon, by the page's clock.
async function expectResponsive(ui) {
  const ms = await ui.evaluate(
    () =>
      new Promise((done) => {
        const queued = performance.now();
        setTimeout(() => done(performance.now() - queued), 0);
      }),
  );
  ui.check(ms < 250, `the page took ${ms.toFixed(0)} ms to run a task while the program ran`);
}

// A phone's on-screen keyboard, as Chrome on Android hands what it sends to the page,
// over Chromium's DevTools protocol: a key of code 229 (what Chrome sends for every
// key of such a keyboard) around a change to xterm.js's text field; text committed;
// text composed (underlined, still to be changed), optionally over a part of the
// field; and the field changed in the page, with the events a browser sends.
async function phoneKeyboard(ui) {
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
const phoneWays = {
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

const squash = (text) => text.replace(/\s/g, '');

// The program's reply to an answer to its first question.
function replyTo(answer) {
  const count = /^\d+$/.test(answer) ? Number(answer) : 0;
  if (count > 10) return [tooMany, ask];
  return count > 0 ? [preparing(count)] : [ask];
}

// Whether the program read ANSWER, by its echo and the program's reply, however the
// lines wrap; else what the console shows after the question. A screen that ends in
// a question or a count and stays so for half a second has shown all it will.
async function readAnswer(ui, answer) {
  const expected = squash([ask, answer, ...replyTo(answer)].join(''));
  const question = squash(ask);
  const settled = /(\(answerusingdigits\)|virus\(es\)\.\.\.|\(yesorno\)|allowed|again\.)$/;
  const deadline = performance.now() + 5000;
  let shown = '';
  let since = performance.now();
  for (;;) {
    const now = squash((await ui.screen()).join(''));
    if (now.endsWith(expected)) return true;
    if (now !== shown) [shown, since] = [now, performance.now()];
    if ((settled.test(shown) && performance.now() - since > 500) || performance.now() > deadline) break;
    await ui.sleep(10);
  }
  const at = shown.lastIndexOf(question, shown.length - question.length - 1);
  return `"${at < 0 ? shown : shown.slice(at + question.length)}"`;
}

// Waits, at most SECONDS, for DONE to hold of the screen's text without white space.
async function until(ui, done, seconds) {
  await ui.poll(async () => done(squash((await ui.screen()).join(''))), seconds);
}

// Ctrl-C, then Enter: a new run at its first question.
async function newRun(ui) {
  await ui.press('Control+C');
  await until(ui, (shown) => shown.endsWith(squash(stopped)) || shown.endsWith('^C'), 3);
  await ui.press('Enter');
  await until(ui, (shown) => shown.endsWith(squash(ask)), 5);
}

// The screen as one text with no white space, against LINES, some of them longer
// than a row and some with a part that differs between browsers: a line given as a
// function of that part is matched with any text in its place.
function screenMatches(rows, lines) {
  const squash = (text) => text.replace(/\s+/g, '');
  const escape = (text) => squash(text).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const pattern = lines.map((line) => (typeof line === 'function' ? line('\0').split('\0').map(escape).join('.+') : escape(line)));
  return new RegExp(`^${pattern.join('')}$`).test(squash(rows.join('')));
}
async function waitForLines(ui, lines, seconds = 10) {
  let rows;
  if (await ui.poll(async () => screenMatches((rows = await ui.screen()), lines), seconds)) return true;
  return ui.check(false, `the screen is not ${lines.map((l) => (typeof l === 'function' ? l('...') : l)).join(' / ')}:\n  | ${rows.join('\n  | ')}`);
}

// The Workers running in the browser, by its own list of targets (Chromium only).
async function workerCount(ui) {
  ui.cdp ??= await ui.raw.context().browser().newBrowserCDPSession();
  return (await ui.cdp.send('Target.getTargets')).targetInfos.filter((target) => target.type === 'worker').length;
}
async function expectWorkers(ui, count, what) {
  await ui.poll(async () => (await workerCount(ui)) === count, 2);
  ui.check((await workerCount(ui)) === count, `${await workerCount(ui)} Workers run ${what}, not ${count}`);
}

// Run in the page before its own scripts: the module's bytes are held back until
// the case calls window.releaseInflate().
function holdInflate() {
  const Inflate = window.DecompressionStream;
  const held = new Promise((release) => (window.releaseInflate = release));
  window.DecompressionStream = class {
    constructor(format) {
      const inflate = new Inflate(format);
      this.writable = inflate.writable;
      this.readable = inflate.readable.pipeThrough(new TransformStream({ start: () => held }));
    }
  };
}

// A failing module in place of the program: what the page says, and what Enter
// does then. A module that failed runs again on Enter (one that asked asks again);
// one that never compiles says what helps, and Enter does nothing. No Worker is
// left after a failure. A page that shows another first output than its module's
// (a page built or changed wrongly) says so once its Worker has run the module.
const failureLines = {
  crash: FAILED.crashed,
  unanswered: () => FAILED.unanswered('sched_yield'),
  page: FAILED.page,
  instance: FAILED.notStarted,
  asyncify: () => FAILED.notStarted('Error: the module does not export asyncify_get_state, asyncify_start_unwind, ' +
    'asyncify_stop_unwind, asyncify_start_rewind, asyncify_stop_rewind'),
  compile: notCompiled,
};
const OTHER_QUESTION = 'a question the module does not ask';
const failureCases = Object.fromEntries(
  [...Object.entries(failureLines), ['unlike', FAILED.page]].map(([way, line]) => [
    `fails-${way}`,
    {
      program: (html) =>
        way === 'unlike'
          ? withModule(html, failing.crash.module, Buffer.from(`${OTHER_QUESTION}\n`))
          : withModule(html, failing[way].module),
      async run(ui) {
        if (way === 'unlike') {
          await waitForLines(ui, [OTHER_QUESTION, line]);
        } else if (failing[way].asks) {
          await ui.expectScreen([QUESTION], 10);
          await ui.typeLine('x');
          await waitForLines(ui, [QUESTION, 'x', line]);
          await ui.type('typed');
          await ui.sleep(300);
          ui.check(screenMatches(await ui.screen(), [QUESTION, 'x', line]), 'keys typed after the failure show');
          await ui.press('Enter');
          await ui.expectScreen([QUESTION], 10);
          await ui.typeLine('y');
          await waitForLines(ui, [QUESTION, 'y', line]);
        } else {
          await waitForLines(ui, [line]);
          await ui.press('Enter');
          await ui.sleep(500);
          ui.check(screenMatches(await ui.screen(), [line]), 'Enter after the failure left more than its line');
        }
        if (ui.engine === 'chromium') await expectWorkers(ui, 0, 'after the failure');
      },
    },
  ]),
);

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
function germanKeyboard(ui) {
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

// Each case runs in every engine but those its engines leave out, for the reason
// its why gives.
const cases = {
  // A whole run: every line, each before its pause, and the closing pause.
  install: {
    async run(ui, screenshot) {
      await ui.waitForLine(ask);
      // Answered as a person reads the question first: typed within a moment of it,
      // as a driver can, Firefox on a loaded machine drew the next lines up to 0.3 s
      // late (3 of 36 runs, 12 at once), in the work it does as the page starts its
      // program (type-ahead types ahead at once).
      await ui.sleep(1500);
      await ui.typeLine('2');
      await ui.waitForLine(preparing(2));
      await expectResponsive(ui);
      await ui.waitForLine(confirm(2));
      await ui.typeLine('yes');
      await ui.waitForLine('Success!');
      await expectResponsive(ui);
      await ui.waitForLine(ended);
      await ui.expectScreen([ask, '2', preparing(2), confirm(2), 'yes', 'installing first virus...',
        'installation complete', 'installation complete', 'Success!', ended]);
      const shown = await ui.linesShown();
      expectGap(ui, shown, preparing(2), preparation(2));
      expectGap(ui, shown, 'installing first virus...', 0.2, 6);
      expectGap(ui, shown, 'installation complete', 0.2, 6); // the first, before the second's pause
      expectGap(ui, shown, 'Success!', CLOSING);
      if (screenshot) await ui.screenshot(screenshot);
    },
  },

  decline: {
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.typeLine('1');
      await ui.waitForLine(confirm(1));
      await ui.typeLine('no');
      // Typed in the closing pause, with no Enter: left on the screen, as in a terminal.
      await ui.waitForLine('Have a nice day!');
      await ui.type('abc');
      await ui.waitForLine(ended);
      await ui.expectScreen([ask, '1', preparing(1), confirm(1), 'no', 'Have a nice day!', 'abc', ended]);
      const shown = (await ui.linesShown()).filter(({ line }) => !'abc'.startsWith(line)); // as it was typed
      expectGap(ui, shown, 'Have a nice day!', CLOSING);
    },
  },

  'too-many': {
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.typeLine('11');
      await ui.waitForLine(tooMany);
      await ui.typeLine('1');
      await ui.waitForLine(confirm(1));
      await ui.typeLine('n');
      await ui.waitForLine(ended);
      await ui.expectScreen([ask, '11', tooMany, ask, '1', preparing(1), confirm(1),
        'n', 'Have a nice day!', ended]);
    },
  },

  // Ctrl-D at the start of a line ends the input, shows nothing, and the run goes on.
  'end-of-input': {
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.press('Control+D');
      await ui.waitForLine(ended);
      await ui.expectScreen([...Array(11).fill(ask), refusal, ended]);
    },
  },

  // An answer typed during the preparation pause shows at once and answers the question after it.
  // Ten viruses make the preparation pause 5 s, time enough to type in.
  'type-ahead': {
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.typeLine('10');
      await ui.waitForLine(preparing(10));
      await ui.typeLine('no');
      await ui.waitForLine('no', 2);
      ui.check(!(await ui.screen()).includes(confirm(10)), 'the confirmation was out before the typed-ahead answer');
      await ui.waitForLine(ended);
      await ui.expectScreen([ask, '10', preparing(10), 'no', confirm(10), 'Have a nice day!', ended]);
    },
  },

  backspace: {
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.type('51');
      await ui.press('Backspace');
      await ui.press('Backspace');
      await ui.typeLine('1');
      await ui.waitForLine(confirm(1));
      await ui.typeLine('nox');
      await ui.waitForLine(ended);
      await ui.expectScreen([ask, '1', preparing(1), confirm(1), 'nox', 'Have a nice day!', ended]);
    },
  },

  // Every key the console does not keep is the browser's: its keydown is not cancelled,
  // nothing of it reaches the answer, and typing goes on (Ctrl-S stops nothing: no flow
  // control). After each key a 1 is typed; the answer is all the 1s, too many viruses.
  // Tab, last, takes the focus out of the console, as in any page.
  'browser-keys': {
    async run(ui) {
      const keys = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown', 'Insert',
        'Delete', 'Escape', 'F1', 'F5', 'F12', 'Control+R', 'Control+F', 'Control+P', 'Control+A', 'Control+Z',
        'Control+S', 'Control+Q', 'Control+H', 'Control+L', 'Control+Enter', 'Control+Shift+C', 'Alt+F', 'Meta+V'];
      await ui.waitForLine(ask);
      await ui.evaluate(() => {
        window.keydowns = [];
        addEventListener('keydown', (event) => window.keydowns.push(event), true);
      });
      const lastKeydown = () =>
        ui.evaluate(() => {
          const modifiers = ['Control', 'Shift', 'Alt', 'Meta'];
          const event = window.keydowns.filter((e) => !modifiers.includes(e.key)).pop();
          window.keydowns = [];
          return event && { key: event.key, cancelled: event.defaultPrevented };
        });
      let answer = '1';
      await ui.type(answer);
      for (const key of keys) {
        await lastKeydown();
        await ui.press(key);
        const keydown = await lastKeydown();
        ui.check(keydown && !keydown.cancelled, `${key} was ${keydown ? 'kept from the browser' : 'not seen'}`);
        answer += '1';
        await ui.type('1');
        // The echo is drawn a frame or so later: the row is waited for, not a time.
        let rows;
        await ui.poll(async () => (rows = await ui.screen()).at(-1) === answer, 2);
        ui.check(rows.at(-1) === answer, `after ${key}, the answer shows as "${rows.at(-1)}", not "${answer}"`);
      }
      await ui.press('Tab');
      ui.check(!(await ui.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea'))),
        'Tab left the focus in the console');
      await ui.evaluate(() => document.querySelector('.xterm-helper-textarea').focus());
      await ui.press('Enter');
      await ui.waitForLine(tooMany, 5);
      await ui.expectScreen([ask, answer, tooMany, ask]);
    },
  },

  // The line editing the console keeps: Ctrl-U erases the line, Ctrl-W and
  // Ctrl+Backspace the last word. The program reads what is left.
  'line-editing': {
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.type('oops');
      await ui.press('Control+U');
      await ui.type('12 abc');
      await ui.press('Control+W');
      await ui.type('def');
      await ui.press('Control+Backspace');
      await ui.typeLine('12');
      await ui.waitForLine(tooMany, 5);
      await ui.sleep(100);
      await ui.expectScreen([ask, '12 12', tooMany, ask, tooMany, ask]);
      // A word of letters beyond ASCII goes whole, as Linux's line discipline takes them.
      await ui.type('1 éa');
      await ui.press('Control+W');
      await ui.typeLine('');
      await ui.waitForLine(confirm(1), 5);
      await ui.type('y éü');
      await ui.press('Control+W');
      await ui.typeLine('');
      await ui.waitForLine('installing first virus...', 5);
      await ui.expectScreen([ask, '12 12', tooMany, ask, tooMany, ask, '1', preparing(1), confirm(1), 'y',
        'installing first virus...']);
    },
  },

  // Backspace goes back over the end of a wrapped row: of 130 letters, 60 erased leave 70.
  'wrapped-backspace': {
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.type('a'.repeat(130));
      for (let i = 0; i < 60; i++) await ui.press('Backspace');
      await ui.sleep(100);
      await ui.expectScreen([ask, 'a'.repeat(70)]);
      await ui.press('Enter');
      await ui.waitForLine(ask);
      await ui.sleep(100);
      await ui.expectScreen([ask, 'a'.repeat(70), ask]);
    },
  },

  // The keys that paste, each with "1" on the clipboard, put there by a copy from a
  // field of the test's own; the answer is the three 1s.
  'paste-keys': {
    async run(ui) {
      // WebKitGTK binds no paste to Shift+Insert.
      const keys = ['Control+V', 'Control+Shift+V', ...(ui.engine === 'webkit' ? [] : ['Shift+Insert'])];
      await ui.waitForLine(ask);
      for (const key of keys) {
        await ui.evaluate(() => {
          const field = document.createElement('textarea');
          field.id = 'clipboard';
          field.value = '1';
          document.body.append(field);
          field.focus();
          field.select();
        });
        await ui.press('Control+C');
        await ui.evaluate(() => {
          document.getElementById('clipboard').remove();
          document.querySelector('.xterm-helper-textarea').focus();
        });
        await ui.press(key);
        await ui.sleep(50);
      }
      const answer = '1'.repeat(keys.length);
      const rows = await ui.screen();
      ui.check(rows.at(-1) === answer, `the pastes show as "${rows.at(-1)}", not "${answer}"`);
      await ui.press('Enter');
      await ui.waitForLine(tooMany, 5);
      await ui.expectScreen([ask, answer, tooMany, ask]);
    },
  },

  // Ctrl-C in the middle of a pause stops the program at once and says so.
  'ctrl-c': {
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.typeLine('10');
      await ui.waitForLine(preparing(10));
      await ui.press('Control+C');
      await ui.waitForLine(stopped, 2);
      // By the page's clock, from the key to the line that says the program stopped.
      const ms = await ui.evaluate(
        (line) => window.linesShown.find((shown) => shown.line === line).at - window.ctrlCAt,
        stopped,
      );
      console.log(`  stopped ${ms.toFixed(0)} ms after Ctrl-C`);
      ui.check(ms < 500, `the program was stopped ${ms.toFixed(0)} ms after Ctrl-C`);
      await ui.sleep(5500); // past the end of the preparation pause
      await ui.expectScreen([ask, '10', `${preparing(10)}`, '^C', stopped]);
    },
  },

  // While text is selected, Ctrl-C copies it and the program goes on.
  copy: {
    async run(ui) {
      await ui.waitForLine(ask);
      // What the copy puts on the clipboard, as the page's copy event carries it.
      await ui.evaluate(() => {
        document.addEventListener('copy', (event) => {
          window.copied = event.clipboardData.getData('text/plain');
        });
      });
      // Across the first 30 columns of the first row.
      const row = await ui.evaluate(() => {
        const { x, y, width, height } = document.querySelector('.xterm-rows > div').getBoundingClientRect();
        return { x, y, width, height };
      });
      const middle = row.y + row.height / 2;
      await ui.drag({ x: row.x + 2, y: middle }, { x: row.x + 30 * (row.width / 80), y: middle });
      await ui.press('Control+C');
      await ui.sleep(300);
      const copied = await ui.evaluate(() => window.copied);
      ui.check(copied?.startsWith('how many'), `Ctrl-C copied "${copied}", not the selection`);
      ui.check(!(await ui.screen()).includes(stopped), 'Ctrl-C stopped the program while text was selected');
      await ui.typeLine('1');
      await ui.waitForLine(confirm(1));
      await ui.typeLine('n');
      await ui.waitForLine(ended);
      await ui.expectScreen([ask, '1', preparing(1), confirm(1), 'n', 'Have a nice day!', ended]);
    },
  },

  // On a phone's screen the console fits its width, and the lines wrap; a tap gives it
  // the focus, which is what opens a phone's keyboard (what that sends: phone-keyboard).
  phone: {
    engines: ['chromium'],
    why: "a phone's screen and touch are emulated by Chromium alone",
    phone: true,
    async run(ui) {
      const page = ui.raw;
      await page.waitForFunction(() => document.querySelector('.xterm-rows')?.textContent.includes('how many'));
      const width = await ui.evaluate(() => document.querySelector('.xterm-screen').getBoundingClientRect().right);
      const screenWidth = ui.phoneViewport.width;
      ui.check(width <= screenWidth, `the console is ${width} px wide on a screen of ${screenWidth}`);
      await ui.evaluate(() => document.activeElement.blur());
      await page.locator('#console').tap();
      const focused = await ui.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea'));
      ui.check(focused, 'a tap on the console does not give it the focus');
      const rows = await ui.screen();
      const unwrapped = rows.join('').replace(/\s/g, '') === ask.replace(/\s/g, '');
      ui.check(unwrapped && rows.length > 1, `the first question does not wrap: ${rows.join(' | ')}`);
    },
  },

  // Every way a phone's on-screen keyboard sends text (phoneWays) reaches the program
  // exactly, each tried on 30 answers. An answer is judged by what the program read:
  // its echo, and the program's reply (the question again, too many viruses, or the
  // count it prepares). Nine wrong answers, then a count, then Ctrl-C and Enter for a
  // new run (and one after an answer read wrong), so that a try costs little.
  // Text that comes with no key (dictation, an emoji picker, an on-screen keyboard on
  // a desktop) and text composed by an input method reach the program as they show.
  'keyless-text': {
    engines: ['chromium'],
    why: "Chromium's DevTools protocol alone sends text with no key, and a composition",
    async run(ui) {
      const cdp = await ui.raw.context().newCDPSession(ui.raw);
      await ui.waitForLine(ask);
      await cdp.send('Input.insertText', { text: '2' });
      await ui.press('Enter');
      await ui.waitForLine(confirm(2));
      for (const text of ['n', 'no']) {
        await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
      }
      await cdp.send('Input.insertText', { text: 'no' });
      await ui.press('Enter');
      // The screen read once it no longer changes (an install's next line would come
      // 1.3 s after its first, which a loaded machine's read can miss).
      await ui.waitForLine(ended);
      await ui.expectScreen([ask, '2', preparing(2), confirm(2), 'no', 'Have a nice day!', ended]);
    },
  },

  // After AltGr, alone or with a dead key, the next key still counts (xterm.js, given
  // AltGr or a dead key, let it go by), Enter and Backspace above all; AltGr's
  // characters, a dead key without it and a dead key's accent alone type once each,
  // and the letter that ends a composition is not typed beside it (as Firefox sends
  // it). Each answer shows as typed, and the program reads it and asks again.
  // Chromium's DevTools protocol sends such keys as Chromium does on Linux; WebKit
  // and Firefox get X keys in their X server (WebDriver has no AltGr, and no
  // composition).
  'dead-keys': {
    xKeys: true,
    async run(ui) {
      await ui.waitForLine(ask);
      const press = germanKeyboard(ui);
      const answers = [
        { keys: ['ê', 'Enter'], shows: 'ê' },
        { keys: ['ê', 'Backspace', 'x', 'Enter'], shows: 'x' },
        { keys: ['x', 'AltGr', 'Enter'], shows: 'x' },
        { keys: ['@', '€', '{', 'Enter'], shows: '@€{' },
        { keys: ['é', 'Enter'], shows: 'é' },
        { keys: ['^ space', 'Enter'], shows: '^' },
        { keys: ['´ ´', 'Enter'], shows: '´' },
      ];
      const rows = [ask];
      for (const { keys, shows } of answers) {
        // At a person's pace: xterm.js takes a composition's text a moment after it
        // ends, and a key before that loses it (only a driver is that quick).
        for (const key of keys) {
          await press(key);
          await ui.sleep(50);
        }
        rows.push(shows, ask);
        let shown;
        const same = await ui.poll(async () => JSON.stringify((shown = await ui.screen())) === JSON.stringify(rows), 5);
        if (!ui.check(same, `after ${keys.join(' ')}, the screen is:\n  | ${shown.join('\n  | ')}\nnot:\n  | ${rows.join('\n  | ')}`)) break;
      }
    },
  },

  'phone-keyboard': {
    engines: ['chromium'],
    why: "a phone's keyboard is emulated over Chromium's DevTools protocol alone",
    phone: true,
    async run(ui) {
      const keyboard = await phoneKeyboard(ui);
      const wrongAnswers = ['yes', 'no', '11', 'nope', '20', 'yes', '99', 'no', '12'];
      const answers = [...wrongAnswers, '10', ...wrongAnswers, '2', ...wrongAnswers, '10'];
      await until(ui, (shown) => shown.endsWith(squash(ask)), 20); // wrapped, on a phone's screen
      for (const [way, send] of Object.entries(phoneWays)) {
        const misread = [];
        for (const answer of answers) {
          await send(keyboard, answer);
          await ui.press('Enter');
          const read = await readAnswer(ui, answer);
          if (read !== true) misread.push(`${answer} as ${read}`);
          if (read !== true || !wrongAnswers.includes(answer)) await newRun(ui);
        }
        const right = answers.length - misread.length;
        console.log(`  ${way.padEnd(28)} ${right} of ${answers.length} read right${misread.length ? `; ${misread.slice(0, 3).join(', ')}` : ''}`);
        ui.check(misread.length === 0, `${way}: ${misread.length} of ${answers.length} answers read wrong`);
      }
    },
  },

  // Closing a tab in the middle of a pause leaves no Worker running. A second tab runs
  // and is closed; this one, idle at its question, keeps its own.
  'close-tab': {
    engines: ['chromium'],
    why: "the browser's own list of its Workers is read over Chromium's DevTools protocol",
    async run(ui) {
      const page = ui.raw;
      await ui.waitForLine(ask);
      const cdp = await page.context().browser().newBrowserCDPSession();
      const workers = async () =>
        (await cdp.send('Target.getTargets')).targetInfos.filter((target) => target.type === 'worker').length;
      const before = await workers();
      const tab = await page.context().newPage();
      await tab.goto(page.url());
      await tab.waitForFunction(() => document.querySelector('.xterm-rows')?.textContent.includes('how many'));
      await tab.keyboard.type('10');
      await tab.keyboard.press('Enter');
      await tab.waitForFunction(() => document.querySelector('.xterm-rows')?.textContent.includes('preparing'));
      ui.check((await workers()) === before + 1, 'the second tab runs no Worker');
      await tab.close();
      await ui.poll(async () => (await workers()) <= before, 2);
      ui.check((await workers()) === before, 'a Worker still runs after its tab was closed');
    },
  },

  // Enter typed ahead before the end does not start a run; Enter after it clears the console and does.
  again: {
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.typeLine('1');
      await ui.waitForLine(confirm(1));
      await ui.typeLine('n');
      await ui.waitForLine('Have a nice day!');
      await ui.type('typed');
      await ui.press('Enter');
      await ui.type('ahead');
      await ui.waitForLine(ended);
      await ui.sleep(500);
      await ui.expectScreen([ask, '1', preparing(1), confirm(1), 'n', 'Have a nice day!', 'typed', 'ahead', ended]);
      await ui.press('Enter');
      await ui.waitForLine(ask, 5);
      await ui.expectScreen([ask]);
      await ui.typeLine('1');
      await ui.waitForLine(confirm(1));
      await ui.typeLine('y');
      await ui.waitForLine('installation complete', 15);
    },
  },

  // A pasted word of 5,000 characters is taken 1,023 at a time, as natively; pasted lines
  // are taken as lines typed one after another.
  paste: {
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.paste(`${'a'.repeat(5000)}\n`);
      await ui.sleep(500);
      await ui.paste('1\nn\n');
      await ui.waitForLine(ended);
      const rows = await ui.screen();
      const tail = [...Array(5).fill(ask), '1', 'n', preparing(1), confirm(1), 'Have a nice day!', ended];
      const shown = rows.slice(-tail.length);
      ui.check(JSON.stringify(shown) === JSON.stringify(tail),
        `the run after the paste differs; the screen:\n  | ${rows.join('\n  | ')}`);
      ui.check(/^a+$/.test(rows[rows.length - tail.length - 1] ?? ''), 'the pasted word is not echoed above the questions');
    },
  },

  // A paste of any size is read as typed text is. Here 1,005,000 characters, a line
  // past what any engine takes in one call: a word of 5,000, read 1,023 at a time (five
  // tries), a million spaces, then the answers. The control characters in it (an
  // arrow's escape code, a Ctrl-C) are dropped.
  'paste-large': {
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.paste(`\x1b[D${'a'.repeat(5000)}\x03${' '.repeat(1000000)}1\nno\n`);
      await ui.waitForLine(ended);
      const rows = await ui.screen();
      const tail = ['no', ...Array(5).fill(ask), preparing(1), confirm(1), 'Have a nice day!', ended];
      ui.check(JSON.stringify(rows.slice(-tail.length)) === JSON.stringify(tail),
        `the run after the paste differs; the screen:\n  | ${rows.join('\n  | ')}`);
      ui.check(/^ *1$/.test(rows[rows.length - tail.length - 1] ?? ''), 'the pasted spaces and 1 are not echoed above');
    },
  },
};

Object.assign(cases, failureCases);
// A host whose own policy forbids what the page needs gets a line that says so, and
// Enter does nothing; the policy of all the page needs (as the README gives it) runs it.
const needs = {
  script: "script-src 'unsafe-inline' 'wasm-unsafe-eval'",
  style: "style-src 'unsafe-inline'",
  worker: 'worker-src blob:',
  icon: 'img-src data:',
};
const policyWith = (parts) => ["default-src 'none'", ...Object.values({ ...needs, ...parts }).filter(Boolean)].join('; ');
for (const [name, parts, line, expected] of [
  ['host-policy-wasm', { script: "script-src 'unsafe-inline'" }, WASM_FORBIDDEN, /wasm|WebAssembly/i],
  ['host-policy-worker', { worker: '' }, WORKER_FORBIDDEN, /worker|blob/i],
]) {
  cases[name] = {
    policy: policyWith(parts),
    expected,
    async run(ui) {
      await waitForLines(ui, [line]);
      await ui.press('Enter');
      await ui.sleep(500);
      ui.check(screenMatches(await ui.screen(), [line]), 'Enter under the policy left more than its line');
    },
  };
}
Object.assign(cases, {
  'host-policy-met': {
    policy: policyWith({}),
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.typeLine('1');
      await ui.waitForLine(confirm(1));
    },
  },

  // Ctrl-C and Enter at once, again and again: each new run's screen holds its own
  // lines alone, and the stopped run's Worker is gone. At once is before the page has
  // drawn the line that says the program was stopped, as a person's two quick keys
  // often are (and a driver's two presses never quite are): the two keys' own events,
  // sent to the console's text field in one task, or Enter in the next task, ahead of
  // the terminal's drawing.
  'stop-and-again': {
    async run(ui) {
      for (let i = 0; i < 6; i++) {
        if (!(await ui.expectScreen([ask], 10))) break;
        await ui.typeLine('10');
        await ui.waitForLine(preparing(10));
        await ui.evaluate((sameTask) => {
          const press = (init) =>
            document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
          press({ key: 'c', code: 'KeyC', keyCode: 67, ctrlKey: true });
          const enter = () => press({ key: 'Enter', code: 'Enter', keyCode: 13 });
          if (sameTask) enter();
          else setTimeout(enter);
        }, i % 2 === 0);
      }
      await ui.expectScreen([ask], 10);
      if (ui.engine === 'chromium') await expectWorkers(ui, 1, 'after six runs stopped and one started');
    },
  },

  // Between runs keys show nothing, Ctrl-C does nothing, and Enter alone counts. The
  // question shows with the Enter that starts the run, so more Enters are echoed at
  // it, as in a terminal (and the program skips empty lines).
  'between-runs': {
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.press('Control+D');
      await ui.waitForLine(ended);
      const end = [...Array(11).fill(ask), refusal, ended];
      await ui.press('Control+C');
      await ui.type('typed');
      await ui.sleep(300);
      await ui.expectScreen(end);
      if (ui.engine === 'chromium') await expectWorkers(ui, 0, 'after the end');
      await ui.press('Enter');
      await ui.press('Enter');
      await ui.press('Enter');
      await ui.sleep(300);
      await ui.typeLine('1');
      await ui.waitForLine(confirm(1));
      await ui.expectScreen([ask, '', '', '1', preparing(1), confirm(1)]);
    },
  },

  // The first question shows at once, before the program runs: its module is held
  // back here until the case lets it come. Keys typed meanwhile show as typed, and
  // the program reads them once it runs. A run again starts from the module
  // compiled already, and its screen holds its question alone.
  starting: {
    program: (html) => html.replace('<head>', `<head>\n<script>(${holdInflate})();</script>`),
    async run(ui) {
      await ui.waitForLine(ask, 5);
      await ui.typeLine('5');
      await ui.sleep(300);
      await ui.expectScreen([ask, '5']);
      await ui.evaluate(() => window.releaseInflate());
      await ui.waitForLine(preparing(5));
      await ui.press('Control+C');
      await ui.waitForLine(stopped);
      await ui.press('Enter');
      await ui.expectScreen([ask]);
      await ui.typeLine('1');
      await ui.waitForLine(confirm(1));
      await ui.expectScreen([ask, '1', preparing(1), confirm(1)]);
    },
  },
});
// In a frame, the page leaves the host's focus and scroll alone: what is typed goes
// to the host's field, from the moment the host has loaded. A click on the console
// gives it the keys, and the frame, of the size the README gives, holds 80 columns.
// Sandboxed, with scripts alone, it runs the same. The frame's top is in the host's
// window, its console below it, where xterm.js draws nothing until it is scrolled to.
const firefoxFrames = 'headless Firefox over WebDriver BiDi moves the focus into no frame of another origin on a click';
for (const [name, attributes, only] of [
  ['frame', ''],
  ['frame-sandboxed', 'sandbox="allow-scripts"', { engines: ['chromium', 'webkit'], why: firefoxFrames }],
]) {
  cases[name] = {
    ...only,
    host: `<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><link rel="icon" href="data:,"><title>A host</title></head>
<body>
<input id="search" aria-label="Search">
<p style="height: 540px">The host's own text, above a frame that reaches below the window.</p>
<iframe src="PAGE" width="${frameSize.width}" height="${frameSize.height}" ${attributes}></iframe>
<script>document.getElementById('search').focus();</script>
</body>
</html>`,
    async run(ui) {
      await ui.type('hello world');
      const host = await ui.evaluate(() => ({ typed: document.getElementById('search').value, scrolled: scrollY }));
      ui.check(host.typed === 'hello world', `of "hello world", the host's field got "${host.typed}"`);
      ui.check(host.scrolled === 0, `the host was scrolled by ${host.scrolled} px`);
      const whole = await ui.frame.evaluate(() => document.getElementById('console').getBoundingClientRect().bottom <= innerHeight);
      ui.check(whole, `a frame of ${frameSize.width} x ${frameSize.height} px does not hold the whole console`);
      await ui.evaluate(() => document.querySelector('iframe').scrollIntoView()); // as one scrolls to it
      await ui.frame.click('#console');
      await ui.frame.waitForLine(ask);
      await ui.frame.expectScreen([ask]);
      await ui.typeLine('x'.repeat(80));
      await ui.frame.expectScreen([ask, 'x'.repeat(80), ask], 10);
      await ui.typeLine('1');
      await ui.frame.waitForLine(confirm(1));
      await ui.frame.expectScreen([ask, 'x'.repeat(80), ask, '1', preparing(1), confirm(1)]);
    },
  };
}

// For people who see differently: a zoomed page, forced colours, less motion, the
// console's focus and its scrollbar.
Object.assign(cases, {
  // At 400 % zoom a window of 1280 x 1024 is 320 x 256 CSS pixels, less than the
  // console: the row it writes on is kept in view, to the end.
  zoomed: {
    viewport: { width: 320, height: 256 },
    async run(ui) {
      await until(ui, (shown) => shown.endsWith(squash(ask)), 10);
      await ui.typeLine('1');
      await until(ui, (shown) => shown.endsWith(squash(confirm(1))), 10);
      await ui.typeLine('n');
      await until(ui, (shown) => shown.endsWith(squash(ended)), 10);
      await ui.sleep(300);
      const box = await ui.evaluate(() => {
        const rows = [...document.querySelectorAll('.xterm-rows > div')].filter((row) => row.textContent.trim());
        const { top, bottom } = rows.at(-1).getBoundingClientRect();
        return { top, bottom, height: innerHeight };
      });
      ui.check(box.top >= 0 && box.bottom <= box.height, `the last line is at ${box.top} to ${box.bottom} px of a window ${box.height} px high`);
    },
  },

  // The console shows that it has the keys, and not when it has lost them.
  'focus-shown': {
    engines: ['chromium', 'webkit'],
    why: 'headless Firefox never gives its window the focus, so nothing in the page is :focus',
    async run(ui) {
      await ui.waitForLine(ask);
      const outline = () => ui.evaluate(() => getComputedStyle(document.getElementById('console')).outlineStyle);
      ui.check((await outline()) !== 'none', 'the console with the keys shows no focus');
      await ui.evaluate(() => document.activeElement.blur());
      ui.check((await outline()) === 'none', 'the console without the keys shows a focus');
      await ui.evaluate(() => document.querySelector('.xterm-helper-textarea').focus());
    },
  },

  // In forced colours (high contrast) the rows for screen readers that lie over the
  // console stay unseen and the cursor has a mark of its own; with less motion asked
  // for, it keeps still.
  'forced-colours': {
    engines: ['chromium'],
    why: 'Chromium alone emulates forced colours and reduced motion',
    async run(ui) {
      await ui.raw.emulateMedia({ forcedColors: 'active', reducedMotion: 'reduce' });
      await ui.waitForLine(ask);
      await ui.typeLine('1');
      await ui.waitForLine(confirm(1));
      await ui.sleep(100);
      const seen = await ui.evaluate(() => {
        const cursor = document.querySelector('.xterm-rows .xterm-cursor');
        return {
          tree: getComputedStyle(document.querySelector('.xterm-accessibility-tree')).color,
          cursor: cursor && getComputedStyle(cursor).outlineStyle,
          blinks: cursor?.classList.contains('xterm-cursor-blink'),
        };
      });
      ui.check(seen.tree === 'rgba(0, 0, 0, 0)', `the rows for screen readers are drawn in ${seen.tree}`);
      ui.check(seen.cursor && seen.cursor !== 'none', 'the cursor has no mark of its own');
      ui.check(seen.blinks === false, 'the cursor blinks');
    },
  },

  // The console's scrollbar in the console's dark, its thumb seen against its track
  // (3:1) in every engine's theme, overlay ones too; drawn so in a screenshot where
  // the browser draws one (Chromium alone is started with its scrollbars shown).
  scrollbar: {
    scrollbars: true,
    async run(ui) {
      await ui.waitForLine(ask);
      const colours = await ui.evaluate(() => {
        const viewport = document.querySelector('.xterm-viewport');
        return getComputedStyle(viewport).scrollbarColor?.match(/rgba?\([^)]*\)/g) ?? // WebKit: its own scrollbar's
          ['::-webkit-scrollbar-thumb', '::-webkit-scrollbar'].map((part) => getComputedStyle(viewport, part).backgroundColor);
      });
      const light = (colour) => colour.match(/[\d.]+/g).slice(0, 3).map((c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 :
        ((c / 255 + 0.055) / 1.055) ** 2.4)).reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0.05);
      const [lighter, darker] = colours.map(light).sort((a, b) => b - a);
      ui.check(lighter / darker >= 3, `the console's scrollbar is ${colours.join(' on ')}, ${(lighter / darker).toFixed(1)}:1`);
      if (ui.engine !== 'chromium') return;
      const { x, y, height } = await ui.evaluate(() => {
        const box = document.querySelector('.xterm-viewport').getBoundingClientRect();
        return { x: box.right - 12, y: box.top + 4, height: box.height - 8 };
      });
      const shot = await ui.raw.screenshot({ clip: { x, y, width: 8, height } });
      const lightness = await ui.evaluate(async (png) => {
        const image = new Image();
        image.src = `data:image/png;base64,${png}`;
        await image.decode();
        const canvas = Object.assign(document.createElement('canvas'), { width: image.width, height: image.height });
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        const pixels = context.getImageData(0, 0, image.width, image.height).data;
        let sum = 0;
        for (let i = 0; i < pixels.length; i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
        return sum / (pixels.length / 4) / 3 / 255;
      }, shot.toString('base64'));
      ui.check(lightness < 0.5, `the console's scrollbar is drawn light (${lightness.toFixed(2)} of white)`);
    },
  },
});

const enginesOf = (name) => cases[name].engines ?? engines;

// Each character of each row of the console against the cell grid: its box starts
// where its column does, a column being the screen's width over the columns. The
// columns are the screen's width over the width of a "W" in the console's font, as
// xterm.js measures it. Returns the characters off their cells, the first few.
function charactersOffTheirCells() {
  const screen = document.querySelector('.xterm-screen');
  const rows = document.querySelector('.xterm-rows');
  const style = getComputedStyle(rows);
  const context = document.createElement('canvas').getContext('2d');
  context.font = `${style.fontSize} ${style.fontFamily}`;
  const width = screen.getBoundingClientRect().width;
  const cell = width / Math.round(width / context.measureText('W').width);
  const off = [];
  for (const row of rows.children) {
    const left = row.getBoundingClientRect().left;
    const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
    let column = 0;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let i = 0; i < node.length; i++, column++) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const box = range.getBoundingClientRect();
        const by = box.left - left - column * cell;
        if (Math.abs(by) > cell / 4 && off.length < 5) {
          const text = row.textContent.trimEnd();
          off.push(`"${node.data[i]}" in column ${column} of "${text}" is ${by.toFixed(1)} px off its cell`);
        }
      }
    }
  }
  return off;
}

// What every case checks in every engine, after its own checks: in the page, and
// in the page that frames it if any. A case's EXPECTED (a RegExp) matches what the
// page may see and log as it should, as a host's policy refusing WebAssembly.
async function checkAfterCase(ui, expected) {
  const console_ = ui.frame ?? ui;
  ui.check((await console_.evaluate(() => document.querySelectorAll('.xterm-accessibility-tree').length)) === 1,
    'the console has no screen-reader tree');
  const off = await console_.evaluate(charactersOffTheirCells);
  ui.check(off.length === 0, `characters drawn off their cells:\n  ${off.join('\n  ')}`);
  const unexpected = (seen) => seen.filter((problem) => !expected?.test(problem));
  const problems = unexpected([...(await ui.problems()), ...(ui.frame ? await ui.frame.problems() : [])]);
  ui.check(problems.length === 0, `the page saw: ${problems.join('; ')}`);
  if (ui.logged) ui.check(unexpected(ui.logged).length === 0, `errors logged: ${unexpected(ui.logged).join('; ')}`);
  const ours = [ui.url, ui.hostUrl].filter(Boolean).map((url) => new URL(url));
  const offOrigin = (ui.requested ?? []).filter((request) => {
    const u = new URL(request);
    if (u.protocol === 'blob:' || u.protocol === 'data:') return false;
    return !ours.some((page) => (u.protocol === 'file:' ? u.href === page.href : u.origin === page.origin));
  });
  ui.check(offOrigin.length === 0, `requests off the page's origin: ${offOrigin.join(' ')}`);
  ui.check(ui.unexpectedRequests.length === 0, `asked of the server beside the page: ${ui.unexpectedRequests.join(', ')}`);
}

const args = process.argv.slice(2);
if (args[0] === '--list') {
  for (const name of Object.keys(cases)) for (const engine of enginesOf(name)) console.log(`${name} ${engine}`);
  process.exit(0);
}
const [caseName] = args;
const engine = engines.includes(args[1]) ? args[1] : 'chromium';
const [origin, pagePath, screenshot] = args.slice(engines.includes(args[1]) ? 2 : 1);
if (!cases[caseName] || !origins.includes(origin) || !pagePath) {
  console.log(`usage: page.mjs {${Object.keys(cases).join(',')}} [{${engines.join(',')}}] {${origins.join(',')}} ` +
    'PAGE.html [SCREENSHOT.png]');
  process.exit(2);
}
const name = `${caseName} in ${engine} from ${origin}`;
if (!enginesOf(caseName).includes(engine)) {
  console.log(`${caseName} does not run in ${engine}: ${cases[caseName].why}`);
  process.exit(2);
}

const { check, failures } = checker();

const { phone, viewport, scrollbars, xKeys, program, policy, host, expected } = cases[caseName];
const ui = await openPage(engine, pagePath, { origin, phone, viewport, scrollbars, xKeys, check, program, policy, host });
try {
  // A page of its own takes the keys at once (one in a frame must not: see frame).
  if (!host) {
    const focused = () => ui.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea'));
    check(await ui.poll(focused, 5), 'the console does not have the keyboard focus');
  }
  await cases[caseName].run(ui, screenshot);
  await checkAfterCase(ui, expected);
} finally {
  await ui.close();
}
console.log(failures() ? `${name}: ${failures()} failed` : `${name}: passed`);
process.exit(failures() ? 1 : 0);
