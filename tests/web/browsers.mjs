// The page opened in one of three browser engines, each driven by its own client,
// behind one interface: openPage(engine, file, options) serves or opens the page,
// starts the engine with a fresh profile and no background traffic of its own, and
// gives back a ui that types at the page and reads it (see page.mjs's cases).
//   chromium: Debian's Chromium (PATH, or CHROMIUM), headless, over playwright-core.
//   firefox:  Debian's Firefox ESR (PATH, or FIREFOX), headless, over WebDriver BiDi
//             with puppeteer-core.
//   webkit:   WebKitWebDriver (PATH, or WEBKIT_WEBDRIVER) starting WebKitGTK's
//             MiniBrowser in an X server of its own (Xvfb), with selenium-webdriver.
// Every engine gets the same recorder in the page from its first moment, before the
// page's own scripts: the lines as they first show, by the page's clock, and every
// error, unhandled rejection and refusal by the page's policy that the page sees.
// Chromium and Firefox run it as their preload script; WebKitWebDriver has none, so
// WebKit is given the page with the recorder inline at the start of its head.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

export const engines = ['chromium', 'firefox', 'webkit'];
export const origins = ['file', 'http'];

// Where the HTTP server puts the page: a deep path, no special headers.
const servedPath = '/some/deep/path/virus-installer.html';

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

