// The page's cases of a run as the program makes it: a whole install, with its
// pauses held to their lengths (the one page case that times them; the others
// check order and content), Ctrl-C in a pause, runs again after an end or a stop,
// the keys between runs (Ctrl-D starting none, no key typed there reaching the
// next), and the first question shown before the program runs.
// Each case is {run(ui, screenshot), and any of openPage's options}; engines (and
// why) or origins where it runs in fewer than all (page.mjs runs them).
import { onScreen } from './browsers.mjs';
import { ASK as ask, BYE, COMPLETE, confirm, INSTALLING, preparing, REFUSAL as refusal, REFUSED_AT, SUCCESS } from './dialogue.mjs';
import { CLOSING, EARLY, LATE, preparation } from './pauses.mjs';
import { ENDED as ended, STOPPED as stopped } from '../../src/web/texts.mjs';

// The gap between a line's showing and the next's, in seconds, against bounds: a
// pause's length, or MIN to MAX.
function expectGap(ui, shown, line, min, max = min) {
  if (min === max) [min, max] = [min - EARLY, max + LATE];
  const i = shown.findIndex((s) => s.line === line);
  if (!ui.check(i >= 0 && i + 1 < shown.length, `no line after "${line}"`)) return;
  const gap = (shown[i + 1].at - shown[i].at) / 1000;
  console.log(`  ${line.padEnd(60)} then ${gap.toFixed(3)} s`);
  ui.check(gap >= min && gap <= max, `"${line}" came ${gap.toFixed(3)} s before the next line, expected ${min} to ${max} s`);
}

// The page's own thread answers at once, however busy the Worker is: a task queued
// on it runs soon, by the page's clock.
async function expectResponsive(ui) {
  const ms = await ui.evaluate(
    () =>
      new Promise((done) => {
        const queued = performance.now();
        setTimeout(() => done(performance.now() - queued), 0);
      }),
  );
  ui.check(ms < 250, `the page took ${ms.toFixed(0)} ms to run a task while the program ran`);
}

// Run in the page before its own scripts: the module's bytes are held back until
// the case calls window.releaseInflate().
function holdInflate() {
  const Inflate = window.DecompressionStream;
  const held = new Promise((release) => (window.releaseInflate = release));
  window.DecompressionStream = class {
    constructor(format) {
      const inflate = new Inflate(format);
      this.writable = inflate.writable;
      this.readable = inflate.readable.pipeThrough(new TransformStream({ start: () => held }));
    }
  };
}

// The cases whose time goes on the program's pauses run from file:// alone: once the
// page has loaded, its origin has no part in the run, and the other cases load it
// from both.
const fromFile = ['file'];

