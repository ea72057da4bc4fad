// One case of the page run as every case is run: the page opened in its engine from
// its origin with the case's options (browsers.mjs), the keys in the console at once
// (unless the page is in a host's frame), the case's own checks, then the checks
// every case gets: no error or refusal by the policy that the page sees or its engine
// logs, no request off the page's origin, every character on its cell, one tree for
// screen readers. A case is {run(ui, screenshot), openPage's options, expected (a
// RegExp of what the page may see go wrong, as it should)}. A test that opens the
// page its own way (the screen reader's, on a desktop of its own) calls
// checkAfterCase itself.
import { checker, openPage } from './browsers.mjs';

// Each character of each row of the console against the cell grid: its box starts
// where its column does, a column being the screen's width over the columns. The
// columns are the screen's width over the width of a "W" in the console's font, as
// xterm.js measures it. Returns the characters off their cells, the first few.
function charactersOffTheirCells() {
  const screen = document.querySelector('.xterm-screen');
  const rows = document.querySelector('.xterm-rows');
  const style = getComputedStyle(rows);
  const context = document.createElement('canvas').getContext('2d');
  context.font = `${style.fontSize} ${style.fontFamily}`;
  const width = screen.getBoundingClientRect().width;
  const cell = width / Math.round(width / context.measureText('W').width);
  const off = [];
  for (const row of rows.children) {
    const left = row.getBoundingClientRect().left;
    const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
    let column = 0;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let i = 0; i < node.length; i++, column++) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const box = range.getBoundingClientRect();
        const by = box.left - left - column * cell;
        if (Math.abs(by) > cell / 4 && off.length < 5) {
          const text = row.textContent.trimEnd();
          off.push(`"${node.data[i]}" in column ${column} of "${text}" is ${by.toFixed(1)} px off its cell`);
        }
      }
    }
  }
  return off;
}

// What every case checks in every engine, after its own checks: in the page, and
// in the page that frames it if any. A case's EXPECTED (a RegExp) matches what the
// page may see and log as it should, as a host's policy refusing WebAssembly.
export async function checkAfterCase(ui, expected) {
  const console_ = ui.frame ?? ui;
  ui.check((await console_.evaluate(() => document.querySelectorAll('.xterm-accessibility-tree').length)) === 1,
    'the console has no screen-reader tree');
  ui.check(await console_.evaluate(() => document.querySelector('#notices').getClientRects().length > 0),
    'the page shows no licence and notices');
  const off = await console_.evaluate(charactersOffTheirCells);
  ui.check(off.length === 0, `characters drawn off their cells:\n  ${off.join('\n  ')}`);
  const unexpected = (seen) => seen.filter((problem) => !expected?.test(problem));
  const problems = unexpected([...(await ui.problems()), ...(ui.frame ? await ui.frame.problems() : [])]);
  ui.check(problems.length === 0, `the page saw: ${problems.join('; ')}`);
  if (ui.logged) ui.check(unexpected(ui.logged).length === 0, `errors logged: ${unexpected(ui.logged).join('; ')}`);
  const ours = [ui.url, ui.hostUrl].filter(Boolean).map((url) => new URL(url));
  const offOrigin = (ui.requested ?? []).filter((request) => {
    const u = new URL(request);
    if (u.protocol === 'blob:' || u.protocol === 'data:') return false;
    return !ours.some((page) => (u.protocol === 'file:' ? u.href === page.href : u.origin === page.origin));
  });
  ui.check(offOrigin.length === 0, `requests off the page's origin: ${offOrigin.join(' ')}`);
  ui.check(ui.unexpectedRequests.length === 0, `asked of the server beside the page: ${ui.unexpectedRequests.join(', ')}`);
}

// Runs CASE, named NAME, in ENGINE from ORIGIN on the page at PAGEPATH; prints how it
// went and exits with 1 if a check failed, else 0.
export async function runCase(name, { run, expected, ...options }, engine, origin, pagePath, screenshot) {
  const { check, failures } = checker();
  const ui = await openPage(engine, pagePath, { ...options, origin, check });
  try {
    // A page of its own takes the keys at once (one in a frame must not: see frame).
    if (!options.host) {
      const focused = () => ui.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea'));
      check(await ui.poll(focused, 5), 'the console does not have the keyboard focus');
    }
    await run(ui, screenshot);
    await checkAfterCase(ui, expected);
  } finally {
    await ui.close();
  }
  const title = `${name} in ${engine} from ${origin}`;
  console.log(failures() ? `${title}: ${failures()} failed` : `${title}: passed`);
  process.exit(failures() ? 1 : 0);
}
