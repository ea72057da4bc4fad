// Seeded sessions of keys for the differential test (differential.mjs), and the
// models they are made with: of Linux's line discipline, which turns keys into what
// the program reads, and of the program's dialogue, which says what it writes for
// that and where it waits or pauses. A session is a list of steps, each the keys to
// type and what the program then writes before it stops: at a question ('read'), at
// a pause that keys may be typed into ('pause'), or at its end ('end'). A session
// also says which of the run's endings it reaches (ENDINGS), so that a test can hold
// its sessions to reaching them all.
import { ASK, BYE, COMPLETE, confirm, INSTALLING, preparing, REFUSAL, SUCCESS, TOO_MANY } from './dialogue.mjs';
import { INVALID_ALLOWED, MAX_COUNT, WORD_LIMIT } from './limits.mjs';
import { CLOSING, INSTALLATION_AFTER_NONE, INSTALLATION_SHORTEST, nativePreparation, preparation } from './pauses.mjs';

const encoder = new TextEncoder();

// Keys are text ({text: [characters]}) or, by the names tmux's send-keys gives them,
// Enter, BSpace, C-u, C-w and C-d.

// A small PRNG (mulberry32), so that a seed gives the same session anywhere.
function random(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const r = {
    next,
    below: (n) => Math.floor(next() * n),
    chance: (p) => next() < p,
    pick: (items) => items[r.below(items.length)],
    between: (min, max) => min + r.below(max - min + 1),
  };
  return r;
}

// Linux's Ctrl-W erases trailing characters that are not part of a word, then those
// of a word: letters, digits and _, as the kernel's Latin-1 ctype reads the first
// byte of each character. Every lead byte of UTF-8 but 0xD7 and 0xF7 is a letter
// there, so é, ü and 中 are part of a word.
function wordCharacter(c) {
  const lead = encoder.encode(c)[0];
  return /^[A-Za-z0-9_]$/.test(c) || (lead >= 0xc0 && lead !== 0xd7 && lead !== 0xf7);
}

// n_tty in canonical mode, as a terminal of tmux has it (icanon iexten iutf8): the
// line being typed, and what each key hands the program: the line and its newline at
// Enter, the line so far at Ctrl-D in its middle, the end of input at Ctrl-D at its
// start. Backspace, Ctrl-U and Ctrl-W edit only what has not been handed on.
// It also follows where the echo has got to, in columns from where the line began
// (a wide character that does not fit at a row's end goes to the next, leaving a blank
// cell), for the one thing terminals draw differently here: its echo of an erase is a
// step back for each character, whatever its width, and once a line with a wide one
// has wrapped, tmux and xterm.js take that step back over the row's end a column
// apart. An erase there makes `uneven` true.
const isWide = (c) => /[\u1100-\u115f\u2e80-\ua4cf\uac00-\ud7a3\uf900-\ufaff\ufe30-\ufe4f\uff00-\uff60\uffe0-\uffe6]/u.test(c);

class LineDiscipline {
  line = [];
  column = 0;
  wide = false; // a wide character echoed since the last Enter
  uneven = false;

  key(key) {
    if (typeof key !== 'string') {
      for (const c of key.text) {
        const width = isWide(c) ? 2 : 1;
        if ((this.column % 80) + width > 80) this.column += 80 - (this.column % 80);
        this.column += width;
        this.wide ||= width === 2;
      }
      this.line.push(...key.text);
      return null;
    }
    if (['BSpace', 'C-u', 'C-w'].includes(key) && this.wide && this.column > 80 && this.line.length) this.uneven = true;
    switch (key) {
      case 'Enter': {
        const piece = { bytes: [...encoder.encode(this.line.join('')), 10] };
        this.line = [];
        this.column = 0;
        this.wide = false;
        return piece;
      }
      case 'BSpace':
        this.line.pop();
        return null;
      case 'C-u':
        this.line = [];
        return null;
      case 'C-w': {
        let seen = false;
        while (this.line.length) {
          if (wordCharacter(this.line.at(-1))) seen = true;
          else if (seen) break;
          this.line.pop();
        }
        return null;
      }
      case 'C-d': {
        if (!this.line.length) return { end: true };
        const piece = { bytes: [...encoder.encode(this.line.join(''))] };
        this.line = [];
        return piece;
      }
      default:
        throw new Error(`no key ${key}`);
    }
  }
}

