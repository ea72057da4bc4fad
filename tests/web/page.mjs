// Usage: node page.mjs CASE ORIGIN PAGE.html [SCREENSHOT.png]
// Opens the page in headless Chromium, from file:// or over HTTP (ORIGIN: file or
// http; the server sends no special headers and puts the page under a deep path),
// types at it as a person would and reads the screen back, line by line, as the
// page shows it. Every case also checks that the page asked nothing of any other
// origin, that nothing was logged as an error, and that it answers while the
// program spins. SCREENSHOT, with the install case, is where to save a picture of
// the finished run. Chromium is the one on PATH, or CHROMIUM.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium, devices } from 'playwright-core';
import { ENDED as ended, STOPPED as stopped } from '../../src/web/texts.mjs';

const [caseName, origin, pagePath, screenshot] = process.argv.slice(2);

const ask = 'how many viruses do you want? (answer using digits)';
const confirm = (n) => `Are you sure you want to install ${n} virus(es)? (yes or no)`;
const preparing = (n) => `preparing to install ${n} virus(es)...`;
const refusal = 'only 10 invalid inputs are allowed';

let failures = 0;
function check(ok, what) {
  if (!ok) {
    console.log(`FAILED: ${what}`);
    failures++;
  }
  return ok;
}

async function serve(file) {
  const body = readFileSync(file);
  const path = '/some/deep/path/virus-installer.html';
  const server = createServer((request, response) => {
    if (request.url === path) {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(body);
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { server, url: `http://127.0.0.1:${server.address().port}${path}` };
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    console.log('no chromium on PATH (Debian package chromium), and CHROMIUM is not set');
    process.exit(1);
  }
}

// The phone the phone case emulates.
const phone = devices['Pixel 7'];

// The screen's lines as shown, without the empty ones below the last.
async function screen(page) {
  const rows = await page.evaluate(() =>
    [...document.querySelectorAll('.xterm-rows > div')].map((row) => row.textContent.replace(/\u00a0/g, ' ').trimEnd()),
  );
  while (rows.length && rows[rows.length - 1] === '') rows.pop();
  return rows;
}

// Run in the page from its first moment: records when each screen row first shows
// each text, by the page's clock, so the times do not wait on this script's polling.
function recordLines() {
  window.linesShown = [];
  document.addEventListener(
    'keydown',
    (event) => {
      if (event.ctrlKey && event.key.toLowerCase() === 'c') window.ctrlCAt = performance.now();
    },
    true,
  );
  const seen = new Set();
  new MutationObserver(() => {
    document.querySelectorAll('.xterm-rows > div').forEach((row, index) => {
      const line = row.textContent.replace(/\u00a0/g, ' ').trimEnd();
      if (line && !seen.has(`${index}:${line}`)) {
        seen.add(`${index}:${line}`);
        window.linesShown.push({ line, at: performance.now() });
      }
    });
  }).observe(document, { subtree: true, childList: true, characterData: true });
}
const linesShown = (page) => page.evaluate(() => window.linesShown);

async function waitForLine(page, text, seconds = 20) {
  const deadline = performance.now() + seconds * 1000;
  while (performance.now() < deadline) {
    if ((await screen(page)).includes(text)) return true;
    await new Promise((r) => setTimeout(r, 10));
  }
  check(false, `no line "${text}" within ${seconds} s; the screen:\n  | ${(await screen(page)).join('\n  | ')}`);
  return false;
}

async function expectScreen(page, expected) {
  const actual = await screen(page);
  if (!check(JSON.stringify(actual) === JSON.stringify(expected), 'the screen differs')) {
    console.log(`expected:\n  | ${expected.join('\n  | ')}\nactual:\n  | ${actual.join('\n  | ')}`);
  }
}

// The gap between a line's showing and the next's, in seconds, against bounds.
function expectGap(shown, line, min, max) {
  const i = shown.findIndex((s) => s.line === line);
  if (!check(i >= 0 && i + 1 < shown.length, `no line after "${line}"`)) return;
  const gap = (shown[i + 1].at - shown[i].at) / 1000;
  console.log(`  ${line.padEnd(60)} then ${gap.toFixed(3)} s`);
  check(gap >= min && gap <= max, `"${line}" came ${gap.toFixed(3)} s before the next line, expected ${min} to ${max} s`);
}

// The page's own thread answers at once, however busy the Worker is: a task queued
// on it runs soon, by the page's clock.
async function expectResponsive(page) {
  const ms = await page.evaluate(
    () =>
      new Promise((done) => {
        const queued = performance.now();
        setTimeout(() => done(performance.now() - queued), 0);
      }),
  );
  check(ms < 250, `the page took ${ms.toFixed(0)} ms to run a task while the program ran`);
}

const typeLine = async (page, text) => {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
};

async function paste(page, text) {
  await page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
    document.querySelector('.xterm-helper-textarea').dispatchEvent(event);
  }, text);
}

