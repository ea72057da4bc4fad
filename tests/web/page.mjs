// Usage: node page.mjs CASE [ENGINE] ORIGIN PAGE.html [SCREENSHOT.png]
//        node page.mjs --list
// The page's browser cases, by feature: cases_run.mjs (a run and its pauses),
// cases_keys.mjs (keys and text), cases_hosts.mjs (failing modules, hosts' policies,
// frames, tabs), cases_looks.mjs (how it looks). This runs CASE in ENGINE (chromium,
// the default, firefox or webkit; see browsers.mjs) from file:// or over HTTP
// (ORIGIN: file or http; the server sends no special headers and puts the page
// under a deep path), with the checks every case gets (run_case.mjs). SCREENSHOT,
// with the install case, is where to save a picture of the finished run. --list
// prints each case with each engine and origin it runs in, a run a line.
import { engines, origins } from './browsers.mjs';
import { hostCases } from './cases_hosts.mjs';
import { keyCases } from './cases_keys.mjs';
import { lookCases } from './cases_looks.mjs';
import { runCases } from './cases_run.mjs';
import { runCase } from './run_case.mjs';

const cases = { ...runCases, ...keyCases, ...hostCases, ...lookCases };
// A case runs in every engine and from every origin but those its engines (for the
// reason its why gives) and origins leave out.
const enginesOf = (name) => cases[name].engines ?? engines;
const originsOf = (name) => cases[name].origins ?? origins;

const args = process.argv.slice(2);
if (args[0] === '--list') {
  for (const name of Object.keys(cases)) {
    for (const engine of enginesOf(name)) for (const origin of originsOf(name)) console.log(`${name} ${engine} ${origin}`);
  }
  process.exit(0);
}
const [caseName] = args;
const engine = engines.includes(args[1]) ? args[1] : 'chromium';
const [origin, pagePath, screenshot] = args.slice(engines.includes(args[1]) ? 2 : 1);
if (!cases[caseName] || !origins.includes(origin) || !pagePath) {
  console.log(`usage: page.mjs {${Object.keys(cases).join(',')}} [{${engines.join(',')}}] {${origins.join(',')}} ` +
    'PAGE.html [SCREENSHOT.png]');
  process.exit(2);
}
if (!enginesOf(caseName).includes(engine)) {
  console.log(`${caseName} does not run in ${engine}: ${cases[caseName].why}`);
  process.exit(2);
}
if (!originsOf(caseName).includes(origin)) {
  console.log(`${caseName} runs from ${originsOf(caseName).join(' and ')} alone: what it checks cannot differ by origin`);
  process.exit(2);
}
await runCase(caseName, cases[caseName], engine, origin, pagePath, screenshot);
