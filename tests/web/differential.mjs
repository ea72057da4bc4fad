// Usage: node differential.mjs ENGINE PAGE.html NATIVE [--sessions N] [--seed S | --seeds S,...] [--every-ending]
//        node differential.mjs --print [--sessions N] [--seed S | --seeds S,...] [--every-ending]
// The same sessions of keys typed at the page in ENGINE (chromium, firefox or webkit;
// see browsers.mjs) and at NATIVE, the program built for Linux, in a terminal of tmux
// (80 x 24, LC_ALL=C.UTF-8), and the two screens compared row by row, with the cursor.
// Sessions are made from seeds (sessions.mjs): N from S on (4 from 1 unless told), or
// those listed. Each has wrong and right answers, slips taken back with Backspace,
// Ctrl-U and Ctrl-W, Ctrl-D, letters beyond ASCII, lines longer than a row, answers
// typed during a pause, and ends one of the ways a run can. With --every-ending the
// sessions must between them reach every way a run ends, and the too-many line
// (sessions.mjs's ENDINGS), or it fails at once, saying which none reaches: a change
// to the program or to the limits can leave a seed's session ending otherwise.
// Both sides get each key in the same state: a step's keys are typed once both
// screens show what the program writes before it stops for them (a question, or the
// line a pause follows), and keys go into a pause only while it surely lasts on both.
// Where the program waits for an answer the screens must be the same; at the end, all
// both hold, scrolled off or not, and where the next line would start. A difference
// prints the session's seed and keys and both screens side by side. --print prints
// the sessions without running them.
// With no program at NATIVE (the web preset builds one, in build/web/native/) it
// fails, saying so.
import { execFileSync } from 'node:child_process';
import { accessSync, constants, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { engines, onScreen, openPage, squash } from './browsers.mjs';
import { ENDED, STOPPED } from '../../src/web/texts.mjs';
import { ASK } from './dialogue.mjs';
import { makeSession, showKeys, unreached } from './sessions.mjs';

const COLUMNS = 80;
const ROWS = 24;

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  if (i < 0) return fallback;
  const [, value] = args.splice(i, 2);
  return Number(value);
};
const flag = (name) => args.includes(name) && args.splice(args.indexOf(name), 1).length > 0;
const print = flag('--print');
const everyEnding = flag('--every-ending');
const listed = args.includes('--seeds') && args.splice(args.indexOf('--seeds'), 2)[1];
const sessions = option('--sessions', 4);
const firstSeed = option('--seed', 1);
const seeds = listed ? listed.split(',').map(Number) : Array.from({ length: sessions }, (_, i) => firstSeed + i);

const made = seeds.map(makeSession);
if (print) {
  for (const { seed, plan, steps, reached } of made) {
    console.log(`session ${seed} (${plan}; reaches ${reached.join(', ') || 'no ending'}):\n${showSteps(steps)}`);
  }
}
const missed = everyEnding ? unreached(made) : [];
if (missed.length) {
  console.log(`the sessions of seeds ${seeds.join(',')} between them reach no ${missed.join(', no ')}: ` +
    'choose seeds that do (`differential.mjs --print --sessions 50` says what each reaches)');
  process.exit(1);
}
if (print) process.exit(0);

const [engine, pagePath, nativePath] = args;
if (!engines.includes(engine) || !pagePath || !nativePath) {
  console.log(`usage: differential.mjs {${engines.join(',')}} PAGE.html NATIVE [--sessions N] [--seed S | --seeds S,...]`);
  process.exit(2);
}
try {
  accessSync(nativePath, constants.X_OK);
} catch {
  console.log(`no native program at ${resolve(nativePath)} to compare the page with: the web preset's build ` +
    'makes one (`cmake --build --preset web`), or configure it with -DVIRUS_INSTALLER_NATIVE_PROGRAM=PATH');
  process.exit(1);
}

function showSteps(steps, at = -1) {
  return steps
    .map((step, i) => {
      const into = step.typedInto ? ` (into the ${step.typedInto.what} pause)` : '';
      const then = step.lines.length ? step.lines.join(' / ') : '(nothing)';
      return `${i === at ? '>' : ' '} ${String(i).padStart(2)}. ${showKeys(step.keys)}${into}\n       then ${then}; ${step.stop}`;
    })
    .join('\n');
}

