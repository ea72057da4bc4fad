// Usage: node screen_reader.mjs ENGINE RUN PAGE.html [ORCA.log]
// The page as a screen reader's user meets it: Orca (Debian's orca) and a real,
// headful browser (chromium, firefox or webkit: headless ones give screen readers
// nothing) on a desktop of the test's own (desktop.mjs: an X server, a D-Bus
// session and an accessibility bus), opened as every page case opens it
// (browsers.mjs) and given the checks every case gets (run_case.mjs); a whole run
// (RUN: install, three viruses, or refusal, eleven invalid answers) typed as X key
// events (xdotool), each answer once Orca has fallen quiet, and what Orca would
// have spoken (its debug log) held to the lines the page drew. Each line is heard
// as often as it is drawn, a run of the same line too, in order, as it comes
// (within 3 s: a bound for order, which no load reaches; the lags are printed,
// and measured against their goal by bench/screen_reader_bench.mjs), the first
// question before any key is pressed, and each typed key once, as Orca's own echo.
// Then the finished run is read line by line in browse mode: the console's rows
// that hold text, each once, top to bottom, nothing else in the console, and the
// program's lines nowhere else. WebKitGTK sends Orca an event for each entry of the
// page's live region, but Orca's script for WebKitGTK speaks none of them, so there
// the accessibility tree is held instead: each line in the console's text as it
// comes. In every engine the console's rows, as the tree ends with them, are the
// screen's that hold text, with no blank one, each a row high and below the one
// before, and none clickable or a tree level. ORCA.log, if given, keeps Orca's log.
//
// Orca runs with settings of its own (what a person gets, less braille and sound)
// in the desktop's home and no speech server: speech goes nowhere, and the log
// says what it was. Orca runs one at a time for each user: another Orca running
// fails this.
//
// Reading ORCA.log: `SPEECH OUTPUT` is what Orca would say (a key's echo ends in a
// space), `EVENT MANAGER: object:...` an event as it arrives, `Dequeued` as Orca
// handles it, `LIVE REGIONS:` its queue of live announcements; times are UTC. Orca
// logging is slower than Orca in use, and part of every lag is not the page's:
// Orca's live-region queue runs on a 100 ms timer, and a line written just after a
// key waits behind that key's events.
//
// listen(engine, run, page, options) is a whole session, for the benchmark too.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { ENDED } from '../../src/web/texts.mjs';
import { checker, engines, onScreen, openPage, program } from './browsers.mjs';
import { child, poll, startDesktop } from './desktop.mjs';
import { ASK, COMPLETE, INSTALLING, REFUSAL, REFUSED_AT, SUCCESS, confirm, preparing } from './dialogue.mjs';
import { checkAfterCase } from './run_case.mjs';

const here = dirname(fileURLToPath(import.meta.url));
// Debian's, which has python3-pyatspi and the gi that Orca runs on.
const python = process.env.PYTHON ?? '/usr/bin/python3';
const atspiRows = join(here, 'atspi_rows.py');
// The runs: the answers, each typed once the line before it is drawn (the COUNTth
// of its kind), and every line the page draws that is not an echo of what was
// typed. In each a line comes again and again, and is to be heard as often.
export const runs = {
  install: {
    answers: [{ after: ASK, type: '3' }, { after: confirm(3), type: 'yes' }],
    lines: [ASK, preparing(3), confirm(3), INSTALLING, ...Array(3).fill(COMPLETE), SUCCESS, ENDED],
  },
  refusal: {
    answers: Array.from({ length: REFUSED_AT }, (_, i) => ({ after: ASK, count: i + 1, type: '0' })),
    lines: [...Array(REFUSED_AT).fill(ASK), REFUSAL, ENDED],
  },
};
// How soon a line is heard, so that it is heard as it comes and not at the end: far
// beyond any lag seen under load (0.6 s), as the lag is not what is held here.
const SOON_MS = 3000;
// A person types once the screen reader has said what it had to, so a key waits
// until Orca's log (which grows with each event it takes) has been still this
// long; and so does the end of the run, for speech that may still come.
const QUIET_MS = 500;
// The browser's window, as a person's on a small screen.
const viewport = { width: 1100, height: 800 };

