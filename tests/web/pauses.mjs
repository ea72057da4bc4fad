// The program's pauses, as the page's tests, the differential test's model and the
// page's benchmark hold them, in seconds: the closing pause; the preparation pause
// for a count, on the page and natively; the installation pauses' shortest; and how
// far a pause may be from its length before it is wrong, by the page's clock as a
// line is drawn (held in one page case and the benchmark alone).
import { CLOSING_PAUSE } from './limits.mjs';

export const CLOSING = CLOSING_PAUSE;
// (the first rand() mod the count, plus the count) / 2: wasi-libc's first rand() is
// 0, glibc's 1804289383.
export const preparation = (count) => Math.floor(count / 2);
export const nativePreparation = (count) => Math.floor(((1804289383 % count) + count) / 2);
// Each installation pause lasts what the one before returned: 9 after one of 0 s,
// which never looks at the clock; after any other, 0.6 to 5.3 by how many times it
// did, which differs from run to run.
export const INSTALLATION_AFTER_NONE = 9;
export const INSTALLATION_SHORTEST = 0.6;
export const EARLY = 0.25;
export const LATE = 0.8;