const END = -1;
const isSpace = (b) => b === 32 || (b >= 9 && b <= 13);

function parseCount(word) {
  let i = 0;
  let negative = false;
  if (word[i] === 43 || word[i] === 45) negative = word[i++] === 45;
  let magnitude = 0;
  for (; i < word.length && word[i] >= 48 && word[i] <= 57; i++) magnitude = Math.min(magnitude * 10 + word[i] - 48, 2 ** 31);
  return negative ? -magnitude : Math.min(magnitude, 2 ** 31 - 1);
}

// The program, as src/dialogue.cpp is: a generator that yields each line it writes
// ({line}), each pause ({pause}), and {read} where it must wait for input. Its input
// is the pieces the line discipline hands on; a word is read as `std::cin >> setw(WORD_LIMIT)`
// reads one, and once the end of input is read every later read fails, leaving the
// last word read to answer what is left.
class Program {
  pieces = [];
  bytes = [];
  at = 0;
  ended = false;
  failed = false;
  lines = []; // written since they were last taken
  last = null; // the last line written
  stop = null; // 'read', 'pause' or 'end', once run
  pause = null; // the pause stopped at

  constructor() {
    this.steps = this.dialogue();
  }

  *next() {
    while (this.at >= this.bytes.length) {
      if (this.ended) return END;
      if (!this.pieces.length) {
        yield { read: true };
        continue;
      }
      const piece = this.pieces.shift();
      if (piece.end) this.ended = true;
      else this.bytes.push(...piece.bytes);
    }
    return this.bytes[this.at];
  }

  *readWord() {
    if (this.failed) return null;
    let b;
    while ((b = yield* this.next()) !== END && isSpace(b)) this.at++;
    if (b === END) {
      this.failed = true;
      return null;
    }
    const word = [];
    while (word.length < WORD_LIMIT && (b = yield* this.next()) !== END && !isSpace(b)) {
      word.push(b);
      this.at++;
    }
    if (b === END) this.failed = true; // the word stands, the stream is at its end
    return word;
  }

  *dialogue() {
    let count = -1;
    let invalid = 0;
    let countWord = [];
    let confirmWord = [];
    while (count <= 0 && invalid <= INVALID_ALLOWED) {
      yield { line: ASK };
      countWord = (yield* this.readWord()) ?? countWord;
      count = parseCount(countWord);
      if (count > MAX_COUNT) {
        yield { line: TOO_MANY };
        count = -1;
      }
      if (count <= 0) invalid++;
    }
    if (invalid > INVALID_ALLOWED) {
      yield { line: REFUSAL };
    } else {
      yield { line: preparing(count) };
      const native = nativePreparation(count);
      const web = preparation(count);
      yield { pause: { what: 'preparation', native, web, exact: true, longest: Math.max(native, web) } };
      const first = (seconds) => (seconds === 0 ? INSTALLATION_AFTER_NONE : INSTALLATION_SHORTEST);
      while (invalid <= INVALID_ALLOWED) {
        yield { line: confirm(count) };
        confirmWord = (yield* this.readWord()) ?? confirmWord;
        if (confirmWord[0] === 121 || confirmWord[0] === 110) break; // y, n
        invalid++;
      }
      if (confirmWord[0] === 110) {
        yield { line: BYE };
      } else if (confirmWord[0] === 121) {
        yield { line: INSTALLING };
        for (let step = 1; step <= count; step++) {
          const exact = step === 1 && native === 0 && web === 0;
          const shortest = step === 1 ? { native: first(native), web: first(web) } : { native: INSTALLATION_SHORTEST, web: INSTALLATION_SHORTEST };
          yield { pause: { what: 'installation', ...shortest, exact, longest: INSTALLATION_AFTER_NONE } };
          yield { line: COMPLETE };
        }
        yield { line: SUCCESS };
      } else {
        yield { line: REFUSAL };
      }
    }
    yield { pause: { what: 'closing', native: CLOSING, web: CLOSING, exact: true, longest: CLOSING } };
  }

