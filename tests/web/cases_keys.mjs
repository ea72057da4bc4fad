// The page's cases of keys and text: line editing, the browser's own keys, pastes
// and copies, text with no key (dictation, input methods), a German keyboard's dead
// keys and a phone's on-screen keyboard (keyboards.mjs). What they check cannot
// differ with the page's origin, so they run from file:// alone.
import { onScreen, squash } from './browsers.mjs';
import { ASK as ask, BYE, confirm, INSTALLING, preparing, REFUSAL as refusal, TOO_MANY as tooMany } from './dialogue.mjs';
import { germanKeyboard, phoneKeyboard, phoneWays } from './keyboards.mjs';
import { MAX_COUNT, WORD_LIMIT } from './limits.mjs';
import { ENDED as ended, STOPPED as stopped } from '../../src/web/texts.mjs';

// One more than the largest count: too many.
const tooManyCount = `${MAX_COUNT + 1}`;
// The questions a word of LENGTH characters is asked, read a word limit's worth at a time.
const piecesOf = (length) => Math.ceil(length / WORD_LIMIT);
// Where the console shows all it will until a key is typed: a question, a pause's
// preparing line, the refusal, or the page's line at a run's end.
const settledAt = [ask, refusal, ended, stopped, ...Array.from({ length: MAX_COUNT }, (_, i) => [preparing(i + 1), confirm(i + 1)]).flat()]
  .map(squash);

// The program's reply to an answer to its first question.
function replyTo(answer) {
  const count = /^\d+$/.test(answer) ? Number(answer) : 0;
  if (count > MAX_COUNT) return [tooMany, ask];
  return count > 0 ? [preparing(count)] : [ask];
}

// Whether the program read ANSWER, by its echo and the program's reply, however the
// lines wrap; else what the console shows after the question. A screen that ends in
// a question or a count and stays so for half a second has shown all it will.
async function readAnswer(ui, answer) {
  const expected = squash([ask, answer, ...replyTo(answer)].join(''));
  let shown = '';
  let since = performance.now();
  const readOrSettled = {
    what: `the reply to "${answer}"`,
    test: (rows) => {
      const now = squash(rows.join(''));
      if (now !== shown) [shown, since] = [now, performance.now()];
      return now.endsWith(expected) || (settledAt.some((line) => now.endsWith(line)) && performance.now() - since > 500);
    },
  };
  await ui.waitFor(readOrSettled, 5, { quiet: true });
  if (shown.endsWith(expected)) return true;
  const question = squash(ask);
  const at = shown.lastIndexOf(question, shown.length - question.length - 1);
  return `"${at < 0 ? shown : shown.slice(at + question.length)}"`;
}

// Ctrl-C, then Enter: a new run at its first question.
async function newRun(ui) {
  await ui.press('Control+C');
  const ends = [squash(stopped), '^C'];
  await ui.waitFor({ what: 'the run stopped', test: (rows) => ends.some((end) => squash(rows.join('')).endsWith(end)) }, 3);
  await ui.press('Enter');
  await ui.waitFor(onScreen.endsWith(ask), 5);
}

