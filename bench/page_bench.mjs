// Usage: node bench/page_bench.mjs PAGE.html [RUNS]
// Measures the page in headless Chromium (the one on PATH, or CHROMIUM), from
// file://, over RUNS loads (default 10): how long after the start of the load the
// first question shows, and how far the preparation pause (4 viruses: 2 s here)
// and the closing pause (2 s) are from their lengths. Each line's time is taken
// in the page, when the terminal's rows first hold it.
import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { ENDED } from '../src/web/texts.mjs';

const [pagePath, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 10);
const executablePath = process.env.CHROMIUM ?? execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();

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

const browser = await chromium.launch({
  executablePath,
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
});
const first = [];
const preparation = [];
const closing = [];
for (let i = 0; i < runs; i++) {
  const page = await browser.newPage();
  await page.addInitScript(recordLines);
  await page.goto(pathToFileURL(resolve(pagePath)).href);
  await page.waitForFunction(() => window.linesShown.some((l) => l.text.startsWith('how many')));
  await page.keyboard.type('4 n');
  await page.keyboard.press('Enter');
  await page.waitForFunction((ended) => window.linesShown.some((l) => l.text === ended), ENDED, {
    timeout: 20000,
  });
  const lines = await page.evaluate(() => window.linesShown);
  const at = (prefix) => lines.find((l) => l.text.startsWith(prefix)).at;
  first.push(at('how many'));
  preparation.push(at('Are you sure') - at('preparing to install') - 2000);
  closing.push(at(ENDED) - at('Have a nice day!') - 2000);
  await page.close();
}
await browser.close();

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const range = (values) => `median ${median(values).toFixed(1)} ms, from ${sorted(values)[0].toFixed(1)} to ${sorted(values).at(-1).toFixed(1)} ms`;
console.log(`${runs} loads of ${pagePath}`);
console.log(`first question after the start of the load: ${range(first)}`);
console.log(`preparation pause (2 s), measured minus its length: ${range(preparation)}`);
console.log(`closing pause (2 s), measured minus its length: ${range(closing)}`);
