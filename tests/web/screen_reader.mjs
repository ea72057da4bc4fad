// Usage: node screen_reader.mjs ENGINE RUN PAGE.html [ORCA.log]
// The page as a screen reader's user meets it: Orca (Debian's orca) and a real,
// headful browser (chromium, firefox or webkit: headless ones give screen readers
// nothing) in an X server, a D-Bus session and an accessibility bus of this
// script's own; a whole run (RUN: install, ten viruses, or refusal, eleven invalid
// answers) typed as X key events (xdotool), each answer once Orca has fallen
// quiet, and what Orca would have spoken (its debug log) held to the lines the
// page drew. Each line is heard as often as it is drawn, a run of the same line
// too, in order, as it comes (within 3 s: a bound for order, which no load
// reaches; the lags are printed), the first question before any key is pressed,
// and each typed key once, as Orca's own echo. Then the finished run is read line
// by line in browse mode: the console's rows, each once, top to bottom, and the
// program's lines nowhere else. WebKitGTK sends a screen reader no event for a
// live region's change, so there the accessibility tree is held instead: each
// line in the console's text as it comes. In every engine the console's rows, as
// the tree ends with them, are the screen's, each a row high and below the one
// before. ORCA.log, if given, keeps Orca's log.
//
// Orca runs with a home and settings of its own (what a person gets, less braille
// and sound) and no speech server: speech goes nowhere, and the log says what it
// was. Orca runs one at a time for each user: another Orca running fails this.
//
// Reading ORCA.log: `SPEECH OUTPUT` is what Orca would say (a key's echo ends in a
// space), `EVENT MANAGER: object:...` an event as it arrives, `Dequeued` as Orca
// handles it, `LIVE REGIONS:` its queue of live announcements; times are UTC. Orca
// logging is slower than Orca in use, and part of every lag is not the page's:
// Orca's live-region queue runs on a 100 ms timer, and a line written just after a
// key waits behind that key's events.
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { ENDED } from '../../src/web/texts.mjs';
import { checker, freePort, program, recordPage, startXvfb, withRecorder } from './browsers.mjs';

const here = dirname(fileURLToPath(import.meta.url));
// Debian's, which has python3-pyatspi and the gi that Orca runs on.
const python = process.env.PYTHON ?? '/usr/bin/python3';
const ask = 'how many viruses do you want? (answer using digits)';
const confirm = (n) => `Are you sure you want to install ${n} virus(es)? (yes or no)`;
// The runs: the answers, each typed once the line before it is drawn (the COUNTth
// of its kind), and every line the page draws that is not an echo of what was
// typed. In each a line comes again and again, and is to be heard as often.
const runs = {
  install: {
    answers: [{ after: ask, type: '10' }, { after: confirm(10), type: 'yes' }],
    lines: [ask, 'preparing to install 10 virus(es)...', confirm(10), 'installing first virus...',
      ...Array(10).fill('installation complete'), 'Success!', ENDED],
  },
  refusal: {
    answers: Array.from({ length: 11 }, (_, i) => ({ after: ask, count: i + 1, type: '0' })),
    lines: [...Array(11).fill(ask), 'only 10 invalid inputs are allowed', ENDED],
  },
};
// How soon a line is heard, so that it is heard as it comes and not at the end: far
// beyond any lag seen under load (0.6 s), as the lag is not what is held here.
const SOON_MS = 3000;
// A person types once the screen reader has said what it had to, so a key waits
// until Orca's log (which grows with each event it takes) has been still this
// long; and so does the end of the run, for speech that may still come.
const QUIET_MS = 500;

const [engine, runName, page, keepLog] = process.argv.slice(2);
if (!['chromium', 'firefox', 'webkit'].includes(engine) || !runs[runName] || !page) {
  console.log(`usage: screen_reader.mjs {chromium,firefox,webkit} {${Object.keys(runs).join(',')}} PAGE.html [ORCA.log]`);
  process.exit(2);
}
const { answers: session, lines } = runs[runName];

