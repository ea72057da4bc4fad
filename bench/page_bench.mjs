// Usage: node bench/page_bench.mjs PAGE.html [LOADS] [ENGINE...]
// Measures the page against the reference page the build puts beside it
// (terminal-reference.html: the same file, with the terminal alone writing the
// program's first output at once), loaded in turn from file://, LOADS times each
// (default 10), in each ENGINE (default: every engine below). It prints, for each
// engine, how long after the start of the load each page's first line shows, the
// ratio of the medians, and, for the page, how far the preparation pause (4
// viruses: 2 s here) and the closing pause (2 s) are from their lengths; and the
// page's size. Each line's time is taken in the page, by its own clock, when the
// terminal's rows first hold it.
import { execFileSync } from 'node:child_process';
import { statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { ENDED } from '../src/web/texts.mjs';

const [pagePath, loadsArg, ...engineArgs] = process.argv.slice(2);
const loads = Number(loadsArg ?? 10);
const referencePath = join(dirname(pagePath), 'terminal-reference.html');

// Each engine opens a page and gives back what the bench asks of it.
const engines = {
  async chromium() {
    const executablePath =
      process.env.CHROMIUM ?? execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
    const browser = await chromium.launch({
      executablePath,
      args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--no-first-run'],
    });
    return {
      version: browser.version(),
      async open(url) {
        const page = await browser.newPage();
        await page.addInitScript(recordLines);
        await page.goto(url);
        return {
          evaluate: (fn, arg) => page.evaluate(fn, arg),
          async typeLine(text) {
            await page.keyboard.type(text);
            await page.keyboard.press('Enter');
          },
          close: () => page.close(),
        };
      },
      close: () => browser.close(),
    };
  },
};

// Records, from the first moment of the page, when each screen line first shows.
function recordLines() {
  window.linesShown = [];
  const seen = new Set();
  new MutationObserver(() => {
    for (const row of document.querySelectorAll('.xterm-rows > div')) {
      const text = row.textContent.replace(/\u00a0/g, ' ').trimEnd();
      if (text && !seen.has(text)) {
        seen.add(text);
        window.linesShown.push({ text, at: performance.now() });
      }
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

async function linesWhen(tab, done, seconds = 20) {
  const deadline = performance.now() + seconds * 1000;
  for (;;) {
    const lines = await tab.evaluate(() => window.linesShown);
    if (done(lines)) return lines;
    if (performance.now() > deadline) throw new Error(`the lines shown within ${seconds} s: ${JSON.stringify(lines)}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// The first line's time, and for the page a whole run's pauses.
async function measure(engine, path, isPage) {
  const tab = await engine.open(pathToFileURL(resolve(path)).href);
  try {
    const first = (await linesWhen(tab, (lines) => lines.length > 0))[0];
    if (!isPage) return { first: first.at };
    await tab.typeLine('4 n');
    const lines = await linesWhen(tab, (shown) => shown.some((l) => l.text === ENDED));
    const at = (prefix) => lines.find((l) => l.text.startsWith(prefix)).at;
    return {
      first: first.at,
      preparation: at('Are you sure') - at('preparing to install') - 2000,
      closing: at(ENDED) - at('Have a nice day!') - 2000,
    };
  } finally {
    await tab.close();
  }
}

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const range = (values) =>
  `median ${median(values).toFixed(1)} ms, from ${sorted(values)[0].toFixed(1)} to ${sorted(values).at(-1).toFixed(1)} ms`;

const chosen = engineArgs.length ? engineArgs : Object.keys(engines);
console.log(`${pagePath}: ${statSync(pagePath).size} bytes; ${loads} loads of it and of ${referencePath} in turn`);
for (const name of chosen) {
  if (!engines[name]) throw new Error(`no engine ${name}; the engines: ${Object.keys(engines).join(', ')}`);
  const engine = await engines[name]();
  const page = [];
  const reference = [];
  try {
    for (let i = 0; i < loads; i++) {
      // In turn, each first as often, so neither is always the one a warm browser favours.
      const order = i % 2 ? [true, false] : [false, true];
      for (const isPage of order) (isPage ? page : reference).push(await measure(engine, isPage ? pagePath : referencePath, isPage));
    }
  } finally {
    await engine.close();
  }
  const firstOf = (runs) => runs.map((r) => r.first);
  console.log(`${name} ${engine.version}:`);
  console.log(`  first line, the page:      ${range(firstOf(page))}`);
  console.log(`  first line, the reference: ${range(firstOf(reference))}`);
  console.log(`  ratio of the medians:      ${(median(firstOf(page)) / median(firstOf(reference))).toFixed(2)}`);
  console.log(`  preparation pause (2 s), measured minus its length: ${range(page.map((r) => r.preparation))}`);
  console.log(`  closing pause (2 s), measured minus its length:     ${range(page.map((r) => r.closing))}`);
}
