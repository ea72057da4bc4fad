// A copy of the page with a module of a test's own in place of the program, put in
// as the build puts the program in (src/web/embed.mjs).
import { elementPattern, programElements } from '../../src/web/embed.mjs';
import { firstOutput } from '../../src/web/program.mjs';

// What MODULE writes before its first read, or nothing where it never runs here.
function shownOf(bytes) {
  try {
    return firstOutput(new WebAssembly.Module(bytes)).bytes;
  } catch {
    return new Uint8Array();
  }
}

// The page with the module of BYTES in place of the one it holds, showing SHOWN
// (bytes) first: by default what that module writes first.
export function withModule(html, bytes, shown = shownOf(bytes)) {
  for (const [id, element] of Object.entries(programElements(bytes, shown))) {
    if (!elementPattern(id).test(html)) throw new Error(`no <script id="${id}"> in the page`);
    html = html.replace(elementPattern(id), () => element);
  }
  return html;
}