const { check, failures } = checker();

// Everything started here is stopped, and the folder removed, however this ends.
const work = mkdtempSync(join(tmpdir(), 'screen-reader-'));
const children = [];
function cleanUp() {
  for (const child of children.reverse()) if (child.exitCode === null && child.signalCode === null) child.kill();
  rmSync(work, { recursive: true, force: true, maxRetries: 10 });
}
process.on('exit', cleanUp);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => process.exit(1));

function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  child.output = '';
  child.stdout?.on('data', (chunk) => (child.output += chunk));
  child.stderr?.on('data', (chunk) => (child.output += chunk));
  child.exited = new Promise((done) => child.on('exit', done));
  child.on('error', (error) => (child.output += String(error)));
  children.push(child);
  return child;
}
// SIGTERM, then SIGKILL if it has not ended within 5 s.
async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill();
  const killing = setTimeout(() => child.kill('SIGKILL'), 5000);
  await child.exited;
  clearTimeout(killing);
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
async function poll(done, seconds, what) {
  const deadline = performance.now() + seconds * 1000;
  for (;;) {
    const answer = await done();
    if (answer) return answer;
    if (performance.now() > deadline) throw new Error(`${what}: not within ${seconds} s`);
    await sleep(50);
  }
}

// One home for all of it, so that nothing reads or writes the user's.
const home = join(work, 'home');
const env = {
  PATH: process.env.PATH,
  LANG: 'C.UTF-8',
  TZ: 'UTC', // Orca's log gives the local time of day
  HOME: home,
  XDG_CONFIG_HOME: join(home, 'config'),
  XDG_DATA_HOME: join(home, 'data'),
  XDG_CACHE_HOME: join(home, 'cache'),
  XDG_RUNTIME_DIR: join(work, 'run'),
};
for (const folder of [env.XDG_CONFIG_HOME, env.XDG_DATA_HOME, env.XDG_CACHE_HOME]) mkdirSync(folder, { recursive: true });
mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });

// A D-Bus session of its own, and the accessibility bus on it, which Orca turns on.
// The session starts no services: what the browsers would have it start (the
// desktop's portals, dconf) they do without, and nothing is left running.
const sessionBus = (address) => `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>${address}</listen>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
`;
async function startBuses() {
  writeFileSync(join(work, 'session.conf'), sessionBus(`unix:path=${join(work, 'bus')}`));
  const bus = start('dbus-daemon', [`--config-file=${join(work, 'session.conf')}`, '--nofork', '--print-address=1'], { env });
  env.DBUS_SESSION_BUS_ADDRESS = await poll(() => bus.output.split('\n').find((line) => line.startsWith('unix:')), 10,
    `the D-Bus session (${bus.output})`);
  const launcher = start('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately'], { env });
  await poll(() => {
    try {
      return execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
        'org.a11y.Bus.GetAddress'], { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).includes('unix:');
    } catch {
      return false;
    }
  }, 10, `the accessibility bus (${launcher.output})`);
}

// Orca's settings, in a folder of its own: what a person gets, less braille and sound.
function orcaSettings() {
  const folder = join(work, 'orca');
  mkdirSync(folder);
  const general = { enableBraille: false, enableBrailleMonitor: false, enableSound: false };
  writeFileSync(join(folder, 'user-settings.conf'), JSON.stringify({
    general,
    profiles: { default: { profile: ['Default', 'default'] } },
    pronunciations: {},
    keybindings: {},
  }, null, 2));
  return folder;
}

