// What a headful browser runs in, started by the test and stopped as it exits,
// however it does: startXvfb(), an X server of its own (and the env its clients
// add); startDesktop(), that X server with a home and, where asked, a D-Bus session
// and the accessibility bus on it, as a screen reader needs (the env a browser or
// Orca is started with); and child(), folder(), removeFolder(), poll() for what is
// started beside them.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// Children this script started that no client stops once it is gone, and folders
// it made: stopped and removed as it exits, however it does (a case that throws).
const children = new Set();
const folders = new Set();
process.on('exit', () => {
  children.forEach((child) => child.kill());
  for (const made of folders) {
    try {
      removeFolder(made);
    } catch (error) {
      console.log(`${made} is left behind: ${error.message}`);
    }
  }
});
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => process.exit(1));

export function folder(prefix) {
  const made = mkdtempSync(join(tmpdir(), prefix));
  folders.add(made);
  return made;
}
// What is mounted in the folder MADE (the mount points, from /proc/mounts, where
// the kernel writes a space in a path as \040).
export function mountsIn(made) {
  let mounts = '';
  try {
    mounts = readFileSync('/proc/mounts', 'utf8');
  } catch {
    return []; // not Linux
  }
  return mounts
    .split('\n')
    .map((line) => line.split(' '))
    .filter(([, point]) => point?.replace(/\\040/g, ' ').startsWith(`${made}/`))
    .map(([source, point, type]) => `${point} (${type}, ${source})`);
}

// The browser's processes may write their caches a moment after their driver is gone:
// a folder made while the tree is taken away (EISDIR, where a file was listed) goes
// on the next try.
export function removeFolder(made) {
  for (let tries = 1; ; tries++) {
    try {
      rmSync(made, { recursive: true, force: true, maxRetries: 10 });
      break;
    } catch (error) {
      if (tries === 10) throw error;
    }
  }
  folders.delete(made);
}

// A child whose output is kept (child.output) and whose end can be awaited
// (child.exited); stop() ends it, SIGKILL if SIGTERM has not within 5 s.
export function child(command, args, options = {}) {
  const started = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  children.add(started);
  started.output = '';
  started.stdout?.on('data', (chunk) => (started.output += chunk));
  started.stderr?.on('data', (chunk) => (started.output += chunk));
  started.on('error', (error) => (started.output += String(error)));
  started.exited = new Promise((done) => started.on('exit', done));
  started.on('exit', () => children.delete(started));
  started.stop = async () => {
    if (started.exitCode !== null || started.signalCode !== null) return;
    started.kill();
    const killing = setTimeout(() => started.kill('SIGKILL'), 5000);
    await started.exited;
    clearTimeout(killing);
  };
  return started;
}

// Asks DONE (which may be async) every 50 ms until it gives something; that, or
// an error naming WHAT once SECONDS pass.
export async function poll(done, seconds, what) {
  const deadline = performance.now() + seconds * 1000;
  for (;;) {
    const answer = await done();
    if (answer) return answer;
    if (performance.now() > deadline) throw new Error(`${what}: not within ${seconds} s`);
    await new Promise((wake) => setTimeout(wake, 50));
  }
}

// The session of a client of the test's own X server: a runtime folder of its own
// in WORK, and a D-Bus session address there that nothing answers. Given no
// address, GLib would start a session bus through the X server (dbus-launch
// --autolaunch, where dbus-x11 is installed) with the client's environment, and
// that bus the desktop's portals: the document portal mounts a FUSE file system in
// the runtime folder, or with none set in the cache folder, which is the browser's
// temporary home or the user's own, and which stays mounted after the browser is
// gone, so that the folder cannot be removed (EBUSY, EISDIR).
function ownSession(work) {
  const runtime = join(work, 'run');
  mkdirSync(runtime, { mode: 0o700 });
  return { XDG_RUNTIME_DIR: runtime, DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(runtime, 'no-bus')}` };
}

// An X server of its own, on the first free display, which it names on a pipe. It
// ends with its last client too, should this script be killed before it stops it,
// unless told it LIVES ON (for clients that come and go before the one that stays).
// env is what its clients add to their environment: DISPLAY, and a session of
// their own (ownSession).
export async function startXvfb({ livesOn = false } = {}) {
  const ends = livesOn ? [] : ['-terminate'];
  const xvfb = child('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', ...ends], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let said = '';
  const display = await new Promise((done, fail) => {
    xvfb.stdio[3].on('data', (chunk) => {
      said += chunk;
      if (said.includes('\n')) done(`:${said.trim()}`);
    });
    xvfb.on('exit', (code) => fail(new Error(`Xvfb exited (${code}): ${xvfb.output}`)));
    xvfb.on('error', fail);
  });
  const work = folder('x-');
  const stop = async () => {
    const mounted = mountsIn(work);
    await xvfb.stop();
    removeFolder(work);
    if (mounted.length) throw new Error(`mounted in the runtime folder of an X server's clients: ${mounted.join(', ')}`);
  };
  return { display, env: { DISPLAY: display, ...ownSession(work) }, stop };
}

// A D-Bus session's configuration: it starts no services, so what the browsers
// would have it start (the desktop's portals, dconf) they do without, and nothing
// is left running.
const sessionBus = (address) => `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>${address}</listen>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
`;

// The accessibility bus's address, as its launcher on the session gives it, or null.
function a11yAddress(env) {
  try {
    const reply = execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
      'org.a11y.Bus.GetAddress'], { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    return reply.match(/"(unix:.*)"/)?.[1] ?? null;
  } catch {
    return null;
  }
}

// A desktop of the test's own: an X server that lives on as clients come and go, a
// home with nothing of the user's, and with ACCESSIBILITY a D-Bus session and the
// accessibility bus on it, as a screen reader's desktop has, its address a11yBus
// (without, no session bus at all: see ownSession).
// env is what to start its clients with; stop() ends it all.
export async function startDesktop({ accessibility = false } = {}) {
  const work = folder('desktop-');
  const home = join(work, 'home');
  const env = {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    TZ: 'UTC',
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    ...ownSession(work),
  };
  for (const made of [env.XDG_CONFIG_HOME, env.XDG_DATA_HOME, env.XDG_CACHE_HOME]) mkdirSync(made, { recursive: true });
  const stops = [() => removeFolder(work)];
  const stop = async () => {
    for (const s of stops.reverse()) await s();
  };
  try {
    const x = await startXvfb({ livesOn: true });
    stops.push(x.stop);
    env.DISPLAY = x.display;
    let a11yBus = null;
    if (accessibility) {
      writeFileSync(join(work, 'session.conf'), sessionBus(`unix:path=${join(work, 'bus')}`));
      const bus = child('dbus-daemon', [`--config-file=${join(work, 'session.conf')}`, '--nofork', '--print-address=1'], { env });
      stops.push(bus.stop);
      env.DBUS_SESSION_BUS_ADDRESS = await poll(() => bus.output.split('\n').find((line) => line.startsWith('unix:')), 10,
        `the D-Bus session (${bus.output})`);
      const launcher = child('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately'], { env });
      stops.push(launcher.stop);
      a11yBus = await poll(() => a11yAddress(env), 10, `the accessibility bus (${launcher.output})`);
      // Accessibility on, as in a desktop that has a screen reader.
      env.GNOME_ACCESSIBILITY = '1';
    }
    return { display: x.display, env, accessibility, a11yBus, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
