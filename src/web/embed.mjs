// How the module goes into the page: compressed with zlib's deflate (the page
// inflates it with DecompressionStream('deflate') as it compiles), then in base64,
// as the text of the page's <script id="program">. The build and the tests that
// put a module of their own into a copy of the page both encode it here.
import { deflateSync } from 'node:zlib';

export const embedModule = (bytes) => deflateSync(bytes, { level: 9 }).toString('base64');

// The page with MODULE's bytes in place of the module it holds.
export function withModule(html, bytes) {
  const program = /(<script type="application\/octet-stream" id="program">)[^<]*(<\/script>)/;
  if (!program.test(html)) throw new Error('no <script id="program"> in the page');
  return html.replace(program, (_, open, close) => `${open}${embedModule(bytes)}${close}`);
}