// xdotool, on the desktop's X server.
const xdotool = (desktop, ...args) => execFileSync('xdotool', args, { env: desktop.env, encoding: 'utf8' }).trim();

// Orca's settings, in the desktop's home: what a person gets, less
// braille and sound.
function orcaSettings(desktop) {
  const settings = join(desktop.env.HOME, 'orca');
  mkdirSync(settings);
  const general = { enableBraille: false, enableBrailleMonitor: false, enableSound: false };
  writeFileSync(join(settings, 'user-settings.conf'), JSON.stringify({
    general,
    profiles: { default: { profile: ['Default', 'default'] } },
    pronunciations: {},
    keybindings: {},
  }, null, 2));
  return settings;
}

// Orca, once it listens for the events a page's text sends, by the registry's list.
async function startOrca(desktop) {
  try {
    const others = execFileSync('pgrep', ['-u', String(process.getuid()), '-x', 'orca'], { encoding: 'utf8' }).trim();
    throw new Error(`another Orca runs for this user (${others.split('\n').join(', ')}), and Orca runs one at a time`);
  } catch (error) {
    if (error.status !== 1) throw error;
  }
  const log = join(desktop.env.HOME, 'orca.log');
  // No speech server: speech-dispatcher is never started, and what would have
  // been spoken is in the log all the same.
  const orca = child(python, [join(here, 'run_orca.py'), log, '--user-prefs', orcaSettings(desktop)], {
    env: { ...desktop.env, ORCA: program('ORCA', 'orca', 'orca'), SPEECHD_CMD: '/bin/false' },
  });
  try {
    await poll(() => {
      if (orca.exitCode !== null) throw new Error(`Orca exited (${orca.exitCode}): ${orca.output}`);
      try {
        return execFileSync('dbus-send', ['--print-reply', `--bus=${desktop.a11yBus}`, '--dest=org.a11y.atspi.Registry',
          '/org/a11y/atspi/registry', 'org.a11y.atspi.Registry.GetRegisteredEvents'],
        { env: desktop.env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).includes('Object:TextChanged:Insert');
      } catch {
        return false;
      }
    }, 30, 'Orca listening');
  } catch (error) {
    await orca.stop();
    throw error;
  }
  orca.log = log;
  // Until its log has been still for QUIET_MS.
  orca.quiet = async () => {
    let size = -1;
    let since = 0;
    await poll(() => {
      const now = statSync(log).size;
      if (now !== size) [size, since] = [now, performance.now()];
      return performance.now() - since >= QUIET_MS;
    }, 30, 'Orca falling quiet');
  };
  return orca;
}

// The lines as the page's recorder (browsers.mjs) saw each first drawn, the start of
// the page's load and its load event, by the wall clock (Orca's and this script's):
// the page's clock set to it as the two are read together.
const pageState = () => {
  const wall = (at) => at + Date.now() - performance.now();
  return {
    drawn: window.linesShown.map(({ line, at }) => ({ line, at: wall(at) })),
    startedAt: wall(0),
    loadedAt: wall(performance.getEntriesByType('navigation')[0]?.loadEventStart ?? NaN),
    screen: [...document.querySelectorAll('.xterm-rows > div')].map((row) => row.textContent.replace(/\u00a0/g, ' ').trimEnd()),
    // The page's last line above the console, which reading by line meets before it.
    above: document.getElementById('console').previousElementSibling.innerText.trim().split('\n').pop(),
  };
};

// No key is typed before the console has them: elsewhere they could be a search.
const consoleHasKeys = () => document.hasFocus() && document.activeElement?.classList.contains('xterm-helper-textarea');

// The debug log's speech: [{text, at}], at by the wall clock in ms, and where Orca
// stopped speaking (a key, a window's focus) as {interrupt: true, at}. An entry is a
// line "HH:MM:SS.ffffff - TEXT", its own lines after the first indented by 18
// spaces; speech is "SPEECH OUTPUT: 'WORDS'", then the voice ("{'established':
// False}", after a space for a key's echo, whose WORDS are its name and a space).
function speechIn(log, day, { interrupts = false } = {}) {
  const entries = [];
  for (const line of log.split('\n')) {
    const m = line.match(/^(\d\d):(\d\d):(\d\d\.\d+) - (.*)$/);
    if (m) entries.push({ at: day + ((Number(m[1]) * 60 + Number(m[2])) * 60 + Number(m[3])) * 1000, text: m[4] });
    else if (entries.length && line.startsWith(' '.repeat(18))) entries.at(-1).text += `\n${line.slice(18)}`;
  }
  return entries.flatMap(({ at, text }) => {
    if (interrupts && text === 'DEFAULT: Interrupting presentation') return [{ at, interrupt: true }];
    const speech = text.match(/^SPEECH OUTPUT: '([\s\S]*)'( voice=\S+)? ?(\{[\s\S]*\})?$/);
    return speech ? [{ at, text: oneSpaced(speech[1]) }] : [];
  });
}

// A voice at espeak-ng's own rate, which speech-dispatcher gives it at Orca's: how
// long what Orca queued takes to say, roughly, pauses at stops aside.
const WORDS_PER_MINUTE = 175;
const wordsIn = (text) => text.split(' ').filter(Boolean).length;

// The first question, from the start of the page's load: when Orca queued it, and
// when a voice would begin it, having first said what Orca queued before it since
// it last stopped speaking (or since the load began); and those words.
function firstQuestion(events, startedAt, question) {
  const at = events.findIndex(({ at: t, text }) => t >= startedAt && text?.includes(question));
  if (at < 0) return null;
  let from = at;
  while (from > 0 && !events[from - 1].interrupt && events[from - 1].at >= startedAt) from--;
  let free = 0; // when the voice is done with what came before
  for (const { at: t, text } of events.slice(from, at)) free = Math.max(free, t) + (wordsIn(text) * 60000) / WORDS_PER_MINUTE;
  const before = events.slice(from, at).map(({ text }) => text);
  return { queuedMs: events[at].at - startedAt, heardMs: Math.max(free, events[at].at) - startedAt, before };
}

// Speech's white space as one space each: the words are matched whole, unlike the
// screen's, whose lines may wrap anywhere (browsers.mjs's squash).
const oneSpaced = (text) => text.replace(/\s+/g, ' ').trim();
const seconds = (ms) => `${(ms / 1000).toFixed(3)} s`;

// Each line heard as often as it is drawn, in order, as it comes; the first with
// no key pressed; what was typed heard as its keys' echo alone. Returns the lags.
function checkSpeech({ check, say, lines, answers }, spoken, drawn, keys) {
  const at0 = drawn[0]?.at ?? 0;
  say('Orca spoke (seconds from the first line drawn):');
  for (const { at, text } of spoken) say(`  ${((at - at0) / 1000).toFixed(3).padStart(8)}  ${text}`);
  const lags = [];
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
    say(`  "${line}" heard ${shown ? `${seconds(at - since)} after ${after}` : 'but never drawn'}`);
    if (shown) {
      lags.push({ line, ms: at - since });
      check(at - since <= SOON_MS, `"${line}" was heard ${seconds(at - since)} after ${after}, not within ${seconds(SOON_MS)}`);
    }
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
  const rest = spoken.map(({ text }) => lines.reduce((left, line) => left.split(line).join(' '), text)).map(oneSpaced);
  for (const key of new Set(keys.map((k) => k.key))) {
    const times = rest.filter((text) => text === key.toLowerCase()).length; // Orca names Return "return"
    const typed = keys.filter((k) => k.key === key).length;
    check(times === typed, `the key "${key}" was heard ${times} times, typed ${typed}`);
  }
  for (const { type } of answers) {
    // A one-key answer alone is that key's echo, counted above.
    const echoed = rest.filter((text) => (type.length > 1 || text !== type) && new RegExp(`(^|\\W)${type}(\\W|$)`).test(text));
    check(echoed.length === 0, `the answer "${type}" was heard again: ${echoed.map((t) => `"${t}"`).join(', ')}`);
  }
  return lags;
}

// The console as the accessibility tree held it: each line in its text as it comes
// (where Orca speaks none of the engine's events for it).
// Timed from the line's drawing, or from the console's first showing in the tree
// where that is later (the engine builds its tree once it is asked for one).
// Returns the lags.
function checkTreeInTime({ check, say, lines }, snapshots, drawn) {
  const treeFrom = snapshots.find((s) => s.text)?.at ?? Infinity;
  const lags = [];
  for (const [index, shown] of drawn.entries()) {
    if (!check(shown, `"${lines[index]}" was never drawn`)) continue;
    const k = lines.slice(0, index + 1).filter((line) => line === shown.line).length;
    const held = snapshots.find((s) => s.text && s.text.join('\n').split(shown.line).length - 1 >= k && s.at >= shown.at - 50);
    if (!check(held, `"${shown.line}" never reached the accessibility tree`)) continue;
    const since = Math.max(shown.at, treeFrom);
    const after = since === shown.at ? 'it was drawn' : 'the console reached the tree';
    say(`  "${shown.line}" in the tree ${seconds(held.at - since)} after ${after}`);
    lags.push({ line: shown.line, ms: held.at - since });
    check(held.at - since <= SOON_MS, `"${shown.line}" reached the accessibility tree ${seconds(held.at - since)} after ${after}, not within ${seconds(SOON_MS)}`);
  }
  return lags;
}

// The rows as the tree ends with them: the screen's rows that hold text, each once
// and no blank one, each a row high and below the one before, as a screen reader
// that reads or points by position needs them; none with an action or a level of
// its own, which Orca would speak with each row ("clickable", "tree level 1").
function checkRows({ check }, last, screen) {
  if (!check(last?.rows, `the accessibility tree has no rows of the console${last?.error ? `: ${last.error}` : ''}`)) return;
  const filled = screen.filter((row) => row.trim());
  check(JSON.stringify(last.rows) === JSON.stringify(filled),
    `the tree's rows are not the screen's that hold text:\n  tree:   | ${last.rows.join('\n          | ')}\n  screen: | ${filled.join('\n          | ')}`);
  const boxes = last.boxes.map((box) => box ?? [NaN, NaN]);
  const flat = boxes.filter(([, height]) => !(height > 0)).length;
  check(flat === 0, `${flat} of the ${boxes.length} rows in the tree are not a row high: ${boxes.map(([, h]) => h).join(', ')} px`);
  const above = boxes.slice(1).filter(([top], i) => !(top >= boxes[i][0] + boxes[i][1] / 2)).length;
  check(above === 0, `${above} of the ${boxes.length} rows in the tree are not below the row before: tops ${boxes.map(([top]) => top).join(', ')}`);
  const said = last.rows.flatMap((row, i) => {
    const clicks = last.actions[i].filter((action) => /^click/i.test(action));
    const level = last.attributes[i].filter((attribute) => attribute.startsWith('level:'));
    return clicks.length || level.length ? [`"${row}": ${[...clicks, ...level].join(', ')}`] : [];
  });
  check(said.length === 0, `rows with a click or a level of their own: ${said.join('; ')}`);
}

// The finished run read line by line, as a person reads a page: Orca's browse mode
// (Orca+A), the page's top (Ctrl+Home), then Down, a line at a time, past the
// console's rows into the footer. What the page keeps to announce has gone by
// then. Returns when it began.
const LINES_AROUND = 8; // the page's above and below the console, and some over
async function readByLine({ check }, ui, desktop, orca) {
  try {
    await poll(() => ui.evaluate(() => !document.getElementById('announced').childElementCount), 20,
      'the announcements gone');
  } catch (error) {
    check(false, error.message); // and read all the same, to hear what stays
  }
  const from = Date.now();
  // As many lines as the console shows text on, and the page's around them: a blank
  // row left in the reading order then leaves the console unread to its end, which
  // checkByLine tells.
  const downs = (await ui.evaluate(() =>
    [...document.querySelectorAll('.xterm-accessibility-tree > div')].filter((row) => row.textContent.trim()).length)) +
    LINES_AROUND;
  for (const key of ['Insert+a', 'ctrl+Home', ...Array(downs).fill('Down')]) {
    xdotool(desktop, 'key', key);
    await orca.quiet();
  }
  return from;
}

// Read line by line, the console's rows that hold text, each once, top to bottom,
// and nothing else in the console: from the page's line above it to its text
// field, no blank row, no empty log, no word of Orca's own on a row ("clickable",
// "tree level 1"); and none of the program's lines heard anywhere else: the
// transcript stands once. A row is heard as its text, to which Orca may add a full
// stop.
function checkByLine({ check, say, lines }, heard, { screen, above }) {
  say('Orca read by line:');
  for (const { text } of heard) say(`  ${text}`);
  const rows = screen.filter((row) => row.trim());
  const rowOf = (text) => rows.find((row) => text === row || text === `${row}.`);
  const asRow = heard.map(({ text }) => rowOf(text)).filter((row) => row !== undefined);
  check(JSON.stringify(asRow) === JSON.stringify(rows),
    `the rows read by line are not the screen's, each once:\n  read:   | ${asRow.join('\n          | ')}\n  screen: | ${rows.join('\n          | ')}`);
  // From the page's line above the console: Firefox's Orca does not always say
  // that it enters the landmark, and what it says of leaving the one above and
  // entering the console's are all it may say besides the rows.
  const landmarks = (text) => /^(leaving banner|main content)\.?$/.test(text);
  const from = heard.findIndex(({ text }) => text === above || text === `${above}.`);
  const to = heard.findIndex(({ text }, i) => i > from && / entry\.?$/.test(text));
  if (check(from >= 0 && to > from, `the console was not read from the line above it ("${above}") to its text field`)) {
    const noise = heard.slice(from + 1, to).filter(({ text }) => rowOf(text) === undefined && !landmarks(text));
    check(noise.length === 0, `read in the console besides its rows: ${noise.map(({ text }) => `"${text}"`).join(', ')}`);
  }
  const elsewhere = heard.filter(({ text }) => rowOf(text) === undefined && lines.some((line) => text.includes(line)));
  check(elsewhere.length === 0, `the program's lines read outside the console's rows: ${elsewhere.map(({ text }) => `"${text}"`).join(', ')}`);
}

// The run typed as a person types it, each answer once the line before it is drawn
// and Orca has fallen quiet, until the page's last line. Returns the keys typed,
// [{key, at}]; a line that does not come fails a check and ends the typing.
async function typeRun({ check, answers }, ui, desktop, orca) {
  const keys = [];
  const drawnTimes = (line, count = 1) => onScreen.drawn(`the line "${line}" drawn${count > 1 ? ` ${count} times` : ''}`,
    (shown) => shown.filter((d) => d.line === line).length >= count);
  for (const { after, count, type } of answers) {
    if (!(await ui.waitFor(drawnTimes(after, count)))) return keys;
    await orca.quiet();
    if (!check(await ui.evaluate(consoleHasKeys), 'the console does not have the keys')) return keys;
    for (const key of [...type, 'Return']) {
      keys.push({ key, at: Date.now() });
      xdotool(desktop, 'key', key);
      await ui.sleep(80);
    }
  }
  await ui.waitFor(drawnTimes(ENDED), 90);
  return keys;
}

// One session: Orca and ENGINE on a desktop of their own, RUN typed at PAGE, what
// Orca said (in WebKit, what the tree held) held to what was drawn, then the checks
// every page case gets, and all of it stopped. CHECK(ok, what) is told of each
// failed expectation, SAY of what was seen; KEEPLOG, if given, keeps Orca's log;
// with READBACK false the finished run is not read by line. Returns the lags,
// [{line, ms}]: from each line drawn (for the first, from Orca's saying what it
// says of the page as it opens, where that is later) to Orca's speaking it, or in
// WebKit to the tree's holding it; and FIRST, the first question's times from the
// start of the page's load (firstQuestion), or null in WebKit.
export async function listen(engine, runName, page, { check, say = console.log, keepLog = null, readBack = true }) {
  const { answers, lines } = runs[runName];
  const session = { check, say, lines, answers };
  const desktop = await startDesktop({ accessibility: true });
  const snapshots = [];
  let orca = null;
  let watcher = null;
  let ui = null;
  let keys = [];
  let state;
  let browsed = Infinity; // when the reading by line began
  let log;
  try {
    orca = await startOrca(desktop);
    // The tree's text watched as the run goes where it is what is timed, and the
    // whole console read once at the end: the watching costs the browser time that
    // Orca's speech would wait for.
    if (engine === 'webkit') {
      watcher = child(python, [atspiRows], { env: desktop.env, stdio: ['ignore', 'pipe', 'inherit'] });
      createInterface({ input: watcher.stdout }).on('line', (line) => snapshots.push(JSON.parse(line)));
    }
    ui = await openPage(engine, page, { desktop, viewport, check });
    try {
      keys = await typeRun(session, ui, desktop, orca);
    } catch (error) {
      check(false, error.message); // and what came until then is held to what should have
    }
    await orca.quiet();
    state = await ui.evaluate(pageState);
    if (engine !== 'webkit' && readBack) browsed = await readByLine(session, ui, desktop, orca);
    // Before the browser closes, which empties the tree.
    await watcher?.stop();
    try {
      const said = execFileSync(python, [atspiRows, '--once'], { env: desktop.env, encoding: 'utf8', timeout: 30000 });
      snapshots.push(...said.trim().split('\n').map((line) => JSON.parse(line)));
    } catch (error) {
      check(false, `the accessibility tree could not be read: ${error.message}`);
    }
    await checkAfterCase(ui);
  } finally {
    await watcher?.stop();
    await ui?.close();
    if (orca) {
      await orca.stop();
      log = readFileSync(orca.log, 'utf8');
      if (keepLog) copyFileSync(orca.log, keepLog);
    }
    await desktop.stop();
  }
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
  const spoken = speech.filter(({ at }) => at >= (state.drawn[0]?.at ?? 0) - 1000 && at < browsed);
  const from0 = (at) => ((at - state.drawn[0].at) / 1000).toFixed(3);

  say(`${engine}: the page drew (seconds from the first line):`);
  for (const { line, at } of state.drawn) say(`  ${from0(at).padStart(8)}  ${line}`);
  say(`  the page's load event at ${from0(state.loadedAt)}`);
  say(`  keys: ${keys.map((k) => `${k.key} at ${from0(k.at)}`).join(', ')}`);
  let lags;
  let first = null;
  if (engine === 'webkit') {
    say(`Orca spoke (not checked: Orca's script for WebKitGTK speaks no live region):`);
    for (const { at, text } of spoken) say(`  ${from0(at).padStart(8)}  ${text}`);
    lags = checkTreeInTime(session, snapshots, drawn);
  } else {
    lags = checkSpeech(session, spoken, drawn, keys);
    first = firstQuestion(speechIn(log, day, { interrupts: true }), state.startedAt, lines[0]);
    if (first) {
      say(`  the first question queued ${seconds(first.queuedMs)} after the load began, begun by a voice at ` +
        `${WORDS_PER_MINUTE} words a minute ${seconds(first.heardMs)} after, behind ${first.before.map((t) => `"${t}"`).join(' ')}`);
    }
    if (readBack) checkByLine(session, speech.filter(({ at }) => at >= browsed), state);
  }
  checkRows(session, snapshots.filter((s) => s.rows).at(-1) ?? snapshots.at(-1), state.screen);
  return { lags, first };
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  const [engine, runName, page, keepLog] = process.argv.slice(2);
  if (!engines.includes(engine) || !runs[runName] || !page) {
    console.log(`usage: screen_reader.mjs {${engines.join(',')}} {${Object.keys(runs).join(',')}} PAGE.html [ORCA.log]`);
    process.exit(2);
  }
  const { check, failures } = checker();
  const started = performance.now();
  await listen(engine, runName, resolve(page), { check, keepLog });
  const name = `screen reader, ${runName}, in ${engine}`;
  const took = seconds(performance.now() - started);
  console.log(failures() ? `${name}: ${failures()} failed (${took})` : `${name}: passed (${took})`);
  process.exit(failures() ? 1 : 0);
}