const cases = {
  // Every key the console does not keep is the browser's: its keydown is not cancelled,
  // nothing of it reaches the answer, and typing goes on (Ctrl-S stops nothing: no flow
  // control). After each key a 1 is typed; the answer is all the 1s, too many viruses.
  // Tab, last, takes the focus out of the console, as in any page.
  'browser-keys': {
    async run(ui) {
      const keys = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown', 'Insert',
        'Delete', 'Escape', 'F1', 'F5', 'F12', 'Control+R', 'Control+F', 'Control+P', 'Control+A', 'Control+Z',
        'Control+S', 'Control+Q', 'Control+H', 'Control+L', 'Control+Enter', 'Control+Shift+C', 'Alt+F', 'Meta+V'];
      await ui.waitFor(onScreen.has(ask));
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
        await ui.waitFor({ what: `answer "${answer}" after ${key}`, test: (rows) => rows.at(-1) === answer }, 2);
      }
      await ui.press('Tab');
      ui.check(!(await ui.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea'))),
        'Tab left the focus in the console');
      await ui.evaluate(() => document.querySelector('.xterm-helper-textarea').focus());
      await ui.press('Enter');
      await ui.waitFor(onScreen.has(tooMany), 5);
      await ui.waitFor(onScreen.is([ask, answer, tooMany, ask]));
    },
  },
  // The line editing the console keeps: Ctrl-U erases the line, Ctrl-W and
  // Ctrl+Backspace the last word. The program reads what is left.
  'line-editing': {
    async run(ui) {
      await ui.waitFor(onScreen.has(ask));
      await ui.type('oops');
      await ui.press('Control+U');
      await ui.type(`${tooManyCount} abc`);
      await ui.press('Control+W');
      await ui.type('def');
      await ui.press('Control+Backspace');
      await ui.typeLine(tooManyCount);
      await ui.waitFor(onScreen.has(tooMany), 5);
      await ui.sleep(100);
      const twice = `${tooManyCount} ${tooManyCount}`;
      await ui.waitFor(onScreen.is([ask, twice, tooMany, ask, tooMany, ask]));
      // A word of letters beyond ASCII goes whole, as Linux's line discipline takes them.
      await ui.type('1 éa');
      await ui.press('Control+W');
      await ui.typeLine('');
      await ui.waitFor(onScreen.has(confirm(1)), 5);
      await ui.type('y éü');
      await ui.press('Control+W');
      await ui.typeLine('');
      await ui.waitFor(onScreen.has(INSTALLING), 5);
      await ui.waitFor(onScreen.is([ask, twice, tooMany, ask, tooMany, ask, '1', preparing(1), confirm(1), 'y', INSTALLING]));
    },
  },
  // Backspace goes back over the end of a wrapped row: of 130 letters, 60 erased leave 70.
  'wrapped-backspace': {
    async run(ui) {
      await ui.waitFor(onScreen.has(ask));
      await ui.type('a'.repeat(130));
      for (let i = 0; i < 60; i++) await ui.press('Backspace');
      await ui.sleep(100);
      await ui.waitFor(onScreen.is([ask, 'a'.repeat(70)]));
      await ui.press('Enter');
      await ui.waitFor(onScreen.has(ask));
      await ui.sleep(100);
      await ui.waitFor(onScreen.is([ask, 'a'.repeat(70), ask]));
    },
  },
  // The keys that paste, each with one more than the largest count on the clipboard,
  // put there by a copy from a field of the test's own; the answer is the copies one
  // after another, too many however many keys there are (two in WebKit).
  'paste-keys': {
    async run(ui) {
      // WebKitGTK binds no paste to Shift+Insert.
      const keys = ['Control+V', 'Control+Shift+V', ...(ui.engine === 'webkit' ? [] : ['Shift+Insert'])];
      await ui.waitFor(onScreen.has(ask));
      for (const key of keys) {
        await ui.evaluate((copied) => {
          const field = document.createElement('textarea');
          field.id = 'clipboard';
          field.value = copied;
          document.body.append(field);
          field.focus();
          field.select();
        }, tooManyCount);
        await ui.press('Control+C');
        await ui.evaluate(() => {
          document.getElementById('clipboard').remove();
          document.querySelector('.xterm-helper-textarea').focus();
        });
        await ui.press(key);
        await ui.sleep(50);
      }
      const answer = tooManyCount.repeat(keys.length);
      const rows = await ui.screen();
      ui.check(rows.at(-1) === answer, `the pastes show as "${rows.at(-1)}", not "${answer}"`);
      await ui.press('Enter');
      await ui.waitFor(onScreen.has(tooMany), 5);
      await ui.waitFor(onScreen.is([ask, answer, tooMany, ask]));
    },
  },
  // While text is selected, Ctrl-C copies it and the program goes on.
  copy: {
    async run(ui) {
      await ui.waitFor(onScreen.has(ask));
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
      await ui.waitFor(onScreen.has(confirm(1)));
      await ui.typeLine('n');
      await ui.waitFor(onScreen.has(ended));
      await ui.waitFor(onScreen.is([ask, '1', preparing(1), confirm(1), 'n', BYE, ended]));
    },
  },
  // A pasted word of 5,000 characters is taken a word limit's worth (1,023) at a time,
  // as natively; pasted lines are taken as lines typed one after another.
  paste: {
    async run(ui) {
      await ui.waitFor(onScreen.has(ask));
      await ui.paste(`${'a'.repeat(5000)}\n`);
      await ui.sleep(500);
      await ui.paste('1\nn\n');
      await ui.waitFor(onScreen.has(ended));
      const rows = await ui.screen();
      const tail = [...Array(piecesOf(5000)).fill(ask), '1', 'n', preparing(1), confirm(1), BYE, ended];
      const shown = rows.slice(-tail.length);
      ui.check(JSON.stringify(shown) === JSON.stringify(tail),
        `the run after the paste differs; the screen:\n  | ${rows.join('\n  | ')}`);
      ui.check(/^a+$/.test(rows[rows.length - tail.length - 1] ?? ''), 'the pasted word is not echoed above the questions');
    },
  },
  // A paste of any size is read as typed text is. Here 1,005,000 characters, a line
  // past what any engine takes in one call: a word of 5,000, read a word limit's worth
  // at a time (five tries of 1,023), a million spaces, then the answers. The control characters in it (an
  // arrow's escape code, a Ctrl-C) are dropped.
  'paste-large': {
    async run(ui) {
      await ui.waitFor(onScreen.has(ask));
      await ui.paste(`\x1b[D${'a'.repeat(5000)}\x03${' '.repeat(1000000)}1\nno\n`);
      await ui.waitFor(onScreen.has(ended));
      const rows = await ui.screen();
      const tail = ['no', ...Array(piecesOf(5000)).fill(ask), preparing(1), confirm(1), BYE, ended];
      ui.check(JSON.stringify(rows.slice(-tail.length)) === JSON.stringify(tail),
        `the run after the paste differs; the screen:\n  | ${rows.join('\n  | ')}`);
      ui.check(/^ *1$/.test(rows[rows.length - tail.length - 1] ?? ''), 'the pasted spaces and 1 are not echoed above');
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
      await ui.waitFor(onScreen.has(ask));
      await cdp.send('Input.insertText', { text: '2' });
      await ui.press('Enter');
      await ui.waitFor(onScreen.has(confirm(2)));
      for (const text of ['n', 'no']) {
        await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
      }
      await cdp.send('Input.insertText', { text: 'no' });
      await ui.press('Enter');
      // The screen read once it no longer changes (an install's next line would come
      // 1.3 s after its first, which a loaded machine's read can miss).
      await ui.waitFor(onScreen.has(ended));
      await ui.waitFor(onScreen.is([ask, '2', preparing(2), confirm(2), 'no', BYE, ended]));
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
      await ui.waitFor(onScreen.has(ask));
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
        if (!(await ui.waitFor({ ...onScreen.is(rows), what: `the screen after ${keys.join(' ')}: ${rows.join(' / ')}` }, 5))) break;
      }
    },
  },
  'phone-keyboard': {
    engines: ['chromium'],
    why: "a phone's keyboard is emulated over Chromium's DevTools protocol alone",
    phone: true,
    async run(ui) {
      const keyboard = await phoneKeyboard(ui);
      // Counts too many, from the largest (11, 20, 99 and 12 where it is 10), and the largest.
      const over = [MAX_COUNT + 1, 2 * MAX_COUNT, 10 * MAX_COUNT - 1, MAX_COUNT + 2].map(String);
      const wrongAnswers = ['yes', 'no', over[0], 'nope', over[1], 'yes', over[2], 'no', over[3]];
      const largest = `${MAX_COUNT}`;
      const answers = [...wrongAnswers, largest, ...wrongAnswers, '2', ...wrongAnswers, largest];
      await ui.waitFor(onScreen.endsWith(ask), 20); // wrapped, on a phone's screen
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
};
export const keyCases = Object.fromEntries(Object.entries(cases).map(([name, c]) => [name, { origins: ['file'], ...c }]));