// Serves the page alone; any other request is answered 404 and kept, so that the
// caller can fail on it (a browser's own request for /favicon.ico, say).
async function serve(body) {
  const unexpected = [];
  const server = createServer((request, response) => {
    if (request.method === 'GET' && request.url === servedPath) {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(body);
    } else {
      unexpected.push(`${request.method} ${request.url}`);
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { server, unexpected, url: `http://127.0.0.1:${server.address().port}${servedPath}` };
}

function program(variable, name, debianPackage) {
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

// The text goes on the event's own clipboardData once it is made: Firefox gives a
// new ClipboardEvent an empty copy of the DataTransfer it is made with.
function pastePage(text) {
  const event = new ClipboardEvent('paste', { clipboardData: new DataTransfer(), bubbles: true, cancelable: true });
  event.clipboardData.setData('text/plain', text);
  document.querySelector('.xterm-helper-textarea').dispatchEvent(event);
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

  async waitForLine(text, seconds = 20) {
    const deadline = performance.now() + seconds * 1000;
    while (performance.now() < deadline) {
      if ((await this.screen()).includes(text)) return true;
      await this.sleep(10);
    }
    this.check(false, `no line "${text}" within ${seconds} s; the screen:\n  | ${(await this.screen()).join('\n  | ')}`);
    return false;
  }

  async expectScreen(expected) {
    const actual = await this.screen();
    const same = JSON.stringify(actual) === JSON.stringify(expected);
    this.check(same, `the screen differs; expected:\n  | ${expected.join('\n  | ')}\nactual:\n  | ${actual.join('\n  | ')}`);
    return same;
  }

  // What the page's recorder saw go wrong: errors, unhandled rejections, refusals
  // by the policy. Beside it, where the engine's client tells, logged is what the
  // engine logged as an error and requested every URL the page asked for (else null).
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

async function openChromium(ui, url, { viewport, phone }) {
  const { chromium, devices } = await import('playwright-core');
  const browser = await chromium.launch({ executablePath: program('CHROMIUM', 'chromium', 'chromium'), args: chromiumArgs });
  try {
    const context = await browser.newContext(phone ? devices['Pixel 7'] : { viewport });
    const page = await context.newPage();
    ui.logged = [];
    ui.requested = [];
    page.on('pageerror', (error) => ui.logged.push(error.message));
    page.on('console', (message) => message.type() === 'error' && ui.logged.push(message.text()));
    page.on('request', (request) => ui.requested.push(request.url()));
    await page.addInitScript(recordPage);
    await page.goto(url);
    ui.raw = page;
    ui.phoneViewport = phone ? devices['Pixel 7'].viewport : null;
    ui.evaluate = (fn, ...args) => page.evaluate(`(${fn})(...${JSON.stringify(args)})`);
    ui.type = (text) => page.keyboard.type(text);
    ui.press = (key) => page.keyboard.press(key);
    ui.screenshot = (path) => page.screenshot({ path });
    ui.closeEngine = () => browser.close();
  } catch (error) {
    await browser.close();
    throw error;
  }
}

async function openFirefox(ui, url, { viewport, phone }) {
  if (phone) throw new Error('only Chromium emulates a phone');
  const puppeteer = (await import('puppeteer-core')).default;
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: program('FIREFOX', 'firefox-esr', 'firefox-esr'),
    headless: true,
    defaultViewport: viewport,
    // puppeteer-core's fresh profile turns Firefox's own traffic off (updates,
    // telemetry, safe browsing, remote settings); a release build takes the
    // profile's server for remote settings only with this set.
    env: { ...process.env, MOZ_REMOTE_SETTINGS_DEVTOOLS: '1' },
  });
  try {
    const [page] = await browser.pages();
    ui.logged = [];
    ui.requested = [];
    page.on('pageerror', (error) => ui.logged.push(error.message));
    page.on('console', (message) => message.type() === 'error' && ui.logged.push(message.text()));
    page.on('request', (request) => ui.requested.push(request.url()));
    await page.evaluateOnNewDocument(recordPage);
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
    ui.screenshot = (path) => page.screenshot({ path });
    ui.closeEngine = () => browser.close();
  } catch (error) {
    await browser.close();
    throw error;
  }
}

// An X server of its own, on the first free display, which it names on a pipe.
async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let said = '';
  let errors = '';
  xvfb.stderr.on('data', (chunk) => (errors += chunk));
  const display = await new Promise((done, fail) => {
    xvfb.stdio[3].on('data', (chunk) => {
      said += chunk;
      if (said.includes('\n')) done(`:${said.trim()}`);
    });
    xvfb.on('exit', (code) => fail(new Error(`Xvfb exited (${code}): ${errors}`)));
    xvfb.on('error', fail);
  });
  const exited = new Promise((done) => xvfb.on('exit', done));
  return {
    display,
    stop: () => {
      xvfb.kill();
      return exited;
    },
  };
}

// A port nobody listens on now, for WebKitWebDriver.
async function freePort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

const miniBrowser = () =>
  process.env.MINIBROWSER ??
  execFileSync('sh', ['-c', 'ls /usr/lib/*/webkit2gtk-4.1/MiniBrowser /usr/libexec/webkit2gtk-4.*/MiniBrowser 2>/dev/null | head -1'], {
    encoding: 'utf8',
  }).trim();

async function openWebKit(ui, url, { viewport, phone }) {
  if (phone) throw new Error('only Chromium emulates a phone');
  const { Builder, Key } = await import('selenium-webdriver');
  const home = mkdtempSync(join(tmpdir(), 'webkit-'));
  // The browser's processes may write their caches a moment after its driver is gone.
  const stops = [() => rmSync(home, { recursive: true, force: true, maxRetries: 10 })];
  const stop = async () => {
    for (const s of stops.reverse()) await s();
  };
  try {
    const x = await startXvfb();
    stops.push(x.stop);
    const port = await freePort();
    const env = {
      ...process.env,
      DISPLAY: x.display,
      HOME: home,
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      NO_AT_BRIDGE: '1',
      // Xvfb has no GPU to share buffers with, and WebKit's way round it there holds
      // each frame back by 100 to 300 ms, the line a pause follows included.
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    };
    const driverProcess = spawn(program('WEBKIT_WEBDRIVER', 'WebKitWebDriver', 'webkit2gtk-driver'), [`--port=${port}`], {
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let driverOutput = '';
    driverProcess.stdout.on('data', (chunk) => (driverOutput += chunk));
    driverProcess.stderr.on('data', (chunk) => (driverOutput += chunk));
    const driverExit = new Promise((done) => driverProcess.on('exit', done));
    stops.push(() => {
      driverProcess.kill();
      return driverExit;
    });
    const driver = await connect(Builder, port, () => driverOutput);
    stops.push(() => driver.quit().catch(() => {}));
    await driver.manage().window().setRect({ x: 0, y: 0, width: viewport.width, height: viewport.height });
    ui.logged = null; // WebKitWebDriver reports nothing the page logs
    ui.requested = null; // nor what it asks for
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
    ui.screenshot = async (path) => writeFileSync(path, Buffer.from(await driver.takeScreenshot(), 'base64'));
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
      if (performance.now() > deadline) throw new Error(`no WebKit session: ${error.message}\n${output()}`);
      await new Promise((done) => setTimeout(done, 100));
    }
  }
}

const openers = { chromium: openChromium, firefox: openFirefox, webkit: openWebKit };

// Opens FILE in ENGINE from ORIGIN ('file' or 'http'). CHECK(ok, what) is told of
// each failed expectation. The ui's close() stops the engine and the server.
export async function openPage(engine, file, { origin = 'file', viewport = { width: 1000, height: 640 }, phone = false,
  check = () => {} } = {}) {
  if (!openers[engine]) throw new Error(`no engine ${engine}: one of ${engines.join(', ')}`);
  if (!origins.includes(origin)) throw new Error(`no origin ${origin}: one of ${origins.join(', ')}`);
  const ui = new Ui(engine, origin, check);
  let html = readFileSync(resolve(file), 'utf8');
  if (engine === 'webkit') html = withRecorder(html);
  let url;
  let copy = null;
  let served = null;
  if (origin === 'http') {
    served = await serve(html);
    url = served.url;
  } else if (engine === 'webkit') {
    copy = mkdtempSync(join(tmpdir(), 'page-'));
    url = pathToFileURL(join(copy, basename(file))).href;
    writeFileSync(new URL(url), html);
  } else {
    url = pathToFileURL(resolve(file)).href;
  }
  ui.url = url;
  ui.unexpectedRequests = served?.unexpected ?? [];
  try {
    await openers[engine](ui, url, { viewport, phone });
  } catch (error) {
    served?.server.close();
    if (copy) rmSync(copy, { recursive: true, force: true });
    throw error;
  }
  ui.close = async () => {
    await ui.closeEngine();
    served?.server.close();
    if (copy) rmSync(copy, { recursive: true, force: true });
  };
  return ui;
}
