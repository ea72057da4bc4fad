// Usage: node slow_host.mjs PAGE.html [ENGINE]
// A host that sends the page slowly: the part up to the end of the program's module
// at once, the rest two seconds later. The page must show the program's first
// question once the rest has come, once, and run on. In ENGINE (chromium, the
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
    const cut = html.indexOf('</script>', html.indexOf('id="program"')) + '</script>'.length;
    response.write(html.slice(0, cut));
    setTimeout(() => response.end(html.slice(cut)), 2000);
  },
  async run(ui) {
    await ui.waitFor(onScreen.has(ASK));
    await ui.typeLine('1');
    await ui.waitFor(onScreen.is([ASK, '1', preparing(1), confirm(1)]));
  },
};
await runCase('the page from a slow host', slowHost, engine, 'http', pagePath);
