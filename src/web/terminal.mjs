// The terminal as the page opens it, and as the benchmark's reference page does.
export const TERMINAL_OPTIONS = { screenReaderMode: true, cursorBlink: true, rows: 24, cols: 80, scrollback: 1000 };
