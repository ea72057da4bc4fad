// Usage: node bench/screen_reader_bench.mjs PAGE.html [TIMES] [ENGINE...]
// How soon a screen reader gives a listener the page's lines: the screen-reader
// test's sessions (tests/web/screen_reader.mjs's listen(), every run it has, less
// the reading by line at the end), TIMES each (default 3) in each ENGINE (default
// all three), one at a time, as Orca runs one at a time. For each engine:
// - the lag from a line drawn to Orca's speaking it (by its log), against the goal
//   of 0.3 s, over all lines and for the page's own end line alone; in WebKit,
//   whose events for it Orca's script does not speak, to the accessibility tree's
//   holding it, read every 50 ms, so that a lag there is good to 50 ms and may be
//   below 0;
// - in Chromium and Firefox, the first question from the start of the page's
//   load: when Orca queues it for speech, and when a voice would begin it once it
//   has said what Orca queued before it (firstQuestion there), with those words.
// A session's failed checks are printed, and fail the benchmark once it has
// printed its figures; a lag beyond the goal is printed as such and fails nothing.
// It needs what the test needs (Orca, Xvfb, xdotool, python3-pyatspi) and no
// other Orca running for this user.
import { resolve } from 'node:path';
import { checker, engines } from '../tests/web/browsers.mjs';
import { listen, runs } from '../tests/web/screen_reader.mjs';
import { ENDED } from '../src/web/texts.mjs';

const GOAL_MS = 300;

const [pagePath, timesArg, ...engineArgs] = process.argv.slice(2);
const times = Number(timesArg ?? 3);
const chosen = engineArgs.length ? engineArgs : engines;
if (!pagePath || !(times >= 1) || chosen.some((engine) => !engines.includes(engine))) {
  console.log(`usage: screen_reader_bench.mjs PAGE.html [TIMES] [{${engines.join(',')}}...]`);
  process.exit(2);
}

const seconds = (ms) => `${(ms / 1000).toFixed(3)} s`;
const middle = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const { check, failures } = checker();
const to = { chromium: 'speech', firefox: 'speech', webkit: 'the accessibility tree' };
console.log(`${pagePath}: ${Object.keys(runs).join(' and ')}, ${times} times each, in ${chosen.join(', ')}`);
for (const engine of chosen) {
  const lags = [];
  const firsts = [];
  for (let i = 0; i < times; i++) {
    for (const run of Object.keys(runs)) {
      const failed = failures();
      const session = await listen(engine, run, resolve(pagePath), { check, say: () => {}, readBack: false });
      if (failures() > failed) console.log(`  (${engine}, ${run}, time ${i + 1}: the failures above)`);
      lags.push(...session.lags);
      if (session.first) firsts.push(session.first);
    }
  }
  const all = [...lags].sort((a, b) => a.ms - b.ms);
  if (!all.length) {
    console.log(`${engine}: no line measured`);
    continue;
  }
  const median = all[Math.floor(all.length / 2)].ms;
  const worst = all.at(-1);
  const beyond = all.filter(({ ms }) => ms > GOAL_MS).length;
  console.log(`${engine}, a line drawn to ${to[engine]}, ${all.length} lines: median ${seconds(median)}, ` +
    `worst ${seconds(worst.ms)} ("${worst.line}"); ${beyond ? `${beyond} beyond` : 'all within'} the goal of ${seconds(GOAL_MS)}`);
  const ends = all.filter(({ line }) => line === ENDED).map(({ ms }) => ms);
  if (ends.length) {
    console.log(`  the page's end line, ${ends.length} times: median ${seconds(middle(ends))}, worst ${seconds(ends.at(-1))}`);
  }
  if (firsts.length) {
    const words = firsts.map(({ before }) => before.join(' ').split(' ').filter(Boolean).length);
    const said = new Map();
    for (const { before } of firsts) said.set(before.join(' | '), (said.get(before.join(' | ')) ?? 0) + 1);
    console.log(`  the first question, ${firsts.length} loads, from the start of the load: queued for speech at median ` +
      `${seconds(middle(firsts.map((f) => f.queuedMs)))}, begun by a voice at median ${seconds(middle(firsts.map((f) => f.heardMs)))} ` +
      `(from ${seconds(Math.min(...firsts.map((f) => f.heardMs)))} to ${seconds(Math.max(...firsts.map((f) => f.heardMs)))}), ` +
      `after ${Math.min(...words)} to ${Math.max(...words)} words:`);
    for (const [text, count] of said) console.log(`    ${count} of ${firsts.length}: ${text}`);
  }
}
process.exit(failures() ? 1 : 0);
