// The program's pauses on the page, as its cases and its benchmark hold them: the
// closing pause, and the preparation pause for a count, in seconds, with how far a
// pause may be from its length there before it is wrong (by the page's clock, as
// a line is drawn).
import { readFileSync } from 'node:fs';

// As the program's header declares it.
const limits = readFileSync(new URL('../../src/dialogue_limits.hpp', import.meta.url), 'utf8');
export const CLOSING = Number(/ closing_pause = ([0-9.]+);/.exec(limits)[1]);
// (the first rand() mod the count, plus the count) / 2, and wasi-libc's first rand() is 0.
export const preparation = (count) => Math.floor(count / 2);
export const EARLY = 0.25;
export const LATE = 0.8;