// A screen: its rows, from the first that scrolled off (`rows`, and `scrolled` of
// them above the visible ones), and the cursor, {x, y} with y counted from the first.
const visible = (screen) => screen.rows.slice(screen.scrolled, screen.scrolled + ROWS);

// The native program, in a tmux server of its own. It runs under sh, which writes
// its exit status to a file and then sleeps, so that nothing is drawn after it.
class Native {
  constructor(program) {
    this.program = resolve(program);
    this.work = mkdtempSync(join(tmpdir(), 'differential-'));
    this.env = { ...process.env, LC_ALL: 'C.UTF-8' };
    delete this.env.TMUX;
  }

  tmux(...command) {
    return execFileSync('tmux', ['-u', '-S', join(this.work, 'socket'), '-f', '/dev/null', ...command], {
      env: this.env,
      encoding: 'utf8',
      stdio: 'pipe',
    });
  }

  start(name) {
    this.name = name;
    this.status = join(this.work, `${name}.status`);
    this.tmux('new-session', '-d', '-s', name, '-x', `${COLUMNS}`, '-y', `${ROWS}`,
      'sh', '-c', '"$0"; echo $? >"$1"; exec sleep 1000', this.program, this.status);
  }

  // Each key as one send-keys, all in one call: text literally, the rest by name.
  type(keys) {
    const commands = keys.flatMap((key, i) => [
      ...(i ? [';'] : []),
      'send-keys', '-t', this.name, ...(typeof key === 'string' ? [key] : ['-l', '--', key.text.join('')]),
    ]);
    if (commands.length) this.tmux(...commands);
  }

  screen() {
    const out = this.tmux('display', '-p', '-t', this.name, '#{cursor_x} #{cursor_y} #{history_size}', ';',
      'capture-pane', '-p', '-S', '-', '-E', '-', '-t', this.name);
    const [head, ...rows] = out.replace(/\n$/, '').split('\n');
    const [x, y, scrolled] = head.split(' ').map(Number);
    return { rows: rows.map((row) => row.trimEnd()), scrolled, cursor: { x: Math.min(x, COLUMNS - 1), y: scrolled + y } };
  }

  ended() {
    return existsSync(this.status) && readFileSync(this.status, 'utf8').trim() !== '';
  }

  exitStatus() {
    return readFileSync(this.status, 'utf8').trim();
  }

  stop() {
    try {
      this.tmux('kill-session', '-t', this.name);
    } catch {
      // gone already
    }
  }

  close() {
    try {
      this.tmux('kill-server');
    } catch {
      // no server
    }
    rmSync(this.work, { recursive: true, force: true });
  }
}

// Run in the page: its screen as xterm.js shows it. The rows scrolled off are counted
// from the scroll area's height; the cursor's column from where its cell is drawn, as
// a wide character (中) takes two. With WHOLE, the rows scrolled off are read too, by
// scrolling the view up to them and back.
function pageScreen(whole) {
  const viewport = document.querySelector('.xterm-viewport');
  const read = () => {
    const rowElements = [...document.querySelectorAll('.xterm-rows > div')];
    const rows = rowElements.map((row) => row.textContent.replace(/\u00a0/g, ' ').trimEnd());
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    const rowHeight = screen.height / rowElements.length;
    const lines = Math.round(document.querySelector('.xterm-scroll-area').getBoundingClientRect().height / rowHeight);
    const style = getComputedStyle(document.querySelector('.xterm-rows'));
    const context = document.createElement('canvas').getContext('2d');
    context.font = `${style.fontSize} ${style.fontFamily}`;
    const columns = Math.round(screen.width / context.measureText('W').width);
    let cursor = null;
    rowElements.forEach((row, y) => {
      const cell = row.querySelector('.xterm-cursor');
      const left = cell && cell.getBoundingClientRect().left - row.getBoundingClientRect().left;
      if (cell) cursor = { x: Math.round(left / (screen.width / columns)), y };
    });
    const scrolled = Math.max(0, lines - rowElements.length);
    return { rows, rowHeight, scrolled, top: Math.round(viewport.scrollTop / rowHeight), cursor, columns, height: rowElements.length };
  };
  const now = read();
  if (!whole || !now.scrolled) return now;
  const drawn = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 20))));
  return (async () => {
    const rows = [];
    for (let top = 0; top < now.scrolled; top += now.rows.length) {
      viewport.scrollTop = top * now.rowHeight;
      await drawn();
      const shown = read();
      if (shown.top !== top) throw new Error(`the view scrolled to row ${shown.top}, not ${top}`);
      rows.push(...shown.rows.slice(0, Math.min(shown.rows.length, now.scrolled - top)));
    }
    viewport.scrollTop = viewport.scrollHeight;
    await drawn();
    const last = read();
    return { ...last, rows: [...rows, ...last.rows], whole: true };
  })();
}

