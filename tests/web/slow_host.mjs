// Usage: node slow_host.mjs PAGE.html [ENGINE]
// A host that sends the page slowly: the part up to its footer (the console and the
// page's script) at once, and the rest (the notices and the program's module) two
// seconds later. The page must show the program's first question before the rest
// has come, once, and run on once it has. In ENGINE (chromium, the
// default; see browsers.mjs), over HTTP, with the checks every page case gets
// (run_case.mjs).
import { engines, onScreen } from './browsers.mjs';
import { ASK, confirm, preparing } from './dialogue.mjs';
import { runCase } from './run_case.mjs';

const [pagePath, engine = 'chromium'] = process.argv.slice(2);
if (!pagePath || !engines.includes(engine)) {
  console.log(`usage: slow_host.mjs PAGE.html [{${engines.join(',')}}]`);
  process.exit(2);
}

const slowHost = {
  respond(html, response) {
    const cut = html.indexOf('<footer>');
    response.write(html.slice(0, cut));
    setTimeout(() => response.end(html.slice(cut)), 2000);
  },
  async run(ui) {
    const drawn = await ui.waitFor(onScreen.drawn('the first question drawn', (lines) => lines.some((l) => l.line === ASK)));
    if (!drawn) return;
    const question = drawn.find((l) => l.line === ASK);
    const parsed = await ui.evaluate(() => performance.getEntriesByType('navigation')[0].domContentLoadedEventStart);
    ui.check(question.at < parsed, `the first question was drawn at ${question.at} ms, not before the rest of the page came (${parsed} ms)`);
    await ui.typeLine('1');
    await ui.waitFor(onScreen.is([ASK, '1', preparing(1), confirm(1)]));
  },
};
await runCase('the page from a slow host', slowHost, engine, 'http', pagePath);
