// The lines the page writes itself, around the program's own: read by the page,
// its browser tests and its benchmark, so that each is written once.
export const ENDED = 'The program has ended. Press Enter to run it again.';
export const STOPPED = 'The program was stopped. Press Enter to run it again.';