// Orca, once it listens for the events a page's text sends, by the registry's list.
async function startOrca() {
  try {
    const others = execFileSync('pgrep', ['-u', String(process.getuid()), '-x', 'orca'], { encoding: 'utf8' }).trim();
    throw new Error(`another Orca runs for this user (${others.split('\n').join(', ')}), and Orca runs one at a time`);
  } catch (error) {
    if (error.status !== 1) throw error;
  }
  const log = join(work, 'orca.log');
  // No speech server: speech-dispatcher is never started, and what would have
  // been spoken is in the log all the same.
  const orca = start(python, [join(here, 'run_orca.py'), log, '--user-prefs', orcaSettings()], {
    env: { ...env, ORCA: program('ORCA', 'orca', 'orca'), SPEECHD_CMD: '/bin/false' },
  });
  await poll(() => {
    if (orca.exitCode !== null) throw new Error(`Orca exited (${orca.exitCode}): ${orca.output}`);
    try {
      return execFileSync('dbus-send', ['--print-reply', `--bus=${a11yAddress()}`, '--dest=org.a11y.atspi.Registry',
        '/org/a11y/atspi/registry', 'org.a11y.atspi.Registry.GetRegisteredEvents'],
      { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).includes('Object:TextChanged:Insert');
    } catch {
      return false;
    }
  }, 30, 'Orca listening');
  orca.log = log;
  return orca;
}
function a11yAddress() {
  const reply = execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
    'org.a11y.Bus.GetAddress'], { env, encoding: 'utf8' });
  return reply.match(/"(.*)"/)[1];
}

// The lines as the page's recorder (browsers.mjs) saw each first drawn, and the page's
// load event, by the wall clock (Orca's and this script's): the page's clock set to
// it as the two are read together.
const pageState = () => {
  const wall = (at) => at + Date.now() - performance.now();
  return {
    drawn: window.linesShown.map(({ line, at }) => ({ line, at: wall(at) })),
    loadedAt: wall(performance.getEntriesByType('navigation')[0]?.loadEventStart ?? NaN),
    screen: [...document.querySelectorAll('.xterm-rows > div')].map((row) => row.textContent.replace(/\u00a0/g, ' ').trimEnd()),
  };
};

const chromiumArgs = [
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--proxy-server=http://127.0.0.1:9', // the rest of its own traffic goes nowhere
  '--force-renderer-accessibility',
  '--window-position=0,0',
  '--window-size=1100,800',
];

// The browser, headful on the X server, at a blank page: {open(file), evaluate(fn), close()}.
async function openBrowser() {
  const browserEnv = { ...env, GNOME_ACCESSIBILITY: '1' }; // accessibility on, as in a desktop that has a screen reader
  if (engine === 'chromium') {
    const { chromium } = await import('playwright-core');
    const browser = await chromium.launch({ executablePath: program('CHROMIUM', 'chromium', 'chromium'), headless: false,
      args: chromiumArgs, env: browserEnv });
    const context = await browser.newContext({ viewport: null });
    const tab = await context.newPage();
    await tab.addInitScript(recordPage);
    return { open: (file) => tab.goto(pathToFileURL(file).href), evaluate: (fn) => tab.evaluate(fn), close: () => browser.close() };
  }
  if (engine === 'firefox') {
    const puppeteer = (await import('puppeteer-core')).default;
    const browser = await puppeteer.launch({ browser: 'firefox', executablePath: program('FIREFOX', 'firefox-esr', 'firefox-esr'),
      headless: false, args: ['--width=1100', '--height=800'], env: { ...browserEnv, MOZ_REMOTE_SETTINGS_DEVTOOLS: '1' } });
    const [tab] = await browser.pages();
    await tab.evaluateOnNewDocument(recordPage);
    return { open: (file) => tab.goto(pathToFileURL(file).href), evaluate: (fn) => tab.evaluate(fn), close: () => browser.close() };
  }
  const { Builder } = await import('selenium-webdriver');
  const port = await freePort();
  const driverProcess = start(program('WEBKIT_WEBDRIVER', 'WebKitWebDriver', 'webkit2gtk-driver'), [`--port=${port}`], {
    env: { ...browserEnv, WEBKIT_DISABLE_DMABUF_RENDERER: '1' },
  });
  const miniBrowser = process.env.MINIBROWSER ??
    execFileSync('sh', ['-c', 'ls /usr/lib/*/webkit2gtk-4.1/MiniBrowser | head -n 1'], { encoding: 'utf8' }).trim();
  const driver = await poll(async () => {
    try {
      return await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] },
      }).build();
    } catch (error) {
      if (!/ECONNREFUSED/.test(`${error.message} ${error.cause?.code ?? ''}`)) throw error;
      return null;
    }
  }, 20, `a WebKit session (${driverProcess.output})`);
  await driver.manage().window().setRect({ x: 0, y: 0, width: 1100, height: 800 });
  return {
    // WebKitWebDriver has no script to run before the page's: the recorder goes in
    // at the start of the page's head.
    open: (file) => {
      const copy = join(work, 'page.html');
      writeFileSync(copy, withRecorder(readFileSync(file, 'utf8')));
      return driver.get(pathToFileURL(copy).href);
    },
    evaluate: (fn) => driver.executeScript(`return (${fn})()`),
    close: async () => {
      await driver.quit().catch(() => {});
      await stop(driverProcess);
    },
  };
}