class Page {
  constructor(ui) {
    this.ui = ui;
  }

  // The rows scrolled off are unknown (null) unless WHOLE.
  async screen(whole = false) {
    const shown = await this.ui.evaluate(pageScreen, whole);
    const above = shown.whole ? [] : Array(shown.scrolled).fill(null);
    const { rows, scrolled, cursor, columns } = shown;
    return { rows: [...above, ...rows], scrolled, columns, cursor: cursor && { x: cursor.x, y: scrolled + cursor.y } };
  }

  // Text goes in as keys that type it. Playwright's own typing inserts a character
  // off the US layout with no key at all, as dictation or a phone's keyboard does
  // (page.mjs has cases for that way in); here, in Chromium as in the others, whose
  // WebDriver key actions send any character as a key, such a character is a key of
  // its own, as é and ü are on a French or German keyboard.
  async type(keys) {
    const names = { Enter: 'Enter', BSpace: 'Backspace', 'C-u': 'Control+U', 'C-w': 'Control+W', 'C-d': 'Control+D' };
    for (const key of keys) {
      if (typeof key === 'string') await this.ui.press(names[key]);
      else if (this.ui.engine !== 'chromium') await this.ui.type(key.text.join(''));
      else {
        for (const run of key.text.join('').match(/[ -~]+|[^ -~]/gu)) {
          if (/^[ -~]/.test(run)) await this.ui.type(run);
          else await this.keyOffTheLayout(run);
        }
      }
    }
  }

  async keyOffTheLayout(character) {
    this.cdp ??= await this.ui.raw.context().newCDPSession(this.ui.raw);
    const key = { key: character, text: character, unmodifiedText: character };
    await this.cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...key });
    await this.cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: character });
  }

  // The page's end line is there, on a row of its own or not.
  async ended() {
    return squash((await this.ui.screen()).join('')).includes(squash(ENDED));
  }

  // A new run at its first question alone: Enter after the end, or after the run
  // is stopped with Ctrl-C.
  async newRun() {
    const shown = await this.ui.screen();
    if (!(await this.ended()) && !shown.includes(STOPPED)) {
      await this.ui.press('Control+C');
      await this.ui.waitFor(onScreen.has(STOPPED), 5, { quiet: true });
    }
    await this.ui.press('Enter');
    return this.ui.waitFor(onScreen.is([ASK]), 10, { quiet: true });
  }
}

// Whether SCREEN shows LINES as the last ones before its cursor, which is at the start
// of a row, and is not BEFORE (the screen as the step began): so the program has
// written them all, after all the step's keys were echoed. The first line may follow
// what was typed on its row ahead of it, and so be wrapped onto the next.
function shows(screen, lines, before) {
  if (!screen.cursor || screen.cursor.x !== 0) return false;
  if (before && JSON.stringify(screen) === JSON.stringify(before)) return false;
  if (!lines.length) return true;
  const end = screen.cursor.y;
  const start = end - lines.length;
  if (start < 0 || !lines.slice(1).every((line, i) => screen.rows[start + 1 + i] === line)) return false;
  const [first] = lines;
  const row = screen.rows[start] ?? '';
  if (row.endsWith(first)) return true;
  const head = first.slice(0, first.length - row.length).trimEnd();
  return row !== '' && first.endsWith(row) && (screen.rows[start - 1] ?? '').endsWith(head);
}

const sameScreen = (a, b) =>
  JSON.stringify(visible(a)) === JSON.stringify(visible(b)) && a.scrolled === b.scrolled &&
  a.cursor?.x === b.cursor?.x && a.cursor?.y === b.cursor?.y;