export const runCases = {
  // A whole run: every line, each before its pause, and the closing pause.
  install: {
    origins: fromFile,
    async run(ui, screenshot) {
      await ui.waitFor(onScreen.has(ask));
      // Answered as a person reads the question first: typed within a moment of it,
      // as a driver can, Firefox on a loaded machine drew the next lines up to 0.3 s
      // late (3 of 36 runs, 12 at once), in the work it does as the page starts its
      // program (type-ahead types ahead at once).
      await ui.sleep(1500);
      await ui.typeLine('2');
      await ui.waitFor(onScreen.has(preparing(2)));
      await expectResponsive(ui);
      await ui.waitFor(onScreen.has(confirm(2)));
      await ui.typeLine('yes');
      await ui.waitFor(onScreen.has(SUCCESS));
      await expectResponsive(ui);
      await ui.waitFor(onScreen.has(ended));
      await ui.waitFor(onScreen.is([ask, '2', preparing(2), confirm(2), 'yes', INSTALLING, COMPLETE, COMPLETE, SUCCESS, ended]));
      const shown = await ui.linesShown();
      expectGap(ui, shown, preparing(2), preparation(2));
      expectGap(ui, shown, INSTALLING, 0.2, 6);
      expectGap(ui, shown, COMPLETE, 0.2, 6); // the first, before the second's pause
      expectGap(ui, shown, SUCCESS, CLOSING);
      if (screenshot) await ui.screenshot(screenshot);
    },
  },
  // Ctrl-C in the middle of a pause stops the program in it, not after it, and says
  // so: by the page's clock, the line that says so comes before the pause would
  // have ended (how soon is the benchmark's to show).
  'ctrl-c': {
    origins: fromFile,
    async run(ui) {
      await ui.waitFor(onScreen.has(ask));
      await ui.typeLine('10');
      await ui.waitFor(onScreen.has(preparing(10)));
      await ui.press('Control+C');
      const shown = await ui.waitFor(onScreen.drawn(`a line "${stopped}" drawn`, (lines) => lines.some((l) => l.line === stopped)));
      if (shown) {
        const at = (line) => shown.find((l) => l.line === line).at;
        const ms = at(stopped) - at(preparing(10));
        console.log(`  stopped ${(ms / 1000).toFixed(3)} s into a pause of ${preparation(10)} s`);
        ui.check(ms < preparation(10) * 1000, `the program was stopped ${(ms / 1000).toFixed(3)} s into a pause of ${preparation(10)} s`);
      }
      await ui.sleep(preparation(10) * 1000 + 500); // past the end of the preparation pause
      await ui.waitFor(onScreen.is([ask, '10', preparing(10), '^C', stopped]));
    },
  },
  // Enter typed ahead before the end does not start a run; Enter after it clears the console and does.
  again: {
    origins: fromFile,
    async run(ui) {
      await ui.waitFor(onScreen.has(ask));
      await ui.typeLine('1');
      await ui.waitFor(onScreen.has(confirm(1)));
      await ui.typeLine('n');
      await ui.waitFor(onScreen.has(BYE));
      await ui.type('typed');
      await ui.press('Enter');
      await ui.type('ahead');
      await ui.waitFor(onScreen.has(ended));
      await ui.sleep(500);
      await ui.waitFor(onScreen.is([ask, '1', preparing(1), confirm(1), 'n', BYE, 'typed', 'ahead', ended]));
      await ui.press('Enter');
      await ui.waitFor(onScreen.has(ask), 5);
      await ui.waitFor(onScreen.is([ask]));
      await ui.typeLine('1');
      await ui.waitFor(onScreen.has(confirm(1)));
      await ui.typeLine('y');
      await ui.waitFor(onScreen.has(COMPLETE), 15);
    },
  },
  // Ctrl-C and Enter at once, again and again: each new run's screen holds its own
  // lines alone, and the stopped run's Worker is gone. At once is before the page has
  // drawn the line that says the program was stopped, as a person's two quick keys
  // often are (and a driver's two presses never quite are): the two keys' own events,
  // sent to the console's text field in one task, or Enter in the next task, ahead of
  // the terminal's drawing.
  'stop-and-again': {
    async run(ui) {
      for (let i = 0; i < 6; i++) {
        if (!(await ui.waitFor(onScreen.is([ask]), 10))) break;
        await ui.typeLine('10');
        await ui.waitFor(onScreen.has(preparing(10)));
        await ui.evaluate((sameTask) => {
          const press = (init) =>
            document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
          press({ key: 'c', code: 'KeyC', keyCode: 67, ctrlKey: true });
          const enter = () => press({ key: 'Enter', code: 'Enter', keyCode: 13 });
          if (sameTask) enter();
          else setTimeout(enter);
        }, i % 2 === 0);
      }
      await ui.waitFor(onScreen.is([ask]), 10);
      await ui.expectWorkers(1, 'after six runs stopped and one started');
    },
  },
  // Between runs keys show nothing, Ctrl-C does nothing, and Enter alone counts. The
  // question shows with the Enter that starts the run, so more Enters are echoed at
  // it, as in a terminal (and the program skips empty lines).
  'between-runs': {
    async run(ui) {
      await ui.waitFor(onScreen.has(ask));
      await ui.press('Control+D');
      await ui.waitFor(onScreen.has(ended));
      const end = [...Array(REFUSED_AT).fill(ask), refusal, ended];
      await ui.press('Control+C');
      await ui.type('typed');
      await ui.sleep(300);
      await ui.waitFor(onScreen.is(end));
      await ui.expectWorkers(0, 'after the end');
      await ui.press('Enter');
      await ui.press('Enter');
      await ui.press('Enter');
      await ui.sleep(300);
      await ui.typeLine('1');
      await ui.waitFor(onScreen.has(confirm(1)));
      await ui.waitFor(onScreen.is([ask, '', '', '1', preparing(1), confirm(1)]));
    },
  },
  // Ctrl-D at the end starts no run, at the start of a line or after keys typed
  // there: only Enter does.
  'ctrl-d-at-the-end': {
    async run(ui) {
      await ui.waitFor(onScreen.has(ask));
      await ui.typeLine('1');
      await ui.waitFor(onScreen.has(confirm(1)));
      await ui.typeLine('n');
      await ui.waitFor(onScreen.has(ended));
      await ui.press('Control+D');
      await ui.type('typed');
      await ui.press('Control+D');
      await ui.sleep(500);
      await ui.waitFor(onScreen.is([ask, '1', preparing(1), confirm(1), 'n', BYE, ended]));
      await ui.expectWorkers(0, 'after Ctrl-D at the end');
      await ui.press('Enter');
      await ui.waitFor(onScreen.is([ask]));
    },
  },
  // Keys typed at the end, and what comes after the Enter that starts the next run
  // before that run has begun (the rest of a paste), never reach the new run: it
  // reads only what is typed at its question.
  'typed-before-a-run': {
    async run(ui) {
      await ui.waitFor(onScreen.has(ask));
      await ui.press('Control+D');
      await ui.waitFor(onScreen.has(ended));
      await ui.type('typed');
      await ui.press('Enter');
      await ui.waitFor(onScreen.is([ask]));
      await ui.typeLine('1');
      await ui.waitFor(onScreen.has(confirm(1)));
      await ui.waitFor(onScreen.is([ask, '1', preparing(1), confirm(1)]));
      await ui.press('Control+C');
      await ui.waitFor(onScreen.has(stopped));
      await ui.paste('pasted\nahead');
      await ui.sleep(300);
      await ui.waitFor(onScreen.is([ask]));
      await ui.typeLine('1');
      await ui.waitFor(onScreen.has(confirm(1)));
      await ui.waitFor(onScreen.is([ask, '1', preparing(1), confirm(1)]));
    },
  },
  // The first question shows at once, before the program runs: its module is held
  // back here until the case lets it come. Keys typed meanwhile show as typed, and
  // the program reads them once it runs. A run again starts from the module
  // compiled already, and its screen holds its question alone.
  starting: {
    program: (html) => html.replace('<head>', `<head>\n<script>(${holdInflate})();</script>`),
    async run(ui) {
      await ui.waitFor(onScreen.has(ask), 5);
      await ui.typeLine('5');
      await ui.sleep(300);
      await ui.waitFor(onScreen.is([ask, '5']));
      await ui.evaluate(() => window.releaseInflate());
      await ui.waitFor(onScreen.has(preparing(5)));
      await ui.press('Control+C');
      await ui.waitFor(onScreen.has(stopped));
      await ui.press('Enter');
      await ui.waitFor(onScreen.is([ask]));
      await ui.typeLine('1');
      await ui.waitFor(onScreen.has(confirm(1)));
      await ui.waitFor(onScreen.is([ask, '1', preparing(1), confirm(1)]));
    },
  },
};