  // Runs on to where the program waits for input, pauses, or ends.
  run() {
    for (;;) {
      const { value, done } = this.steps.next();
      if (done) {
        this.stop = 'end';
        return;
      }
      if (value.line) {
        this.lines.push(value.line);
        this.last = value.line;
      }
      if (value.read) {
        this.stop = 'read';
        return;
      }
      if (value.pause) {
        this.stop = 'pause';
        this.pause = value.pause;
        return;
      }
    }
  }

  take() {
    return this.lines.splice(0);
  }
}

// Text of the keys, for a person to read: text in quotes, keys by name.
export const showKeys = (keys) =>
  keys.map((key) => (typeof key === 'string' ? key : JSON.stringify(key.text.join('')))).join(' ') || '(none)';

const text = (s) => ({ text: [...s] });
const LETTERS = 'abcdefghijklmnopqrstuvwxyz';
const BEYOND_ASCII = ['é', '中', 'ü'];
const word = (r, length) =>
  Array.from({ length }, () => (r.chance(0.15) ? r.pick(BEYOND_ASCII) : LETTERS[r.below(LETTERS.length)])).join('');

// Answers, as the line a person means to give. The counts too many follow the largest
// (11, 99 and 12abc where it is 10).
const INVALID_COUNTS = ['0', `${MAX_COUNT + 1}`, '-3', 'abc', `${MAX_COUNT * 10 - 1}`, '-0', '+', 'é', '中', 'ü', 'x y',
  `${MAX_COUNT + 2}abc`, ''];
const INVALID_CONFIRMATIONS = ['maybe', 'Y', 'N', 'ok', 'ü', 'é', '中', '1', '', 'ja'];
const YES = ['yes', 'y', 'yep'];
const NO = ['no', 'n', 'nope'];

function invalidCount(r) {
  if (r.chance(0.15)) return 'z'.repeat(r.between(81, 100)); // a word longer than a row
  return r.pick(INVALID_COUNTS);
}
function countAnswer(r, n, then) {
  const forms = [`${n}`, `${n}`, `+${n}`, `${n}abc`, `0${n}`];
  if (then) forms.push(`${n} ${then}`, `${n} ${then}`); // two words: the count and the confirmation
  return r.pick(forms);
}

// The keys for LINE, with the slips a person makes and takes back (a typo erased
// with Backspace, a line killed with Ctrl-U, a word with Ctrl-W), or a line made
// long by spaces, or handed on in two with Ctrl-D in its middle; then Enter.
function keysFor(r, line) {
  const keys = [];
  const chars = [...line];
  const split = r.below(chars.length + 1);
  const before = chars.slice(0, split).join('');
  const after = chars.slice(split).join('');
  const edits = r.pick(['none', 'none', 'typo', 'kill', 'word', 'long', 'split', 'typo-long']);
  if (edits === 'kill') {
    keys.push(text(r.chance(0.5) ? word(r, r.between(3, 8)) : `${word(r, 40)} ${word(r, r.between(45, 60))}`), 'C-u');
  }
  if (edits === 'long' || edits === 'typo-long') keys.push(text(' '.repeat(r.between(70, 95))));
  if (before) keys.push(text(before));
  if (edits === 'typo' || edits === 'typo-long') {
    const slip = word(r, r.between(1, 3));
    keys.push(text(slip), ...Array([...slip].length).fill('BSpace'));
  }
  if (edits === 'split' && before && after) keys.push('C-d');
  if (after) keys.push(text(after));
  if (edits === 'word') keys.push(text(` ${word(r, r.between(2, 6))}`), 'C-w');
  keys.push('Enter');
  return keys;
}

// Keys typed while the program pauses: a line or two, the last one maybe not ended.
function typedAhead(r, lines) {
  const keys = [];
  lines.forEach((line, i) => {
    if (line) keys.push(text(line));
    if (i < lines.length - 1 || r.chance(0.7)) keys.push('Enter');
  });
  return keys;
}

// More keys than this (a character of text being one) cannot be sure to land in a
// pause of a second: a driver takes some milliseconds for each.
const MOST_KEYS_IN_A_PAUSE = 12;
const presses = (keys) => keys.reduce((sum, key) => sum + (typeof key === 'string' ? 1 : key.text.length), 0);