// xdotool, with the X server of this script's own.
function xdotool(...args) {
  return execFileSync(program('XDOTOOL', 'xdotool', 'xdotool'), args, { env, encoding: 'utf8' }).trim();
}
// The browser's window gets the X server's focus (there is no window manager to
// give it), and a click in its blank page the keys, before the page opens: the page
// then loads in front, in a window that has the keys, as when a person opens it.
// Without, Firefox keeps them in its address bar after its driver navigates, the
// page cannot take them, and Orca reads the whole page out as it loads.
const windowClass = { chromium: 'Chromium', firefox: 'firefox', webkit: 'MiniBrowser' }[engine];
async function focusWindow() {
  const window = await poll(() => {
    try {
      return xdotool('search', '--onlyvisible', '--class', windowClass).split('\n')[0];
    } catch {
      return null;
    }
  }, 20, 'the browser\'s window');
  xdotool('windowfocus', '--sync', window);
  xdotool('mousemove', '--sync', '550', '400', 'click', '1');
}
// No key is typed before the console has them: elsewhere they could be a search.
const consoleHasKeys = () => document.hasFocus() && document.activeElement?.classList.contains('xterm-helper-textarea');

// The debug log's speech: [{text, at}], at by the wall clock in ms. An entry is a
// line "HH:MM:SS.ffffff - TEXT", its own lines after the first indented by 18
// spaces; speech is "SPEECH OUTPUT: 'WORDS'", then the voice ("{'established':
// False}", after a space for a key's echo, whose WORDS are its name and a space).
function speechIn(log, day) {
  const entries = [];
  for (const line of log.split('\n')) {
    const m = line.match(/^(\d\d):(\d\d):(\d\d\.\d+) - (.*)$/);
    if (m) entries.push({ at: day + ((Number(m[1]) * 60 + Number(m[2])) * 60 + Number(m[3])) * 1000, text: m[4] });
    else if (entries.length && line.startsWith(' '.repeat(18))) entries.at(-1).text += `\n${line.slice(18)}`;
  }
  return entries.flatMap(({ at, text }) => {
    const speech = text.match(/^SPEECH OUTPUT: '([\s\S]*)'( voice=\S+)? ?(\{[\s\S]*\})?$/);
    return speech ? [{ at, text: squash(speech[1]) }] : [];
  });
}

const squash = (text) => text.replace(/\s+/g, ' ').trim();
const seconds = (ms) => `${(ms / 1000).toFixed(3)} s`;

