// Usage: node bench/page_bench.mjs PAGE.html [LOADS] [ENGINE...]
// Measures the page against the two reference pages the build puts beside it:
// terminal-reference.html (the same file, with the terminal alone writing the
// program's first output at once) and xterm-alone.html (xterm.js and its CSS and
// nothing else, writing the same), loaded in turn from file://, LOADS times each
// (default 20; how far each ratio may be off is printed beside it), in each ENGINE
// (default: every engine the page's cases run in, through tests/web/browsers.mjs).
// It prints the page's size and, for each engine, how long after the start of the
// load each page's first line shows, the ratios of the page's median to each
// reference's (the goal against xterm.js alone: 1.1), with the middle 90% of each
// ratio over resamplings of the loads (see interval()), and, for the page,
// how far the preparation pause (4 viruses) and the closing pause are from their
// lengths, which it takes from the page's cases (tests/web/pauses.mjs), and how
// long after Ctrl-C in a pause the line that says the program stopped shows. A
// pause as far off as would fail the install case fails it. Each line's time is
// taken in the page, by its own clock, when the terminal's rows first hold it (the
// recorder browsers.mjs puts in the page from its first moment). Its figures are
// in doc/page-measurements.md.
import { statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { ENDED, STOPPED } from '../src/web/texts.mjs';
import { engines, onScreen, openPage } from '../tests/web/browsers.mjs';
import { ASK, BYE, confirm, preparing } from '../tests/web/dialogue.mjs';
import { CLOSING, EARLY, LATE, preparation } from '../tests/web/pauses.mjs';

const [pagePath, loadsArg, ...engineArgs] = process.argv.slice(2);
const loads = Number(loadsArg ?? 20);
const referencePath = join(dirname(pagePath), 'terminal-reference.html');
const alonePath = join(dirname(pagePath), 'xterm-alone.html');

// A measure that cannot be taken ends the benchmark, saying what was missing.
const check = (ok, what) => {
  if (!ok) throw new Error(what);
};
const drawn = (line) => onScreen.drawn(`a line "${line}" drawn`, (lines) => lines.some((l) => l.line === line));

// The first line's time, and for the page a whole run's pauses.
const versions = {};
const versionOf = {
  chromium: (page) => page.context().browser().version(),
  firefox: (page) => page.browser().version(),
  webkit: async (driver) => (await driver.getCapabilities()).get('browserVersion'),
};

async function measure(engine, path, isPage) {
  const ui = await openPage(engine, path, { check });
  try {
    versions[engine] ??= await versionOf[engine](ui.raw);
    const [first] = await ui.waitFor(onScreen.drawn('a first line drawn', (lines) => lines.length > 0), 20);
    if (!isPage) return { first: first.at };
    await ui.typeLine('4 n');
    const lines = await ui.waitFor(drawn(ENDED), 20);
    const at = (line) => lines.find((l) => l.line === line).at;
    const run = {
      first: first.at,
      preparation: at(confirm(4)) - at(preparing(4)) - preparation(4) * 1000,
      closing: at(ENDED) - at(BYE) - CLOSING * 1000,
    };
    // A new run, stopped in its preparation pause.
    await ui.press('Enter');
    await ui.waitFor(onScreen.is([ASK]), 20);
    await ui.typeLine('10');
    await ui.waitFor(onScreen.has(preparing(10)), 20);
    await ui.press('Control+C');
    const stopped = await ui.waitFor(drawn(STOPPED), 20);
    run.stop = stopped.find((l) => l.line === STOPPED).at - (await ui.evaluate(() => window.ctrlCAt));
    return run;
  } finally {
    await ui.close();
  }
}

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
// How far a ratio of medians may be off, from the loads' own spread: the middle 90%
// of that ratio over 1,000 resamplings of the loads (with a fixed seed, so that the
// same times give the same figures). One run's loads spread over tens of
// milliseconds, more than what a change to the page may take from its first line.
function interval(values, others) {
  let seed = 1;
  const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
  const resampled = (v) => v.map(() => v[Math.floor(random() * v.length)]);
  const once = () => median(resampled(values)) / median(resampled(others));
  const ratios = sorted(Array.from({ length: 1000 }, once));
  return `${ratios[50].toFixed(2)} to ${ratios[949].toFixed(2)}`;
}
const range = (values) =>
  `median ${median(values).toFixed(1)} ms, from ${sorted(values)[0].toFixed(1)} to ${sorted(values).at(-1).toFixed(1)} ms`;

let wrong = false;
function expectPause(what, seconds, offs) {
  console.log(`  ${what} (${seconds} s), measured minus its length: ${range(offs)}`);
  const far = offs.filter((off) => off < -EARLY * 1000 || off > LATE * 1000);
  if (far.length) {
    console.log(`  FAILED: the ${what} was off by ${far.map((off) => off.toFixed(0)).join(', ')} ms`);
    wrong = true;
  }
}

const chosen = engineArgs.length ? engineArgs : engines;
console.log(`${pagePath}: ${statSync(pagePath).size} bytes; ${loads} loads of it, of ${referencePath} and of ${alonePath} in turn`);
for (const engine of chosen) {
  const page = [];
  const reference = [];
  const alone = [];
  const pages = [
    { path: pagePath, runs: page, isPage: true },
    { path: referencePath, runs: reference, isPage: false },
    { path: alonePath, runs: alone, isPage: false },
  ];
  for (let i = 0; i < loads; i++) {
    // In turn, each first as often.
    const order = pages.map((_, j) => pages[(i + j) % pages.length]);
    for (const { path, runs, isPage } of order) runs.push(await measure(engine, path, isPage));
  }
  const firstOf = (runs) => runs.map((r) => r.first);
  const ratio = (runs) => {
    const [ours, theirs] = [firstOf(page), firstOf(runs)];
    return `${(median(ours) / median(theirs)).toFixed(2)}, 90% of resamplings ${interval(ours, theirs)}`;
  };
  console.log(`${engine} ${versions[engine]}:`);
  console.log(`  first line, the page:           ${range(firstOf(page))}`);
  console.log(`  first line, the reference:      ${range(firstOf(reference))}`);
  console.log(`  first line, xterm.js alone:     ${range(firstOf(alone))}`);
  console.log(`  ratio to the reference:         ${ratio(reference)}`);
  console.log(`  ratio to xterm.js alone:        ${ratio(alone)} (the goal: at most 1.1)`);
  expectPause('preparation pause', preparation(4), page.map((r) => r.preparation));
  expectPause('closing pause', CLOSING, page.map((r) => r.closing));
  console.log(`  Ctrl-C in a pause to the line that says so: ${range(page.map((r) => r.stop))}`);
}
process.exit(wrong ? 1 : 0);