// Both screens side by side, marking the first row that differs: each as it shows,
// or, at the end, both from row FROM of all they hold.
function sideBySide(native, page, from = null) {
  const width = COLUMNS + 2;
  const top = (screen) => from ?? screen.scrolled;
  const cursor = (s) =>
    !s.cursor ? 'no cursor' : from !== null ? `the next line at row ${s.cursor.y - from}`
      : `cursor at column ${s.cursor.x}, row ${s.cursor.y - s.scrolled}${s.scrolled ? ` (${s.scrolled} rows scrolled off)` : ''}`;
  const lines = [`    ${'native (tmux)'.padEnd(width)}| page (${engine})`];
  let marked = false;
  for (let i = 0; i < ROWS; i++) {
    const [a, b] = [native.rows[top(native) + i] ?? '', page.rows[top(page) + i] ?? ''];
    const mark = a !== b && !marked ? '>' : ' ';
    marked ||= a !== b;
    lines.push(`${mark}${String(i).padStart(2)} ${a.padEnd(width)}| ${b}`);
  }
  lines.push(`    ${cursor(native).padEnd(width)}| ${cursor(page)}`);
  return lines.join('\n');
}

// The page's own line at the end of a run, which a terminal does not have: the page
// writes it so that a person knows the program is over and how to run it again, where
// a terminal would show its shell's prompt. It is dropped, from the row it was written
// on, and the cursor put where it began. Then on both sides the cursor is taken to
// where the next line would start: the row after it, unless it is at a row's start.
function withoutEndLine(page) {
  const at = page.rows.findLastIndex((row) => row?.endsWith(ENDED));
  if (at < 0) return page;
  const before = page.rows[at].slice(0, -ENDED.length);
  const rows = before ? page.rows.with(at, before) : page.rows.filter((_, i) => i !== at);
  return { ...page, rows, cursor: { x: before.length, y: at } };
}
const nextLineStart = (screen) => ({ ...screen, cursor: { x: 0, y: screen.cursor.y + (screen.cursor.x > 0 ? 1 : 0) } });
// The rows down to the cursor's, and any written below it: a row the cursor is to
// start is blank, whether the terminal has scrolled it in yet or not.
const trimmed = (screen) => {
  const rows = [...screen.rows];
  while (rows.length > screen.cursor.y + 1 && rows.at(-1) === '') rows.pop();
  while (rows.length < screen.cursor.y + 1) rows.push('');
  return { ...screen, rows };
};

const now = () => performance.now();
// Time to spare in a pause once its keys are typed: the pause began a moment before
// the line it follows was seen.
const MARGIN_S = 0.3;