// The session of SEED: its plan (how it is to end), and its steps.
export function makeSession(seed) {
  const r = random(seed);
  const plan = r.pick(['decline', 'decline', 'install', 'budget', 'end-of-input']);
  // Wrong answers to give at each question first. The budget's are shared, one more
  // than it forgives.
  let countWrong = r.between(0, 2);
  let confirmWrong = r.between(0, 1);
  if (plan === 'budget') {
    countWrong = r.chance(0.4) ? INVALID_ALLOWED + 1 : r.between(0, INVALID_ALLOWED);
    confirmWrong = INVALID_ALLOWED + 1 - countWrong;
  }
  const endAtCount = plan === 'end-of-input' && r.chance(0.5);
  const count = plan === 'install' ? r.pick([1, 2]) : r.pick([1, 2, 3, 4]);

  const tty = new LineDiscipline();
  const program = new Program();
  program.run();
  const steps = [{ keys: [], lines: program.take(), stop: 'read', seconds: 0 }];
  let step = null;
  let pending = []; // keys typed that the program wrote nothing for: they begin the next step
  let answers = 0;

  // Ends the step being typed where the program has stopped.
  const cut = () => {
    Object.assign(step, { lines: program.take(), stop: program.stop, pause: program.pause });
    steps.push(step);
    step = null;
  };
  // How much later one side may come to where the step stops than the other, in
  // seconds: by the pauses it went through, which differ between the two or from run
  // to run. Keys are typed once both are there, so into a pause only what is left
  // of it for the one that came first, and that must be a second.
  let skew = 0;
  const unevenBy = (pause) => (pause.exact ? Math.abs(pause.native - pause.web) : Infinity);
  const canTypeInto = (pause) => Math.min(pause.native, pause.web) - skew >= 1;
  // Keys typed into the pause the program has stopped at: their lines wait for it.
  const typeInPause = (keys) => {
    step = { keys: [], seconds: program.pause.longest, typedInto: program.pause };
    for (const key of keys) {
      step.keys.push(key);
      const piece = tty.key(key);
      if (piece) program.pieces.push(piece);
    }
    skew = unevenBy(program.pause);
    program.run();
    cut();
  };
  // Types KEYS at a question: each piece the line discipline hands on runs the
  // program, and where that makes it write, or stop otherwise, the step ends. The
  // keys left are typed on at its next question, or into a pause long enough for
  // them; else they are dropped, as they would come after the end or race the pause.
  const type = (given) => {
    const keys = evenly(given);
    step = { keys: pending, seconds: 0 };
    pending = [];
    skew = 0;
    for (let i = 0; i < keys.length; i++) {
      step.keys.push(keys[i]);
      const piece = tty.key(keys[i]);
      if (!piece) continue;
      program.pieces.push(piece);
      program.run();
      if (program.stop === 'read' && !program.lines.length) continue;
      cut();
      const rest = keys.slice(i + 1);
      if (!rest.length) return;
      if (program.stop === 'read') return type(rest);
      if (program.stop === 'pause' && canTypeInto(program.pause) && presses(rest) <= MOST_KEYS_IN_A_PAUSE) typeInPause(rest);
      return;
    }
    pending = step.keys;
    step = null;
  };
  // KEYS, or, where their echo would erase back over a row's end in a line with a
  // wide character, the same with é for 中 (see LineDiscipline).
  const evenly = (keys) => {
    const trial = Object.assign(new LineDiscipline(), { ...tty, line: [...tty.line] });
    keys.forEach((key) => trial.key(key));
    if (!trial.uneven) return keys;
    return keys.map((key) => (typeof key === 'string' ? key : { text: key.text.map((c) => (isWide(c) ? 'é' : c)) }));
  };
  // The pause goes by untouched: what follows belongs to the step that led to it.
  const sitOut = () => {
    const last = steps.at(-1);
    const { longest } = program.pause;
    skew += unevenBy(program.pause);
    program.run();
    Object.assign(last, { lines: [...last.lines, ...program.take()], stop: program.stop,
      seconds: last.seconds + longest, pause: program.pause });
  };

  while (program.stop !== 'end') {
    if (program.stop === 'pause') {
      const { what } = program.pause;
      let ahead = null;
      // Answers typed ahead, in the preparation, where they decide how the run ends.
      const answersAhead = plan === 'decline' || plan === 'install';
      if (canTypeInto(program.pause) && (what !== 'preparation' || answersAhead) && r.chance(0.6)) {
        if (what === 'preparation') {
          const confirmations = [[r.pick(NO)], [r.pick(INVALID_CONFIRMATIONS), r.pick(NO)], [r.pick(YES)], [r.pick(['n', 'y', 'x'])]];
          ahead = r.pick(confirmations);
          if (plan !== 'install') ahead = ahead.map((line) => (YES.includes(line) ? 'no' : line));
        } else {
          ahead = r.pick([['typed'], [word(r, 3)], ['a b'], [word(r, 2), word(r, 4)]]);
        }
      }
      if (ahead) typeInPause(typedAhead(r, ahead));
      else sitOut();
      continue;
    }
    // At a question; past a dozen answers (slips can make one read otherwise than
    // meant) only wrong ones, which end the dialogue.
    const atCount = program.last === ASK;
    // An Enter alone first, as after the Enter that started the program.
    const first = answers === 0 && r.chance(0.2) ? ['Enter'] : [];
    const wrong = atCount ? countWrong > 0 : confirmWrong > 0;
    let line;
    if (++answers > 12 || wrong) {
      if (plan === 'budget' && (atCount ? countWrong : confirmWrong) > 3 && r.chance(0.4)) {
        // Several wrong answers on one line, longer than a row.
        const choices = atCount ? ['abc', '-3', '0', 'x'] : ['maybe', 'ok', 'ja'];
        const words = Array.from({ length: r.between(2, 3) }, () => r.pick(choices));
        line = `${words.join(' ')}${' '.repeat(r.between(70, 80))}`;
        if (atCount) countWrong -= words.length;
        else confirmWrong -= words.length;
      } else {
        line = atCount ? invalidCount(r) : r.pick(INVALID_CONFIRMATIONS);
        if (plan === 'budget' && !line.trim()) line = 'x'; // a blank line is no answer
        if (atCount) countWrong--;
        else confirmWrong--;
      }
    } else if (plan === 'end-of-input' && (!atCount || endAtCount)) {
      // The end of input at a line's start, or after a word handed on with Ctrl-D.
      type([...first, ...(r.chance(0.5) ? [text(word(r, 2)), 'C-d'] : []), 'C-d']);
      continue;
    } else if (atCount) {
      const then = confirmWrong > 0 ? null : plan === 'install' ? r.pick(YES) : plan === 'end-of-input' ? null : r.pick(NO);
      line = countAnswer(r, count, then);
    } else {
      line = plan === 'install' ? r.pick(YES) : r.pick(NO);
    }
    type([...first, ...keysFor(r, line)]);
  }
  const written = steps.flatMap((s) => s.lines);
  const reached = Object.keys(ENDINGS).filter((ending) => ENDINGS[ending].reached(written, program));
  return { seed, plan, steps, reached };
}

// What sessions between them are to reach, and what shows that one did: every way a
// run ends (a line the program wrote, or the end of input it read), and the too-many
// line, which a run passes through.
export const ENDINGS = {
  install: { shown: `"${SUCCESS}"`, reached: (lines) => lines.includes(SUCCESS) },
  decline: { shown: `"${BYE}"`, reached: (lines) => lines.includes(BYE) },
  refusal: { shown: `"${REFUSAL}"`, reached: (lines) => lines.includes(REFUSAL) },
  'too many': { shown: `"${TOO_MANY}"`, reached: (lines) => lines.includes(TOO_MANY) },
  'end of input': { shown: 'the end of input read', reached: (lines, program) => program.ended },
};

// The endings none of SESSIONS reaches, each with what would have shown it.
export const unreached = (sessions) =>
  Object.entries(ENDINGS)
    .filter(([ending]) => !sessions.some((session) => session.reached.includes(ending)))
    .map(([ending, { shown }]) => `${ending} (${shown})`);