// Each line heard as often as it is drawn, in order, as it comes; the first with
// no key pressed; what was typed heard as its keys' echo alone.
function checkSpeech(spoken, drawn, keys) {
  const at0 = drawn[0]?.at ?? 0;
  console.log('Orca spoke (seconds from the first line drawn):');
  for (const { at, text } of spoken) console.log(`  ${((at - at0) / 1000).toFixed(3).padStart(8)}  ${text}`);
  // Where each line was heard: the first place at or after the last line's.
  let from = { utterance: 0, offset: 0 };
  for (const [index, line] of lines.entries()) {
    const shown = drawn[index];
    let heard = null;
    for (let u = from.utterance; u < spoken.length && !heard; u++) {
      const i = spoken[u].text.indexOf(line, u === from.utterance ? from.offset : 0);
      if (i >= 0) heard = { utterance: u, offset: i + line.length };
    }
    if (!check(heard, `"${line}" was not heard${from.utterance ? ' after the line before it' : ''}`)) continue;
    const at = spoken[heard.utterance].at;
    // What Orca says of the page as it opens (its frame, the focus) comes first;
    // the question cannot be heard before that.
    const since = Math.max(shown?.at ?? Infinity, ...(index === 0 ? spoken.slice(0, heard.utterance).map((u) => u.at) : []));
    from = heard;
    const after = since === shown?.at ? 'it was drawn' : 'Orca had said what it says of the page as it opens';
    console.log(`  "${line}" heard ${shown ? `${seconds(at - since)} after ${after}` : 'but never drawn'}`);
    if (shown) check(at - since <= SOON_MS, `"${line}" was heard ${seconds(at - since)} after ${after}, not within ${seconds(SOON_MS)}`);
    if (index === 0) check(keys.length === 0 || at < keys[0].at, `the question was first heard after the first key`);
  }
  // Each line as often as it is drawn, and no more.
  for (const line of new Set(lines)) {
    const times = spoken.reduce((n, { text }) => n + text.split(line).length - 1, 0);
    const expected = lines.filter((l) => l === line).length;
    check(times === expected, `"${line}" was heard ${times} times, not ${expected}`);
  }
  // A key's echo is Orca's, once: a typed character is heard once for each time it
  // was typed, and what was typed is heard nowhere else.
  const rest = spoken.map(({ text }) => lines.reduce((left, line) => left.split(line).join(' '), text)).map(squash);
  for (const key of new Set(keys.map((k) => k.key))) {
    const times = rest.filter((text) => text === key.toLowerCase()).length; // Orca names Return "return"
    const typed = keys.filter((k) => k.key === key).length;
    check(times === typed, `the key "${key}" was heard ${times} times, typed ${typed}`);
  }
  for (const { type } of session) {
    // A one-key answer alone is that key's echo, counted above.
    const echoed = rest.filter((text) => (type.length > 1 || text !== type) && new RegExp(`(^|\\W)${type}(\\W|$)`).test(text));
    check(echoed.length === 0, `the answer "${type}" was heard again: ${echoed.map((t) => `"${t}"`).join(', ')}`);
  }
}

// The console as the accessibility tree held it: each line in its text as it comes
// (where the engine sends no events for a screen reader to speak).
// Timed from the line's drawing, or from the console's first showing in the tree
// where that is later (the engine builds its tree once it is asked for one).
function checkTreeInTime(snapshots, drawn) {
  const treeFrom = snapshots.find((s) => s.text)?.at ?? Infinity;
  for (const [index, shown] of drawn.entries()) {
    if (!check(shown, `"${lines[index]}" was never drawn`)) continue;
    const k = lines.slice(0, index + 1).filter((line) => line === shown.line).length;
    const held = snapshots.find((s) => s.text && s.text.join('\n').split(shown.line).length - 1 >= k && s.at >= shown.at - 50);
    if (!check(held, `"${shown.line}" never reached the accessibility tree`)) continue;
    const since = Math.max(shown.at, treeFrom);
    const after = since === shown.at ? 'it was drawn' : 'the console reached the tree';
    console.log(`  "${shown.line}" in the tree ${seconds(held.at - since)} after ${after}`);
    check(held.at - since <= SOON_MS, `"${shown.line}" reached the accessibility tree ${seconds(held.at - since)} after ${after}, not within ${seconds(SOON_MS)}`);
  }
}