const cases = {
  // A whole run: every line, each before its pause, and the closing pause.
  async install(page) {
    await waitForLine(page, ask);
    await typeLine(page, '2');
    await waitForLine(page, preparing(2));
    await expectResponsive(page);
    await waitForLine(page, confirm(2));
    await typeLine(page, 'yes');
    await waitForLine(page, 'Success!');
    await expectResponsive(page);
    await waitForLine(page, ended);
    await expectScreen(page, [ask, '2', preparing(2), confirm(2), 'yes', 'installing first virus...',
      'installation complete', 'installation complete', 'Success!', ended]);
    const shown = await linesShown(page);
    expectGap(shown, preparing(2), 0.75, 1.8); // wasi-libc's first rand() makes it 1 s
    expectGap(shown, 'installing first virus...', 0.2, 6);
    expectGap(shown, 'installation complete', 0.2, 6); // the first, before the second's pause
    expectGap(shown, 'Success!', 1.75, 2.8);
    if (screenshot) await page.screenshot({ path: screenshot });
  },

  async decline(page) {
    await waitForLine(page, ask);
    await typeLine(page, '1');
    await waitForLine(page, confirm(1));
    await typeLine(page, 'no');
    await waitForLine(page, ended);
    await expectScreen(page, [ask, '1', preparing(1), confirm(1), 'no', 'Have a nice day!', ended]);
    expectGap(await linesShown(page), 'Have a nice day!', 1.75, 2.8);
  },

  async 'too-many'(page) {
    await waitForLine(page, ask);
    await typeLine(page, '11');
    await waitForLine(page, "But I don't have that many viruses :-(");
    await typeLine(page, '1');
    await waitForLine(page, confirm(1));
    await typeLine(page, 'n');
    await waitForLine(page, ended);
    await expectScreen(page, [ask, '11', "But I don't have that many viruses :-(", ask, '1', preparing(1), confirm(1),
      'n', 'Have a nice day!', ended]);
  },

  // Ctrl-D at the start of a line ends the input, shows nothing, and the run goes on.
  async 'end-of-input'(page) {
    await waitForLine(page, ask);
    await page.keyboard.press('Control+D');
    await waitForLine(page, ended);
    await expectScreen(page, [...Array(11).fill(ask), refusal, ended]);
  },

  // An answer typed during the preparation pause shows at once and answers the question after it.
  // Ten viruses make the preparation pause 5 s, time enough to type in.
  async 'type-ahead'(page) {
    await waitForLine(page, ask);
    await typeLine(page, '10');
    await waitForLine(page, preparing(10));
    await typeLine(page, 'no');
    await waitForLine(page, 'no', 2);
    check(!(await screen(page)).includes(confirm(10)), 'the confirmation was out before the typed-ahead answer');
    await waitForLine(page, ended);
    await expectScreen(page, [ask, '10', preparing(10), 'no', confirm(10), 'Have a nice day!', ended]);
  },

  async backspace(page) {
    await waitForLine(page, ask);
    await page.keyboard.type('51');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await typeLine(page, '1');
    await waitForLine(page, confirm(1));
    await typeLine(page, 'nox');
    await waitForLine(page, ended);
    await expectScreen(page, [ask, '1', preparing(1), confirm(1), 'nox', 'Have a nice day!', ended]);
  },

  // Ctrl-C in the middle of a pause stops the program at once and says so.
  async 'ctrl-c'(page) {
    await waitForLine(page, ask);
    await typeLine(page, '10');
    await waitForLine(page, preparing(10));
    await page.keyboard.press('Control+C');
    await waitForLine(page, stopped, 2);
    // By the page's clock, from the key to the line that says the program stopped.
    const ms = await page.evaluate(
      (line) => window.linesShown.find((shown) => shown.line === line).at - window.ctrlCAt,
      stopped,
    );
    console.log(`  stopped ${ms.toFixed(0)} ms after Ctrl-C`);
    check(ms < 500, `the program was stopped ${ms.toFixed(0)} ms after Ctrl-C`);
    await new Promise((r) => setTimeout(r, 5500)); // past the end of the preparation pause
    await expectScreen(page, [ask, '10', `${preparing(10)}`, '^C', stopped]);
  },

  // While text is selected, Ctrl-C copies it and the program goes on.
  async copy(page) {
    await waitForLine(page, ask);
    // What the copy puts on the clipboard, as the page's copy event carries it.
    await page.evaluate(() => {
      document.addEventListener('copy', (event) => {
        window.copied = event.clipboardData.getData('text/plain');
      });
    });
    const row = await page.locator('.xterm-rows > div').first().boundingBox();
    await page.mouse.move(row.x + 2, row.y + row.height / 2);
    await page.mouse.down();
    await page.mouse.move(row.x + 30 * (row.width / 80), row.y + row.height / 2, { steps: 5 });
    await page.mouse.up();
    await page.keyboard.press('Control+C');
    await new Promise((r) => setTimeout(r, 300));
    const copied = await page.evaluate(() => window.copied);
    check(copied?.startsWith('how many'), `Ctrl-C copied "${copied}", not the selection`);
    check(!(await screen(page)).includes(stopped), 'Ctrl-C stopped the program while text was selected');
    await typeLine(page, '1');
    await waitForLine(page, confirm(1));
    await typeLine(page, 'n');
    await waitForLine(page, ended);
    await expectScreen(page, [ask, '1', preparing(1), confirm(1), 'n', 'Have a nice day!', ended]);
  },

  // On a phone's screen the console fits its width, and the lines wrap; a tap gives it
  // the focus, which is what opens a phone's keyboard. What a phone's keyboard then
  // sends is not emulated faithfully enough to test (see the guide).
  async phone(page) {
    await page.waitForFunction(() => document.querySelector('.xterm-rows')?.textContent.includes('how many'));
    const width = await page.evaluate(() => document.querySelector('.xterm-screen').getBoundingClientRect().right);
    check(width <= phone.viewport.width, `the console is ${width} px wide on a screen of ${phone.viewport.width}`);
    await page.evaluate(() => document.activeElement.blur());
    await page.locator('#console').tap();
    const focused = await page.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea'));
    check(focused, 'a tap on the console does not give it the focus');
    const rows = await screen(page);
    const unwrapped = rows.join('').replace(/\s/g, '') === ask.replace(/\s/g, '');
    check(unwrapped && rows.length > 1, `the first question does not wrap: ${rows.join(' | ')}`);
  },

  // Closing a tab in the middle of a pause leaves no Worker running. A second tab runs
  // and is closed; this one, idle at its question, keeps its own.
  async 'close-tab'(page) {
    await waitForLine(page, ask);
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
    check((await workers()) === before + 1, 'the second tab runs no Worker');
    await tab.close();
    const deadline = performance.now() + 2000;
    while (performance.now() < deadline && (await workers()) > before) await new Promise((r) => setTimeout(r, 50));
    check((await workers()) === before, 'a Worker still runs after its tab was closed');
  },

  // Enter typed ahead before the end does not start a run; Enter after it clears the console and does.
  async again(page) {
    await waitForLine(page, ask);
    await typeLine(page, '1');
    await waitForLine(page, confirm(1));
    await typeLine(page, 'n');
    await waitForLine(page, 'Have a nice day!');
    await page.keyboard.type('typed');
    await page.keyboard.press('Enter');
    await page.keyboard.type('ahead');
    await waitForLine(page, ended);
    await new Promise((r) => setTimeout(r, 500));
    await expectScreen(page, [ask, '1', preparing(1), confirm(1), 'n', 'Have a nice day!', 'typed', ended]);
    await page.keyboard.press('Enter');
    await waitForLine(page, ask, 5);
    await expectScreen(page, [ask]);
    await typeLine(page, '1');
    await waitForLine(page, confirm(1));
    await typeLine(page, 'y');
    await waitForLine(page, 'installation complete', 15);
  },

  // A pasted word of 5,000 characters is taken 1,023 at a time, as natively; pasted lines
  // are taken as lines typed one after another.
  async paste(page) {
    await waitForLine(page, ask);
    await paste(page, `${'a'.repeat(5000)}\n`);
    await new Promise((r) => setTimeout(r, 500));
    await paste(page, '1\nn\n');
    await waitForLine(page, ended);
    const rows = await screen(page);
    const tail = [...Array(5).fill(ask), '1', 'n', preparing(1), confirm(1), 'Have a nice day!', ended];
    const shown = rows.slice(-tail.length);
    if (!check(JSON.stringify(shown) === JSON.stringify(tail), 'the run after the paste differs')) {
      console.log(`the screen:\n  | ${rows.join('\n  | ')}`);
    }
    check(/^a+$/.test(rows[rows.length - tail.length - 1] ?? ''), 'the pasted word is not echoed above the questions');
  },
};

