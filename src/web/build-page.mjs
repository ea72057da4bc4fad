// Usage: node build-page.mjs MODULE.wasm VERSION OUT.html TITLE=NOTICE_FILE...
// Makes the page one self-contained HTML file: the template with the styles, the
// scripts (bundled by esbuild, the Worker's as a string the page starts from a
// Blob URL), the module in base64, and the notices inline. The notices are the
// NOTICE files given (the project's licence, those of what the module links) and
// the licence of every npm package esbuild put in the bundle, read from the
// package itself, so the list follows what was bundled. OUT.html.inputs lists
// every file esbuild bundled, for the check of the notices.
import { readFileSync, writeFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const [modulePath, version, out, ...noticeFiles] = process.argv.slice(2);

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
    target: 'es2020',
    define,
    write: false,
    metafile: true,
    absWorkingDir: root,
  });
  return { code: result.outputFiles[0].text, inputs: Object.keys(result.metafile.inputs) };
}

// The npm packages a bundle holds code of, by their folder under node_modules.
function packagesOf(inputs) {
  const folders = new Set();
  for (const input of inputs) {
    const match = input.match(/^node_modules\/((?:@[^/]+\/)?[^/]+)\//);
    if (match) folders.add(match[1]);
  }
  return [...folders].sort();
}

function licenceOf(folder) {
  const dir = join(root, 'node_modules', folder);
  const file = readdirSync(dir).find((name) => /^(licen[cs]e|copying)(\.|$)/i.test(name));
  if (!file) throw new Error(`node_modules/${folder} has no licence file to give the page`);
  const { version: packageVersion } = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
  return { title: `${folder} ${packageVersion}`, text: readFileSync(join(dir, file), 'utf8') };
}

const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

const worker = await bundle('worker.js');
const page = await bundle('page.js', { WORKER_SOURCE: JSON.stringify(worker.code) });
const styles =
  readFileSync(join(root, 'node_modules/@xterm/xterm/css/xterm.css'), 'utf8') + readFileSync(join(here, 'page.css'), 'utf8');

const notices = [
  ...noticeFiles.map((file) => {
    const at = file.indexOf('=');
    return { title: file.slice(0, at), text: readFileSync(file.slice(at + 1), 'utf8') };
  }),
  ...packagesOf([...page.inputs, ...worker.inputs]).map(licenceOf),
];
const noticeHtml = notices
  .map(({ title, text }) => `<h2>${escapeHtml(title)}</h2>\n<pre>${escapeHtml(text.trimEnd())}</pre>`)
  .join('\n');

// Split and joined rather than replaced, so no $ in the code means anything.
const fill = (text, marker, value) => text.split(marker).join(value);
let html = readFileSync(join(here, 'page.html'), 'utf8');
html = fill(html, '@PROJECT_VERSION@', version);
html = fill(html, '/*STYLES*/', styles);
html = fill(html, '<!--NOTICES-->', noticeHtml);
html = fill(html, '/*PROGRAM*/', readFileSync(modulePath).toString('base64'));
html = fill(html, '/*SCRIPT*/', page.code.replace(/<\/script/gi, '<\\/script'));
writeFileSync(out, html);
writeFileSync(`${out}.inputs`, `${[...new Set([...page.inputs, ...worker.inputs])].sort().join('\n')}\n`);
