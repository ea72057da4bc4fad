// The dialogue's limits, read from the program's own header as the e2e scripts read
// them (tests/e2e/limits.sh), so that the page's tests follow a change made there.
import { readFileSync } from 'node:fs';

const header = readFileSync(new URL('../../src/dialogue_limits.hpp', import.meta.url), 'utf8');
function limit(name) {
  const found = new RegExp(`^inline constexpr .* ${name} = ([0-9.]+);$`, 'm').exec(header);
  if (!found) throw new Error(`no ${name} in src/dialogue_limits.hpp`);
  return Number(found[1]);
}

export const MAX_COUNT = limit('max_count');
export const INVALID_ALLOWED = limit('invalid_allowed');
export const CLOSING_PAUSE = limit('closing_pause');
// The longest word a read takes; the rest of a longer one is the next word.
export const WORD_LIMIT = limit('word_limit');