// The rows as the tree ends with them: the screen's, each a row high, one below
// the other, as a screen reader that reads or points by position needs them.
function checkRows(last, screen) {
  if (!check(last?.rows, `the accessibility tree has no rows of the console${last?.error ? `: ${last.error}` : ''}`)) return;
  const trim = (rows) => {
    const copy = [...rows];
    while (copy.length && copy.at(-1) === '') copy.pop();
    return copy;
  };
  check(JSON.stringify(trim(last.rows)) === JSON.stringify(trim(screen)),
    `the tree's rows are not the screen's:\n  tree:   | ${trim(last.rows).join('\n          | ')}\n  screen: | ${trim(screen).join('\n          | ')}`);
  const boxes = last.boxes.map((box) => box ?? [NaN, NaN]);
  const flat = boxes.filter(([, height]) => !(height > 0)).length;
  check(flat === 0, `${flat} of the ${boxes.length} rows in the tree are not a row high: ${boxes.map(([, h]) => h).join(', ')} px`);
  const above = boxes.slice(1).filter(([top], i) => !(top >= boxes[i][0] + boxes[i][1] / 2)).length;
  check(above === 0, `${above} of the ${boxes.length} rows in the tree are not below the row before: tops ${boxes.map(([top]) => top).join(', ')}`);
}

// The finished run read line by line, as a person reads a page: Orca's browse mode
// (Orca+A), the page's top (Ctrl+Home), then Down, a line at a time, past the
// console's rows into the footer. What the page keeps to announce has gone by
// then. Returns when it began.
const LINES_AROUND = 8; // the page's above and below the console, and some over
async function readByLine() {
  try {
    await poll(() => browser.evaluate(() => !document.getElementById('announced').childElementCount), 20,
      'the announcements gone');
  } catch (error) {
    check(false, error.message); // and read all the same, to hear what stays
  }
  const from = Date.now();
  const downs = (await browser.evaluate(() => document.querySelectorAll('.xterm-accessibility-tree > div').length)) +
    LINES_AROUND;
  for (const key of ['Insert+a', 'ctrl+Home', ...Array(downs).fill('Down')]) {
    xdotool('key', key);
    await orcaQuiet();
  }
  return from;
}

// Read line by line, the console's rows each once, top to bottom, and none of the
// program's lines heard anywhere else: the transcript stands once. A row is heard
// as its text, to which Orca may add a full stop.
function checkByLine(heard, screen) {
  console.log('Orca read by line:');
  for (const { text } of heard) console.log(`  ${text}`);
  const rows = screen.filter((row) => row.trim());
  const rowOf = (text) => rows.find((row) => text === row || text === `${row}.`);
  const asRow = heard.map(({ text }) => rowOf(text)).filter((row) => row !== undefined);
  check(JSON.stringify(asRow) === JSON.stringify(rows),
    `the rows read by line are not the screen's, each once:\n  read:   | ${asRow.join('\n          | ')}\n  screen: | ${rows.join('\n          | ')}`);
  const elsewhere = heard.filter(({ text }) => rowOf(text) === undefined && lines.some((line) => text.includes(line)));
  check(elsewhere.length === 0, `the program's lines read outside the console's rows: ${elsewhere.map(({ text }) => `"${text}"`).join(', ')}`);
}

const started = performance.now();
// The accessibility bus's launcher and Orca come and go as they start.
env.DISPLAY = (await startXvfb({ livesOn: true })).display;
await startBuses();
const orca = await startOrca();
// The tree's text watched as the run goes where it is what is timed, and the whole
// console read once at the end: the watching costs the browser time that Orca's
// speech would wait for.
async function orcaQuiet() {
  let size = -1;
  let since = 0;
  await poll(() => {
    const now = statSync(orca.log).size;
    if (now !== size) [size, since] = [now, performance.now()];
    return performance.now() - since >= QUIET_MS;
  }, 30, 'Orca falling quiet');
}
const helper = join(here, 'atspi_rows.py');
const snapshots = [];
const watcher = engine === 'webkit' ? start(python, [helper], { env, stdio: ['ignore', 'pipe', 'inherit'] }) : null;
if (watcher) createInterface({ input: watcher.stdout }).on('line', (line) => snapshots.push(JSON.parse(line)));