async function runSession(seed, native, page, index) {
  const session = makeSession(seed);
  const { steps } = session;
  const name = `s${index}`;
  const report = (what, at, a, b, from) =>
    `session ${seed} (${session.plan}) differs ${what}:\n${showSteps(steps, at)}\n${sideBySide(a, b, from)}`;
  native.start(name);
  try {
    if (index > 0 && !(await page.newRun())) return { seed, problem: `session ${seed}: the page started no new run` };
    const seen = { native: 0, page: 0 };
    let before = null;
    for (const [i, step] of steps.entries()) {
      if (step.keys.length) {
        before = { native: native.screen(), page: await page.screen() };
        // The page first: a driver takes milliseconds for each key, tmux none, and a
        // pause that the step's last key starts must not be over on one side before
        // it has begun on the other.
        const typed = {};
        await page.type(step.keys);
        typed.page = now();
        native.type(step.keys);
        typed.native = now();
        const pause = step.typedInto;
        if (pause) {
          for (const side of ['native', 'page']) {
            const took = (typed[side] - seen[side]) / 1000;
            const lasts = side === 'native' ? pause.native : pause.web;
            if (took > lasts - MARGIN_S) {
              return { seed, problem: `session ${seed}: out of step: the keys of step ${i} took ${took.toFixed(2)} s ` +
                `to type on the ${side} side into a pause of ${lasts} s\n${showSteps(steps, i)}` };
            }
          }
        }
      }
      const deadline = now() + (5 + step.seconds) * 1000;
      if (step.stop === 'end') {
        while (now() < deadline && !(native.ended() && (await page.ended()))) await page.ui.sleep(20);
        await page.ui.sleep(200); // anything drawn after the end line
        const a = native.screen();
        let b;
        try {
          b = await page.screen(true);
        } catch (error) {
          return { seed, problem: `session ${seed}: the page's rows could not be read: ${error.message}` };
        }
        if (!native.ended() || !(await page.ended())) {
          const which = [!native.ended() && 'the native program', !(await page.ended()) && 'the page'].filter(Boolean);
          const what = `at its end: ${which.join(' and ')} did not end within ${5 + step.seconds} s`;
          return { seed, differs: report(what, i, a, b) };
        }
        if (native.exitStatus() !== '0') {
          return { seed, problem: `session ${seed}: the native program exited with ${native.exitStatus()}` };
        }
        const [x, y] = [trimmed(nextLineStart(a)), trimmed(nextLineStart(withoutEndLine(b)))];
        const first = x.rows.findIndex((row, r) => row !== y.rows[r]);
        const rowsDiffer = first >= 0 || x.rows.length !== y.rows.length;
        if (rowsDiffer || x.cursor.y !== y.cursor.y) {
          const at = first >= 0 ? first : Math.min(x.rows.length, y.rows.length);
          const from = Math.max(0, Math.min(at - 4, Math.max(x.rows.length, y.rows.length) - ROWS));
          return { seed, differs: report('at its end (the page without its end line)', i, x, y, from) };
        }
        return { seed, same: true };
      }
      // Wait for both sides to show what the program writes before it stops.
      let a;
      let b;
      const reached = { native: false, page: false };
      while (now() < deadline && !(reached.native && reached.page)) {
        if (!reached.native && shows((a = native.screen()), step.lines, before?.native)) {
          reached.native = true;
          seen.native = now();
        }
        b = await page.screen();
        // Before its first key the console may not have seen its focus event (headless
        // Firefox), and xterm.js draws no cursor until then: the rows alone tell.
        if (i === 0 && !b.cursor) b.cursor = { ...a.cursor, assumed: true };
        if (!reached.page && shows(b, step.lines, before?.page)) {
          reached.page = true;
          seen.page = now();
        }
        if (!(reached.native && reached.page)) await page.ui.sleep(10);
      }
      if (!reached.native) {
        return { seed, problem: `session ${seed}: the native program did not show what the sessions' model of it says ` +
          `(${step.lines.join(' / ') || 'only the echo'}) within ${5 + step.seconds} s:\n${showSteps(steps, i)}\n` +
          `${sideBySide(a, b ?? (await page.screen()))}` };
      }
      if (!reached.page) {
        return { seed, differs: report(`at step ${i}: the page did not show what the native program did`, i, a, b) };
      }
      // At a question nothing more comes: the screens must be the same.
      if (step.stop === 'read' && !sameScreen(a, b)) return { seed, differs: report(`at step ${i}`, i, a, b) };
    }
    throw new Error('a session without an end');
  } finally {
    native.stop();
  }
}

const native = new Native(nativePath);
process.on('exit', () => native.close());
const problems = [];
const ui = await openPage(engine, pagePath, { check: (ok, what) => ok || problems.push(what) });
const results = [];
try {
  const page = new Page(ui);
  if (!(await ui.waitFor(onScreen.is([ASK]), 10, { quiet: true }))) {
    throw new Error('the page shows no first question');
  }
  const { columns, height } = await ui.evaluate(pageScreen, false);
  if (columns !== COLUMNS || height !== ROWS) throw new Error(`the page's console is ${columns} x ${height}, not ${COLUMNS} x ${ROWS}`);
  for (const [index, seed] of seeds.entries()) {
    const result = await runSession(seed, native, page, index);
    results.push(result);
    if (result.same) console.log(`session ${seed}: the same`);
    else console.log(`\n${result.differs ?? result.problem}\n`);
  }
  problems.push(...(await ui.problems()));
} finally {
  await ui.close();
}
const same = results.filter((r) => r.same).length;
const differ = results.filter((r) => r.differs).map((r) => r.seed);
const faults = results.filter((r) => r.problem).map((r) => r.seed);
console.log(`${engine}: ${results.length} sessions, ${same} the same` +
  (differ.length ? `, ${differ.length} differ (seeds ${differ.join(' ')})` : '') +
  (faults.length ? `, ${faults.length} could not be compared (seeds ${faults.join(' ')})` : ''));
if (problems.length) console.log(`the page: ${problems.join('; ')}`);
process.exit(same === results.length && !problems.length ? 0 : 1);
