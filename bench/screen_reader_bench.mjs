// Usage: node bench/screen_reader_bench.mjs PAGE.html [TIMES] [ENGINE...]
// How long after a line is drawn a screen reader is given it, against the goal of
// 0.3 s: the screen-reader test's sessions (tests/web/screen_reader.mjs's listen(),
// every run it has, less the reading by line at the end), TIMES each (default 3)
// in each ENGINE (default all three), one at a time, as Orca runs one at a time.
// In Chromium and Firefox the lag is to Orca's speaking the line (by its log); in
// WebKit, which gives Orca nothing to speak, to the accessibility tree's holding
// it, read every 50 ms, so that a lag there is good to 50 ms and may be below 0.
// A session's failed checks are printed, and fail the benchmark once it has
// printed its figures; a lag beyond the goal is printed as such and fails nothing.
// It needs what the test needs (Orca, Xvfb, xdotool, python3-pyatspi) and no
// other Orca running for this user.
import { resolve } from 'node:path';
import { checker, engines } from '../tests/web/browsers.mjs';
import { listen, runs } from '../tests/web/screen_reader.mjs';

const GOAL_MS = 300;

const [pagePath, timesArg, ...engineArgs] = process.argv.slice(2);
const times = Number(timesArg ?? 3);
const chosen = engineArgs.length ? engineArgs : engines;
if (!pagePath || !(times >= 1) || chosen.some((engine) => !engines.includes(engine))) {
  console.log(`usage: screen_reader_bench.mjs PAGE.html [TIMES] [{${engines.join(',')}}...]`);
  process.exit(2);
}

const seconds = (ms) => `${(ms / 1000).toFixed(3)} s`;

const { check, failures } = checker();
const to = { chromium: 'speech', firefox: 'speech', webkit: 'the accessibility tree' };
console.log(`${pagePath}: ${Object.keys(runs).join(' and ')}, ${times} times each, in ${chosen.join(', ')}`);
for (const engine of chosen) {
  const lags = [];
  for (let i = 0; i < times; i++) {
    for (const run of Object.keys(runs)) {
      const failed = failures();
      const session = await listen(engine, run, resolve(pagePath), { check, say: () => {}, readBack: false });
      if (failures() > failed) console.log(`  (${engine}, ${run}, time ${i + 1}: the failures above)`);
      lags.push(...session.lags);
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
}
process.exit(failures() ? 1 : 0);
