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
import { engines, openPage, origins } from './browsers.mjs';
import { ENDED as ended, STOPPED as stopped } from '../../src/web/texts.mjs';

const ask = 'how many viruses do you want? (answer using digits)';
const confirm = (n) => `Are you sure you want to install ${n} virus(es)? (yes or no)`;
const preparing = (n) => `preparing to install ${n} virus(es)...`;
const refusal = 'only 10 invalid inputs are allowed';

// The gap between a line's showing and the next's, in seconds, against bounds.
function expectGap(ui, shown, line, min, max) {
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

// Each case runs in every engine but those its engines leave out, for the reason
// its why gives.
const cases = {
  // A whole run: every line, each before its pause, and the closing pause.
  install: {
    async run(ui, screenshot) {
      await ui.waitForLine(ask);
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
      expectGap(ui, shown, preparing(2), 0.75, 1.8); // wasi-libc's first rand() makes it 1 s
      expectGap(ui, shown, 'installing first virus...', 0.2, 6);
      expectGap(ui, shown, 'installation complete', 0.2, 6); // the first, before the second's pause
      expectGap(ui, shown, 'Success!', 1.75, 2.8);
      if (screenshot) await ui.screenshot(screenshot);
    },
  },

  decline: {
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.typeLine('1');
      await ui.waitForLine(confirm(1));
      await ui.typeLine('no');
      await ui.waitForLine(ended);
      await ui.expectScreen([ask, '1', preparing(1), confirm(1), 'no', 'Have a nice day!', ended]);
      expectGap(ui, await ui.linesShown(), 'Have a nice day!', 1.75, 2.8);
    },
  },

  'too-many': {
    async run(ui) {
      await ui.waitForLine(ask);
      await ui.typeLine('11');
      await ui.waitForLine("But I don't have that many viruses :-(");
      await ui.typeLine('1');
      await ui.waitForLine(confirm(1));
      await ui.typeLine('n');
      await ui.waitForLine(ended);
      await ui.expectScreen([ask, '11', "But I don't have that many viruses :-(", ask, '1', preparing(1), confirm(1),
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
    engines: ['chromium'],
    why: 'a selection made with the mouse and copied with Ctrl-C is driven through playwright-core alone',
    async run(ui) {
      const page = ui.raw;
      await ui.waitForLine(ask);
      // What the copy puts on the clipboard, as the page's copy event carries it.
      await ui.evaluate(() => {
        document.addEventListener('copy', (event) => {
          window.copied = event.clipboardData.getData('text/plain');
        });
      });
      const row = await page.locator('.xterm-rows > div').first().boundingBox();
      await page.mouse.move(row.x + 2, row.y + row.height / 2);
      await page.mouse.down();
      await page.mouse.move(row.x + 30 * (row.width / 80), row.y + row.height / 2, { steps: 5 });
      await page.mouse.up();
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
  // the focus, which is what opens a phone's keyboard. What a phone's keyboard then
  // sends is not emulated faithfully enough to test (see the guide).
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
      const deadline = performance.now() + 2000;
      while (performance.now() < deadline && (await workers()) > before) await ui.sleep(50);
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
      await ui.expectScreen([ask, '1', preparing(1), confirm(1), 'n', 'Have a nice day!', 'typed', ended]);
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
      ui.check(JSON.stringify(shown) === JSON.stringify(tail), `the run after the paste differs; the screen:\n  | ${rows.join('\n  | ')}`);
      ui.check(/^a+$/.test(rows[rows.length - tail.length - 1] ?? ''), 'the pasted word is not echoed above the questions');
    },
  },
};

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
          off.push(`"${node.data[i]}" in column ${column} of "${row.textContent.trimEnd()}" is ${by.toFixed(1)} px off its cell`);
        }
      }
    }
  }
  return off;
}

// What every case checks in every engine, after its own checks.
async function checkAfterCase(ui) {
  ui.check((await ui.evaluate(() => document.querySelectorAll('.xterm-accessibility-tree').length)) === 1,
    'the console has no screen-reader tree');
  const off = await ui.evaluate(charactersOffTheirCells);
  ui.check(off.length === 0, `characters drawn off their cells:\n  ${off.join('\n  ')}`);
  const problems = await ui.problems();
  ui.check(problems.length === 0, `the page saw: ${problems.join('; ')}`);
  if (ui.logged) ui.check(ui.logged.length === 0, `errors logged: ${ui.logged.join('; ')}`);
  const page = new URL(ui.url);
  const offOrigin = (ui.requested ?? []).filter((request) => {
    const u = new URL(request);
    if (u.protocol === 'blob:' || u.protocol === 'data:') return false;
    return u.protocol === 'file:' ? u.href !== page.href : u.origin !== page.origin;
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

let failures = 0;
function check(ok, what) {
  if (!ok) {
    console.log(`FAILED: ${what}`);
    failures++;
  }
  return ok;
}

const ui = await openPage(engine, pagePath, { origin, phone: cases[caseName].phone, check });
try {
  check(await ui.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea')),
    'the console does not have the keyboard focus');
  await cases[caseName].run(ui, screenshot);
  await checkAfterCase(ui);
} finally {
  await ui.close();
}
console.log(failures ? `${name}: ${failures} failed` : `${name}: passed`);
process.exit(failures ? 1 : 0);
