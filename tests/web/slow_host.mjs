// Usage: node slow_host.mjs PAGE.html
// A host that sends the page slowly: the part up to the end of the program's module
// at once, the rest two seconds later. The page must show the program's first
// question once the rest has come, once, and run on.
// In headless Chromium (the one on PATH, or CHROMIUM), over playwright-core.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { chromium } from 'playwright-core';

const html = readFileSync(process.argv[2], 'utf8');
const cut = html.indexOf('</script>', html.indexOf('id="program"')) + '</script>'.length;
const server = createServer((request, response) => {
  if (request.url !== '/page.html') return response.writeHead(404).end();
  response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
  response.write(html.slice(0, cut));
  setTimeout(() => response.end(html.slice(cut)), 2000);
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));

const ask = 'how many viruses do you want? (answer using digits)';
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--proxy-server=http://127.0.0.1:9'],
});
const rows = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.xterm-rows > div')].map((row) => row.textContent.replace(/\u00a0/g, ' ').trimEnd()),
  );
let failed = false;
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/page.html`);
  await page.waitForFunction((line) => document.querySelector('.xterm-rows')?.textContent.includes(line), ask, {
    timeout: 10000,
  }).catch(() => {});
  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('.xterm-rows')?.textContent.includes('Are you sure'), null, {
    timeout: 10000,
  }).catch(() => {});
  const shown = (await rows(page)).filter(Boolean);
  const expected = [ask, '1', 'preparing to install 1 virus(es)...', 'Are you sure you want to install 1 virus(es)? (yes or no)'];
  if (JSON.stringify(shown) !== JSON.stringify(expected)) {
    console.log(`FAILED: the screen:\n  | ${shown.join('\n  | ')}\nexpected:\n  | ${expected.join('\n  | ')}`);
    failed = true;
  }
} finally {
  await browser.close();
  server.close();
}
console.log(failed ? 'the page from a slow host: failed' : 'the page from a slow host: passed');
process.exit(failed ? 1 : 0);
