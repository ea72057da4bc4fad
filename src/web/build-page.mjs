// Usage: node build-page.mjs MODULE.wasm VERSION OUT.html REFERENCE.html ALONE.html TITLE=NOTICE_FILE...
// Makes the page one self-contained HTML file: the template with the styles, the
// script (bundled by esbuild: page.js, with the Worker's as a string it starts from
// a Blob URL), the module compressed with what it writes before its first read
// (embed.mjs), and the notices inline. The notices are the
// NOTICE files given (the project's licence, those of what the module links) and
// the licence of every npm package esbuild put in the bundle, read from the
// package itself, so the list follows what was bundled. OUT.html.inputs lists
// every file esbuild bundled, for the check of the notices. REFERENCE.html and
// ALONE.html are the benchmark's yardsticks: the same file with reference.js for
// its script, which opens the terminal as the page does and writes the program's
// first output at once; and xterm.js alone, with its CSS and nothing else, writing
// the same (xterm-alone.js).
//
// The build stops, saying why, where the page could not show the module's first
// output before running it (see shownFirst() in embed.mjs).
import { readFileSync, writeFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { programElements, shownFirst } from './embed.mjs';
import { packagesOf } from './packages.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const [modulePath, version, out, referenceOut, aloneOut, ...noticeFiles] = process.argv.slice(2);

let esbuild;
try {
  esbuild = await import('esbuild');
} catch {
  console.error('The page is built with the npm packages in package-lock.json: run `npm ci` in the source folder first.');
  process.exit(1);
}

async function bundle(entry, define = {}) {
  const result = await esbuild.build({
    entryPoints: [join(here, entry)],
    bundle: true,
    format: 'iife',
    minify: true,
    legalComments: 'none', // the notices are in the page, whole
    target: 'es2022',
    define,
    write: false,
    metafile: true,
    absWorkingDir: root,
  });
  return { code: result.outputFiles[0].text, inputs: Object.keys(result.metafile.inputs) };
}

function licenceOf({ folder, name }) {
  const dir = join(root, folder);
  const file = readdirSync(dir).find((entry) => /^(licen[cs]e|copying)(\.|$)/i.test(entry));
  if (!file) throw new Error(`${folder} has no licence file to give the page`);
  const { version: packageVersion } = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
  return { title: `${name} ${packageVersion}`, text: readFileSync(join(dir, file), 'utf8') };
}

const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

const worker = await bundle('worker.js');
const page = await bundle('page.js', { WORKER_SOURCE: JSON.stringify(worker.code) });
const xtermStyles = readFileSync(join(root, 'node_modules/@xterm/xterm/css/xterm.css'), 'utf8');
const styles = xtermStyles + readFileSync(join(here, 'page.css'), 'utf8');

const bundled = [...new Set([...page.inputs, ...worker.inputs])].sort();
const notices = [
  ...noticeFiles.map((file) => {
    const at = file.indexOf('=');
    return { title: file.slice(0, at), text: readFileSync(file.slice(at + 1), 'utf8') };
  }),
  ...packagesOf(bundled).map(licenceOf),
];
const noticeHtml = notices
  .map(({ title, text }) => `<h2>${escapeHtml(title)}</h2>\n<pre>${escapeHtml(text.trimEnd())}</pre>`)
  .join('\n');

// Split and joined rather than replaced, so no $ in the code means anything.
const fill = (text, marker, value) => text.split(marker).join(value);
const script = (code) => code.replace(/<\/script/gi, '<\\/script');
function html(elements, pageCode) {
  let text = readFileSync(join(here, 'page.html'), 'utf8');
  text = fill(text, '@PROJECT_VERSION@', version);
  text = fill(text, '/*STYLES*/', styles);
  text = fill(text, '<!--NOTICES-->', noticeHtml);
  text = fill(text, '<!--FIRST-OUTPUT-->', elements['first-output']);
  text = fill(text, '<!--PROGRAM-->', elements.program);
  return fill(text, '/*SCRIPT*/', script(pageCode));
}
const moduleBytes = readFileSync(modulePath);
let shown;
try {
  shown = shownFirst(moduleBytes);
} catch (e) {
  console.error(`${modulePath}: ${e.message}`);
  process.exit(1);
}
writeFileSync(out, html(programElements(moduleBytes, shown), page.code));
writeFileSync(`${out}.inputs`, `${bundled.join('\n')}\n`);
const firstOutput = { FIRST_OUTPUT: JSON.stringify(new TextDecoder().decode(shown).replace(/\n/g, '\r\n')) };
const reference = await bundle('reference.js', firstOutput);
writeFileSync(referenceOut, html({ 'first-output': '', program: '' }, reference.code));
const alone = await bundle('xterm-alone.js', firstOutput);
writeFileSync(
  aloneOut,
  '<!doctype html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>xterm.js alone</title>\n' +
    `<style>${xtermStyles}</style>\n</head>\n<body>\n<div id="console"></div>\n` +
    `<script type="module">${script(alone.code)}</script>\n</body>\n</html>\n`,
);
