// The page's cases of what a host and a browser may do to it: a module that fails in
// each way in place of the program, a host's policy that forbids what the page
// needs or allows just that, the page in a frame, sandboxed or not, and a tab
// closed in the middle of a pause.
import { onScreen } from './browsers.mjs';
import { ASK as ask, confirm, preparing } from './dialogue.mjs';
import { failing, QUESTION } from './modules.mjs';
import { withModule } from './with_module.mjs';
import { FAILED, notCompiled, WASM_FORBIDDEN, WORKER_FORBIDDEN } from '../../src/web/texts.mjs';

// The size of a frame that holds the page's 80 columns and its console whole, as the
// README gives it (80 columns need 780 px or so; the console ends 460 to 560 px down).
const frameSize = { width: 800, height: 640 };

// A failing module in place of the program: what the page says, and what Enter
// does then. A module that failed runs again on Enter (one that asked asks again);
// one that never compiles says what helps, and Enter does nothing. No Worker is
// left after a failure. A page that shows another first output than its module's
// (a page built or changed wrongly) says so once its Worker has run the module.
const failureLines = {
  crash: FAILED.crashed,
  unanswered: () => FAILED.unanswered('sched_yield'),
  page: FAILED.page,
  instance: FAILED.notStarted,
  asyncify: () => FAILED.notStarted('Error: the module does not export asyncify_get_state, asyncify_start_unwind, ' +
    'asyncify_stop_unwind, asyncify_start_rewind, asyncify_stop_rewind'),
  compile: notCompiled,
};
const OTHER_QUESTION = 'a question the module does not ask';
const failureCases = Object.fromEntries(
  [...Object.entries(failureLines), ['unlike', FAILED.page]].map(([way, line]) => [
    `fails-${way}`,
    {
      program: (html) =>
        way === 'unlike'
          ? withModule(html, failing.crash.module, Buffer.from(`${OTHER_QUESTION}\n`))
          : withModule(html, failing[way].module),
      async run(ui) {
        if (way === 'unlike') {
          await ui.waitFor(onScreen.matches([OTHER_QUESTION, line]));
        } else if (failing[way].asks) {
          await ui.waitFor(onScreen.is([QUESTION]), 10);
          await ui.typeLine('x');
          await ui.waitFor(onScreen.matches([QUESTION, 'x', line]));
          await ui.type('typed');
          await ui.sleep(300);
          ui.check(onScreen.matches([QUESTION, 'x', line]).test(await ui.screen()), 'keys typed after the failure show');
          await ui.press('Enter');
          await ui.waitFor(onScreen.is([QUESTION]), 10);
          await ui.typeLine('y');
          await ui.waitFor(onScreen.matches([QUESTION, 'y', line]));
        } else {
          await ui.waitFor(onScreen.matches([line]));
          await ui.press('Enter');
          await ui.sleep(500);
          ui.check(onScreen.matches([line]).test(await ui.screen()), 'Enter after the failure left more than its line');
        }
        await ui.expectWorkers(0, 'after the failure');
      },
    },
  ]),
);