const browser = await openBrowser();
const keys = [];
let state;
try {
  await focusWindow();
  await browser.open(resolve(page));
  const drawnLine = (line, count = 1) => async () => {
    state = await browser.evaluate(pageState);
    return state.drawn.filter((d) => d.line === line).length >= count;
  };
  for (const { after, count, type } of session) {
    await poll(drawnLine(after, count), 20, `the line "${after}"`);
    await orcaQuiet();
    if (!(await browser.evaluate(consoleHasKeys))) throw new Error('the console does not have the keys');
    for (const key of [...type, 'Return']) {
      keys.push({ key, at: Date.now() });
      xdotool('key', key);
      await sleep(80);
    }
  }
  await poll(drawnLine(ENDED), 90, `the line "${ENDED}"`);
} catch (error) {
  check(false, error.message); // and what came until then is held to what should have
}
let browsed = null;
try {
  await orcaQuiet();
  state = await browser.evaluate(pageState);
  if (engine !== 'webkit') browsed = await readByLine();
} finally {
  // Before the browser closes, which empties the tree.
  if (watcher) await stop(watcher);
  try {
    const said = execFileSync(python, [helper, '--once'], { env, encoding: 'utf8', timeout: 30000 }).trim().split('\n');
    snapshots.push(...said.map((line) => JSON.parse(line)));
  } catch (error) {
    check(false, `the accessibility tree could not be read: ${error.message}`);
  }
  await browser.close();
  await stop(orca);
}
const log = readFileSync(orca.log, 'utf8');
if (keepLog) copyFileSync(orca.log, keepLog);
const day = new Date(new Date().toISOString().slice(0, 10)).getTime();
// Each line as the page first drew it, in order, or null: the recorder takes a row
// for a new line where a scroll draws it in a row of its own again.
let next = 0;
const drawn = lines.map((line) => {
  const at = state.drawn.findIndex((d, i) => i >= next && d.line === line);
  if (at >= 0) next = at + 1;
  return state.drawn[at] ?? null;
});
const speech = speechIn(log, day);
const spoken = speech.filter(({ at }) => at >= (state.drawn[0]?.at ?? 0) - 1000 && !(at >= browsed));

console.log(`${engine}: the page drew (seconds from the first line):`);
for (const { line, at } of state.drawn) console.log(`  ${((at - state.drawn[0].at) / 1000).toFixed(3).padStart(8)}  ${line}`);
console.log(`  the page's load event at ${((state.loadedAt - state.drawn[0].at) / 1000).toFixed(3)}`);
console.log(`  keys: ${keys.map((k) => `${k.key} at ${((k.at - state.drawn[0].at) / 1000).toFixed(3)}`).join(', ')}`);
if (engine === 'webkit') {
  console.log(`Orca spoke (not checked: WebKitGTK sends no events for a live region):`);
  for (const { at, text } of spoken) console.log(`  ${((at - state.drawn[0].at) / 1000).toFixed(3).padStart(8)}  ${text}`);
  checkTreeInTime(snapshots, drawn);
} else {
  checkSpeech(spoken, drawn, keys);
  if (check(browsed, 'the page was not read by line')) checkByLine(speech.filter(({ at }) => at >= browsed), state.screen);
}
checkRows(snapshots.filter((s) => s.rows).at(-1) ?? snapshots.at(-1), state.screen);
const name = `screen reader in ${engine}`;
console.log(failures() ? `${name}: ${failures()} failed (${seconds(performance.now() - started)})` : `${name}: passed (${seconds(performance.now() - started)})`);
process.exit(failures() ? 1 : 0);