if (!cases[caseName] || !['file', 'http'].includes(origin)) {
  console.log(`usage: page.mjs {${Object.keys(cases).join(',')}} {file,http} PAGE.html [SCREENSHOT.png]`);
  process.exit(2);
}

const file = resolve(pagePath);
let server = null;
let url = pathToFileURL(file).href;
if (origin === 'http') ({ server, url } = await serve(file));
const allowed = new URL(url).origin;

const browser = await chromium.launch({
  executablePath: chromiumPath(),
  // No background traffic of Chromium's own, which this machine's network refuses.
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run'],
});
try {
  const context = await browser.newContext(caseName === 'phone' ? phone : { viewport: { width: 1000, height: 640 } });
  const page = await context.newPage();
  const errors = [];
  const offOrigin = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  page.on('request', (request) => {
    const u = new URL(request.url());
    const same = u.protocol === 'file:' ? u.href === url : u.origin === allowed;
    if (!same && u.protocol !== 'blob:') offOrigin.push(request.url());
  });
  await page.addInitScript(recordLines);
  await page.goto(url);
  const focused = await page.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea'));
  check(focused, 'the console does not have the keyboard focus');
  await cases[caseName](page);
  check(
    (await page.locator('.xterm-accessibility-tree').count()) === 1,
    'the console has no screen-reader tree',
  );
  check(errors.length === 0, `errors in the page: ${errors.join('; ')}`);
  check(offOrigin.length === 0, `requests off the page's origin: ${offOrigin.join(' ')}`);
} finally {
  await browser.close();
  server?.close();
}
console.log(failures ? `${caseName} from ${origin}: ${failures} failed` : `${caseName} from ${origin}: passed`);
process.exit(failures ? 1 : 0);