export const hostCases = { ...failureCases };
// A host whose own policy forbids what the page needs gets a line that says so, and
// Enter does nothing; the policy of all the page needs (as the README gives it) runs it.
const needs = {
  script: "script-src 'unsafe-inline' 'wasm-unsafe-eval'",
  style: "style-src 'unsafe-inline'",
  worker: 'worker-src blob:',
  icon: 'img-src data:',
};
const policyWith = (parts) => ["default-src 'none'", ...Object.values({ ...needs, ...parts }).filter(Boolean)].join('; ');
for (const [name, parts, line, expected] of [
  ['host-policy-wasm', { script: "script-src 'unsafe-inline'" }, WASM_FORBIDDEN, /wasm|WebAssembly/i],
  ['host-policy-worker', { worker: '' }, WORKER_FORBIDDEN, /worker|blob/i],
]) {
  hostCases[name] = {
    policy: policyWith(parts),
    expected,
    async run(ui) {
      await ui.waitFor(onScreen.matches([line]));
      await ui.press('Enter');
      await ui.sleep(500);
      ui.check(onScreen.matches([line]).test(await ui.screen()), 'Enter under the policy left more than its line');
    },
  };
}
Object.assign(hostCases, {
  'host-policy-met': {
    policy: policyWith({}),
    async run(ui) {
      await ui.waitFor(onScreen.has(ask));
      await ui.typeLine('1');
      await ui.waitFor(onScreen.has(confirm(1)));
    },
  },
  // Closing a tab in the middle of a pause leaves no Worker running. A second tab runs
  // and is closed; this one, idle at its question, keeps its own.
  'close-tab': {
    engines: ['chromium'],
    why: "the browser's own list of its Workers is read over Chromium's DevTools protocol",
    async run(ui) {
      await ui.waitFor(onScreen.has(ask));
      const before = await ui.workers();
      const tab = await ui.raw.context().newPage();
      await tab.goto(ui.raw.url());
      const second = Object.create(ui, { evaluate: { value: (fn, ...args) => tab.evaluate(`(${fn})(...${JSON.stringify(args)})`) } });
      await second.waitFor(onScreen.has(ask));
      await tab.keyboard.type('10');
      await tab.keyboard.press('Enter');
      await second.waitFor(onScreen.has(preparing(10)));
      ui.check((await ui.workers()) === before + 1, 'the second tab runs no Worker');
      await tab.close();
      await ui.expectWorkers(before, 'after the second tab was closed');
    },
  },
});
// In a frame, the page leaves the host's focus and scroll alone: what is typed goes
// to the host's field, from the moment the host has loaded. A click on the console
// gives it the keys, and the frame, of the size the README gives, holds 80 columns.
// Sandboxed, with scripts alone, it runs the same. The frame's top is in the host's
// window, its console below it, where xterm.js draws nothing until it is scrolled to.
const firefoxFrames = 'headless Firefox over WebDriver BiDi moves the focus into no frame of another origin on a click';
for (const [name, attributes, only] of [
  ['frame', ''],
  ['frame-sandboxed', 'sandbox="allow-scripts"', { engines: ['chromium', 'webkit'], why: firefoxFrames }],
]) {
  hostCases[name] = {
    ...only,
    host: `<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><link rel="icon" href="data:,"><title>A host</title></head>
<body>
<input id="search" aria-label="Search">
<p style="height: 540px">The host's own text, above a frame that reaches below the window.</p>
<iframe src="PAGE" width="${frameSize.width}" height="${frameSize.height}" ${attributes}></iframe>
<script>document.getElementById('search').focus();</script>
</body>
</html>`,
    async run(ui) {
      await ui.type('hello world');
      const host = await ui.evaluate(() => ({ typed: document.getElementById('search').value, scrolled: scrollY }));
      ui.check(host.typed === 'hello world', `of "hello world", the host's field got "${host.typed}"`);
      ui.check(host.scrolled === 0, `the host was scrolled by ${host.scrolled} px`);
      const whole = await ui.frame.evaluate(() => document.getElementById('console').getBoundingClientRect().bottom <= innerHeight);
      ui.check(whole, `a frame of ${frameSize.width} x ${frameSize.height} px does not hold the whole console`);
      await ui.evaluate(() => document.querySelector('iframe').scrollIntoView()); // as one scrolls to it
      await ui.frame.click('#console');
      await ui.frame.waitFor(onScreen.has(ask));
      await ui.frame.waitFor(onScreen.is([ask]));
      await ui.typeLine('x'.repeat(80));
      await ui.frame.waitFor(onScreen.is([ask, 'x'.repeat(80), ask]), 10);
      await ui.typeLine('1');
      await ui.frame.waitFor(onScreen.has(confirm(1)));
      await ui.frame.waitFor(onScreen.is([ask, 'x'.repeat(80), ask, '1', preparing(1), confirm(1)]));
    },
  };
}
