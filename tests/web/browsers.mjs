// The page opened in one of three browser engines, each driven by its own client,
// behind one interface: openPage(engine, file, options) serves or opens the page,
// starts the engine with a fresh profile and no background traffic of its own, and
// gives back a ui that types at the page and reads it (see the cases, cases_*.mjs).
//   chromium: Debian's Chromium (PATH, or CHROMIUM), headless, over playwright-core.
//   firefox:  Debian's Firefox ESR (PATH, or FIREFOX), headless, over WebDriver BiDi
//             with puppeteer-core; with the option xKeys, headful in an X server of
//             its own (Xvfb), for keys sent as X events.
//   webkit:   WebKitWebDriver (PATH, or WEBKIT_WEBDRIVER) starting WebKitGTK's
//             MiniBrowser (or MINIBROWSER) in an X server of its own (Xvfb), with
//             selenium-webdriver.
// Every engine gets the same recorder in the page from its first moment, before the
// page's own scripts: the lines as they first show, by the page's clock, and every
// error, unhandled rejection, console.error and refusal by the page's policy that
// the page sees. Chromium and Firefox run it as their preload script;
// WebKitWebDriver has none, so WebKit is given the page with the recorder inline
// at the start of its head.
//
// With the option desktop (startDesktop()), every engine runs headful in that X
// server, with its D-Bus session and accessibility bus if it has them.
//
// The ui, in every engine: engine, origin, url; type(text), press('Control+C'),
// typeLine(text), paste(text), drag(from, to) with points of the viewport;
// evaluate(fn, ...args), its JSON-able result; screen() (the rows as shown, the
// empty ones below the last dropped), linesShown() ([{line, at}] by the page's
// clock); waitFor(condition, seconds), the one wait for the screen, its conditions
// onScreen's, failing with what it saw; poll(done, seconds) for anything else;
// workers() (the browser's Workers, where it tells), expectWorkers(count, what);
// problems() (the recorder's);
// logged and requested (what the engine logged as an error and every URL the page
// asked for, or null where its client does not tell), unexpectedRequests (what the
// HTTP server was asked beside the page); screenshot(path), sleep(ms), check(ok,
// what), raw (the engine's own page or driver), close(); in WebKit, in Firefox with
// xKeys, and on a desktop, display: its X server, for keys sent as X events.
// Beside it: checker(), program() and squash().
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { basename, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { child, folder, mountsIn, poll, removeFolder, startXvfb } from './desktop.mjs';

export const engines = ['chromium', 'firefox', 'webkit'];
export const origins = ['file', 'http'];

// Where the HTTP server puts the page: a deep path, no special headers; and a page
// that frames it, beside it.
const servedPath = '/some/deep/path/virus-installer.html';
const hostPath = '/some/deep/path/host.html';

// A test's checks: check(ok, what) says what failed, and counts it; failures(), the count.
export function checker() {
  let failed = 0;
  return {
    check(ok, what) {
      if (!ok) {
        console.log(`FAILED: ${what}`);
        failed++;
      }
      return ok;
    },
    failures: () => failed,
  };
}

// Run in the page before anything of its own.
function recordPage() {
  window.linesShown = [];
  window.pageProblems = [];
  const problem = (text) => window.pageProblems.push(text);
  addEventListener(
    'error',
    (event) =>
      problem(
        event instanceof ErrorEvent
          ? `error: ${event.message} (${event.filename}:${event.lineno})`
          : `${event.target?.tagName ?? 'something'} failed to load ${event.target?.src ?? event.target?.href ?? ''}`,
      ),
    true,
  );
  addEventListener('unhandledrejection', (event) => problem(`unhandled rejection: ${event.reason}`));
  document.addEventListener('securitypolicyviolation', (event) =>
    problem(`the policy refused ${event.blockedURI || 'something'} (${event.violatedDirective})`),
  );
  const error = console.error;
  console.error = (...args) => {
    problem(`console.error: ${args.join(' ')}`);
    error.apply(console, args);
  };
  document.addEventListener(
    'keydown',
    (event) => {
      if (event.ctrlKey && event.key.toLowerCase() === 'c') window.ctrlCAt = performance.now();
    },
    true,
  );
  const seen = new Set();
  new MutationObserver(() => {
    document.querySelectorAll('.xterm-rows > div').forEach((row, index) => {
      const line = row.textContent.replace(/\u00a0/g, ' ').trimEnd();
      if (line && !seen.has(`${index}:${line}`)) {
        seen.add(`${index}:${line}`);
        window.linesShown.push({ line, at: performance.now() });
      }
    });
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

// The page with the recorder as the first thing in its head, for an engine that
// cannot run a script before the page's own.
const withRecorder = (html) => html.replace('<head>', `<head>\n<script>(${recordPage})();</script>`);

// Serves FILES, by path, each {body, headers}, its body sent whole or as the
// file's RESPOND(body, response) sends it, once its head is written; any other
// request is answered 404 and kept, so that the caller can fail on it (a browser's
// own request for /favicon.ico, say).
async function serve(files) {
  const unexpected = [];
  const server = createServer((request, response) => {
    const file = request.method === 'GET' && files[request.url];
    if (file) {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', ...file.headers });
      if (file.respond) file.respond(file.body, response);
      else response.end(file.body);
    } else {
      unexpected.push(`${request.method} ${request.url}`);
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { server, unexpected, url: (path) => `http://127.0.0.1:${server.address().port}${path}` };
}

export function program(variable, name, debianPackage) {
  if (process.env[variable]) return process.env[variable];
  try {
    return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error(`no ${name} on PATH (Debian package ${debianPackage}), and ${variable} is not set`);
  }
}

// A key as the cases name it ('Enter', 'Control+C', 'Shift+Insert', 'a'): its
// modifiers and the key. A letter under Control or Alt is the lower-case one, as
// such a key comes from a keyboard.
function splitKey(name) {
  const parts = name.length > 1 ? name.split('+') : [name];
  let key = parts.pop() || '+';
  const modifiers = parts;
  if (key.length === 1 && modifiers.length && !modifiers.includes('Shift')) key = key.toLowerCase();
  return { modifiers, key };
}

const pageScreen = () => {
  const rows = [...document.querySelectorAll('.xterm-rows > div')].map((row) =>
    row.textContent.replace(/\u00a0/g, ' ').trimEnd(),
  );
  while (rows.length && rows[rows.length - 1] === '') rows.pop();
  return rows;
};

// Text without its white space, for a screen whose lines may wrap anywhere.
export const squash = (text) => text.replace(/\s+/g, '');
const quoted = (rows) => `  | ${rows.join('\n  | ')}`;

// What ui.waitFor waits for: each says what it is (what) and whether the screen's
// rows show it (test). A line given as a function of a part that differs between
// browsers (matches) is matched with any text in that part's place.
export const onScreen = {
  has: (line) => ({ what: `a line "${line}"`, test: (rows) => rows.includes(line) }),
  is: (expected) => ({
    what: `the screen\n${quoted(expected)}`,
    test: (rows) => JSON.stringify(rows) === JSON.stringify(expected),
  }),
  // However its lines wrap: the screen's text ends with TEXT's, white space aside.
  endsWith: (text) => ({ what: `the screen ending "${text}"`, test: (rows) => squash(rows.join('')).endsWith(squash(text)) }),
  // However its lines wrap: the screen's text is LINES', white space aside.
  matches: (lines) => {
    const escape = (text) => squash(text).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    const pattern = lines.map((line) => (typeof line === 'function' ? line('\0').split('\0').map(escape).join('.+') : escape(line)));
    const whole = new RegExp(`^${pattern.join('')}$`);
    return {
      what: `the screen ${lines.map((l) => (typeof l === 'function' ? l('...') : l)).join(' / ')}`,
      test: (rows) => whole.test(squash(rows.join(''))),
    };
  },
  // The lines the page's recorder saw drawn ([{line, at}]) hold DONE.
  drawn: (what, done) => ({ what, read: (ui) => ui.linesShown(), test: done, show: (lines) => JSON.stringify(lines) }),
};

// The text goes on the event's own clipboardData once it is made: Firefox gives a
// new ClipboardEvent an empty copy of the DataTransfer it is made with.
function pastePage(text) {
  const event = new ClipboardEvent('paste', { clipboardData: new DataTransfer(), bubbles: true, cancelable: true });
  event.clipboardData.setData('text/plain', text);
  document.querySelector('.xterm-helper-textarea').dispatchEvent(event);
}

// The left button pressed at FROM and let go at TO (points of the viewport), the
// mouse moving between, with playwright-core's or puppeteer-core's mouse.
async function dragWith(mouse, from, to) {
  await mouse.move(from.x, from.y);
  await mouse.down();
  await mouse.move(to.x, to.y, { steps: 5 });
  await mouse.up();
}

// What every engine's ui adds on top of its own few calls (evaluate, type, press).
class Ui {
  constructor(engine, origin, check) {
    this.engine = engine;
    this.origin = origin;
    this.check = check;
  }

  async typeLine(text) {
    await this.type(text);
    await this.press('Enter');
  }

  paste(text) {
    return this.evaluate(pastePage, text);
  }

  screen() {
    return this.evaluate(pageScreen);
  }

  linesShown() {
    return this.evaluate(() => window.linesShown);
  }

  sleep(ms) {
    return new Promise((done) => setTimeout(done, ms));
  }

  // Asks DONE (which may be async) every 10 ms until it holds or SECONDS pass; its last answer.
  async poll(done, seconds) {
    const deadline = performance.now() + seconds * 1000;
    let answer = await done();
    while (!answer && performance.now() < deadline) {
      await this.sleep(10);
      answer = await done();
    }
    return answer;
  }

  // The one wait of the cases: until the screen shows CONDITION (one of onScreen's),
  // at most SECONDS; what it read last if it did, else a failed check that says
  // what was waited for and what was seen instead (where not QUIET) and false.
  async waitFor(condition, seconds = 20, { quiet = false } = {}) {
    const read = condition.read ?? ((ui) => ui.screen());
    let seen;
    if (await this.poll(async () => condition.test((seen = await read(this))), seconds)) return seen;
    if (!quiet) this.check(false, `no ${condition.what} within ${seconds} s; seen:\n${condition.show?.(seen) ?? quoted(seen)}`);
    return false;
  }

  // The Workers running in the browser, by its own list of targets: Chromium's
  // alone tells, so elsewhere null.
  async workers() {
    if (this.engine !== 'chromium') return null;
    this.cdp ??= await this.raw.context().browser().newBrowserCDPSession();
    return (await this.cdp.send('Target.getTargets')).targetInfos.filter((target) => target.type === 'worker').length;
  }

  // Where the browser tells, COUNT Workers run, within 2 s; WHAT says when.
  async expectWorkers(count, what) {
    if (this.engine !== 'chromium') return;
    let seen;
    await this.poll(async () => (seen = await this.workers()) === count, 2);
    this.check(seen === count, `${seen} Workers run ${what}, not ${count}`);
  }

  // What the page's recorder saw go wrong.
  problems() {
    return this.evaluate(() => window.pageProblems);
  }
}

const chromiumArgs = [
  '--disable-gpu',
  // No background traffic of Chromium's own, which this machine's network refuses.
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  // What is left (Google's accounts, autofill and update hosts, and secure DNS's
  // probes) goes to a proxy nobody runs, and so nowhere; Chromium never sends its
  // own host, 127.0.0.1, to a proxy.
  '--proxy-server=http://127.0.0.1:9',
];

// What the engine itself saw, where its client tells: errors and requests. playwright
// and puppeteer name these events alike.
function keepEngineLog(ui, page) {
  ui.logged = [];
  ui.requested = [];
  page.on('pageerror', (error) => ui.logged.push(error.message));
  page.on('console', (message) => message.type() === 'error' && ui.logged.push(message.text()));
  page.on('request', (request) => ui.requested.push(request.url()));
}

// A headful browser's window on an X server with no window manager: given the X
// server's focus, and a click in its blank page the keys, before the page opens, or
// they stay in its address bar (and a screen reader reads the whole page out as it
// loads).
async function focusWindow(env, windowClass, viewport) {
  const xdotool = (...args) => execFileSync('xdotool', args, { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  const window = await poll(() => {
    try {
      return xdotool('search', '--onlyvisible', '--class', windowClass).split('\n')[0];
    } catch {
      return null;
    }
  }, 20, `the ${windowClass} window`);
  xdotool('windowfocus', '--sync', window);
  xdotool('mousemove', '--sync', String(Math.round(viewport.width / 2)), String(Math.round(viewport.height / 2)), 'click', '1');
}

// On a desktop, headful in its X server, with the window the size of the viewport
// and, where it has an accessibility bus, a tree for it from the start.
async function openChromium(ui, url, { viewport, phone, scrollbars, desktop }) {
  const { chromium, devices } = await import('playwright-core');
  const onDesktop = desktop
    ? ['--window-position=0,0', `--window-size=${viewport.width},${viewport.height}`,
      ...(desktop.accessibility ? ['--force-renderer-accessibility'] : [])]
    : [];
  const browser = await chromium.launch({
    executablePath: program('CHROMIUM', 'chromium', 'chromium'),
    args: [...chromiumArgs, ...onDesktop],
    ignoreDefaultArgs: scrollbars ? ['--hide-scrollbars'] : [],
    ...(desktop && { headless: false, env: desktop.env }),
  });
  try {
    const context = await browser.newContext(phone ? devices['Pixel 7'] : { viewport: desktop ? null : viewport });
    const page = await context.newPage();
    keepEngineLog(ui, page);
    await page.addInitScript(recordPage);
    if (desktop) await focusWindow(desktop.env, 'Chromium', viewport);
    await page.goto(url);
    ui.raw = page;
    ui.phoneViewport = phone ? devices['Pixel 7'].viewport : null;
    ui.evaluate = (fn, ...args) => page.evaluate(`(${fn})(...${JSON.stringify(args)})`);
    ui.type = (text) => page.keyboard.type(text);
    ui.press = (key) => page.keyboard.press(key);
    ui.drag = (from, to) => dragWith(page.mouse, from, to);
    ui.screenshot = (path) => page.screenshot({ path });
    const frame = () => page.frames().find((f) => f !== page.mainFrame());
    ui.frameEvaluate = (fn, ...args) => frame().evaluate(`(${fn})(...${JSON.stringify(args)})`);
    ui.frameClick = (selector) => page.frameLocator('iframe').locator(selector).click();
    ui.closeEngine = () => browser.close();
  } catch (error) {
    await browser.close();
    throw error;
  }
}

// With X keys, Firefox runs headful in an X server of its own, whose keys go to its
// window as a person's do; on a desktop, headful in its X server.
async function openFirefox(ui, url, { viewport, phone, xKeys, desktop }) {
  if (phone) throw new Error('only Chromium emulates a phone');
  const puppeteer = (await import('puppeteer-core')).default;
  const own = xKeys && !desktop ? await startXvfb() : null;
  const x = desktop ?? own;
  const env = desktop ? { ...desktop.env, DISPLAY: x.display } : own ? { ...process.env, ...own.env } : process.env;
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: program('FIREFOX', 'firefox-esr', 'firefox-esr'),
      headless: !x,
      // puppeteer-core's fresh profile turns Firefox's own traffic off (updates,
      // telemetry, safe browsing, remote settings); a release build takes the
      // profile's server for remote settings only with this set. Its focus is
      // faked unless real keys are to reach it.
      env: { ...env, MOZ_REMOTE_SETTINGS_DEVTOOLS: '1' },
      ...(x && { extraPrefsFirefox: { 'focusmanager.testmode': false } }),
    });
  } catch (error) {
    await own?.stop();
    throw error;
  }
  try {
    const [page] = await browser.pages();
    await page.setViewport(viewport); // the first page does not get a launch's default
    keepEngineLog(ui, page);
    await page.evaluateOnNewDocument(recordPage);
    if (x) {
      ui.display = x.display;
      await focusWindow(env, 'firefox', viewport);
    }
    await page.goto(url);
    ui.raw = page;
    ui.evaluate = (fn, ...args) => page.evaluate(fn, ...args);
    ui.type = (text) => page.keyboard.type(text);
    ui.press = async (name) => {
      const { modifiers, key } = splitKey(name);
      for (const modifier of modifiers) await page.keyboard.down(modifier);
      await page.keyboard.press(key);
      for (const modifier of modifiers.reverse()) await page.keyboard.up(modifier);
    };
    ui.drag = (from, to) => dragWith(page.mouse, from, to);
    ui.screenshot = (path) => page.screenshot({ path });
    const frame = () => page.frames().find((f) => f !== page.mainFrame());
    ui.frameEvaluate = (fn, ...args) => frame().evaluate(fn, ...args);
    // A click in the frame through the whole window, as a person's is: the frame's
    // own element click leaves a sandboxed frame unfocused.
    ui.frameClick = async (selector) => {
      const box = await (await frame().$(selector)).boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    };
    ui.closeEngine = async () => {
      await browser.close();
      await own?.stop();
    };
  } catch (error) {
    await browser.close();
    await own?.stop();
    throw error;
  }
}

// A port nobody listens on now, for WebKitWebDriver.
async function freePort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

// WebKitGTK's MiniBrowser, which Debian keeps out of PATH, or MINIBROWSER.
function miniBrowser() {
  if (process.env.MINIBROWSER) return process.env.MINIBROWSER;
  const found = execFileSync('sh', ['-c', 'ls /usr/lib/*/webkit2gtk-4.1/MiniBrowser 2>/dev/null | head -n 1'], {
    encoding: 'utf8',
  }).trim();
  if (!found) throw new Error('no /usr/lib/*/webkit2gtk-4.1/MiniBrowser (Debian package libwebkit2gtk-4.1-0), and MINIBROWSER is not set');
  return found;
}

// In an X server always, its own unless on a desktop.
async function openWebKit(ui, url, { viewport, phone, desktop }) {
  if (phone) throw new Error('only Chromium emulates a phone');
  const { Builder, By, Key, Origin } = await import('selenium-webdriver');
  const home = folder('webkit-');
  const stops = [() => removeFolder(home)];
  // Nothing may be mounted in its home while it runs (a document portal: see
  // desktop.mjs's ownSession), as then the home cannot be removed.
  const stop = async () => {
    const mounted = mountsIn(home);
    for (const s of stops.reverse()) await s();
    if (mounted.length) throw new Error(`mounted in WebKit's home as it ran: ${mounted.join(', ')}`);
  };
  try {
    const x = desktop ?? (await startXvfb());
    if (!desktop) stops.push(x.stop);
    ui.display = x.display;
    const port = await freePort();
    const env = {
      ...(desktop ? { ...desktop.env, DISPLAY: x.display } : { ...process.env, ...x.env }),
      HOME: home,
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      ...(!desktop?.accessibility && { NO_AT_BRIDGE: '1' }),
      // Xvfb has no GPU to share buffers with, and WebKit's way round it there holds
      // each frame back by 100 to 300 ms, the line a pause follows included.
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    };
    const driverProcess = child(program('WEBKIT_WEBDRIVER', 'WebKitWebDriver', 'webkit2gtk-driver'), [`--port=${port}`], { env });
    stops.push(driverProcess.stop);
    const driver = await connect(Builder, port, () => driverProcess.output);
    stops.push(() => driver.quit().catch(() => {}));
    // The window is the viewport and MiniBrowser's bar above it: grown by the bar.
    const window = driver.manage().window();
    await window.setRect({ x: 0, y: 0, width: viewport.width, height: viewport.height });
    const [width, height] = await driver.executeScript('return [innerWidth, innerHeight]');
    await window.setRect({ width: 2 * viewport.width - width, height: 2 * viewport.height - height });
    ui.logged = null; // WebKitWebDriver reports nothing the page logs
    ui.requested = null; // nor what it asks for
    if (desktop) await focusWindow(env, 'MiniBrowser', viewport);
    await driver.get(url);
    ui.raw = driver;
    ui.evaluate = (fn, ...args) => driver.executeScript(`return (${fn}).apply(null, arguments)`, ...args);
    ui.type = (text) => driver.actions().sendKeys(text).perform();
    ui.press = (name) => {
      const { modifiers, key } = splitKey(name);
      const named = (k) => (k.length === 1 ? k : Key[webdriverKeys[k] ?? k.toUpperCase()]);
      let actions = driver.actions();
      for (const modifier of modifiers) actions = actions.keyDown(named(modifier));
      actions = actions.keyDown(named(key)).keyUp(named(key));
      for (const modifier of [...modifiers].reverse()) actions = actions.keyUp(named(modifier));
      return actions.perform();
    };
    const at = ({ x, y }) => ({ x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT });
    ui.drag = (from, to) =>
      driver.actions({ async: true }).move(at(from)).press().move({ ...at(to), duration: 100 }).release().perform();
    ui.screenshot = async (path) => writeFileSync(path, Buffer.from(await driver.takeScreenshot(), 'base64'));
    const inFrame = async (act) => {
      await driver.switchTo().frame(0);
      try {
        return await act();
      } finally {
        await driver.switchTo().defaultContent();
      }
    };
    ui.frameEvaluate = (fn, ...args) =>
      inFrame(() => driver.executeScript(`return (${fn}).apply(null, arguments)`, ...args));
    ui.frameClick = (selector) => inFrame(() => driver.findElement(By.css(selector)).click());
    ui.closeEngine = stop;
  } catch (error) {
    await stop();
    throw error;
  }
}

// selenium-webdriver's names for the keys whose names differ from the cases'.
const webdriverKeys = {
  Control: 'CONTROL',
  Backspace: 'BACK_SPACE',
  ArrowLeft: 'ARROW_LEFT',
  ArrowRight: 'ARROW_RIGHT',
  ArrowUp: 'ARROW_UP',
  ArrowDown: 'ARROW_DOWN',
  PageUp: 'PAGE_UP',
  PageDown: 'PAGE_DOWN',
};

// A session with MiniBrowser, once WebKitWebDriver listens.
async function connect(Builder, port, output) {
  const capabilities = {
    browserName: 'MiniBrowser',
    'webkitgtk:browserOptions': {
      binary: miniBrowser(),
      args: ['--automation'],
    },
  };
  const deadline = performance.now() + 20000;
  for (;;) {
    try {
      return await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
    } catch (error) {
      const listening = !/ECONNREFUSED/.test(`${error.message} ${error.cause?.code ?? ''} ${error.code ?? ''}`);
      if (listening || performance.now() > deadline) throw new Error(`no WebKit session: ${error.message}\n${output()}`);
      await new Promise((done) => setTimeout(done, 100));
    }
  }
}

const openers = { chromium: openChromium, firefox: openFirefox, webkit: openWebKit };

// Opens FILE in ENGINE from ORIGIN ('file' or 'http'). CHECK(ok, what) is told of
// each failed expectation. The ui's close() stops the engine and the server.
// A case may change what is opened: PROGRAM(html) gives the page to open in place of
// FILE's; POLICY is a Content-Security-Policy of the host's, sent as a header over
// HTTP and, from file://, put in the page as a <meta> (which the browser enforces
// beside the page's own just the same); HOST is a page that frames the page (its
// <iframe src="PAGE">), opened in its place; the page inside is then ui.frame, a ui
// of its own with click(selector). RESPOND(html, response), over HTTP alone, sends
// the page as a host of the case's own does, its head written already (slowly, say).
// DESKTOP, from startDesktop(), runs the engine headful in that X server, with its
// env (and so its D-Bus session and accessibility bus), its window given the keys
// before the page opens.
export async function openPage(engine, file, { origin = 'file', viewport = { width: 1000, height: 640 }, phone = false,
  scrollbars = false, xKeys = false, check = () => {}, program = null, policy = null, host = null, respond = null,
  desktop = null } = {}) {
  if (!openers[engine]) throw new Error(`no engine ${engine}: one of ${engines.join(', ')}`);
  if (!origins.includes(origin)) throw new Error(`no origin ${origin}: one of ${origins.join(', ')}`);
  if (respond && origin !== 'http') throw new Error('a host of its own serves the page over HTTP alone');
  const ui = new Ui(engine, origin, check);
  let html = readFileSync(resolve(file), 'utf8');
  if (program) html = program(html);
  if (policy && origin === 'file') {
    html = html.replace('<head>', `<head>\n<meta http-equiv="Content-Security-Policy" content="${policy}">`);
  }
  const withScript = (page) => (engine === 'webkit' ? withRecorder(page) : page);
  const name = basename(servedPath);
  const hostHtml = host && withScript(host.replace('PAGE', name));
  let url;
  let copy = null;
  let served = null;
  if (origin === 'http') {
    const headers = policy ? { 'Content-Security-Policy': policy } : {};
    const files = { [servedPath]: { body: withScript(html), headers, respond } };
    if (host) files[hostPath] = { body: hostHtml };
    served = await serve(files);
    url = served.url(servedPath);
  } else if (engine === 'webkit' || program || policy || host) {
    copy = folder('page-');
    url = pathToFileURL(join(copy, name)).href;
    writeFileSync(new URL(url), withScript(html));
    if (host) writeFileSync(join(copy, basename(hostPath)), hostHtml);
  } else {
    url = pathToFileURL(resolve(file)).href;
  }
  ui.url = url;
  ui.hostUrl = host ? new URL(basename(hostPath), url).href : null;
  ui.unexpectedRequests = served?.unexpected ?? [];
  try {
    await openers[engine](ui, ui.hostUrl ?? url, { viewport, phone, scrollbars, xKeys, desktop });
  } catch (error) {
    served?.server.close();
    if (copy) removeFolder(copy);
    throw error;
  }
  if (host) {
    ui.frame = Object.create(ui, {
      evaluate: { value: ui.frameEvaluate },
      click: { value: ui.frameClick },
    });
  }
  ui.close = async () => {
    await ui.closeEngine();
    served?.server.close();
    if (copy) removeFolder(copy);
  };
  return ui;
}
