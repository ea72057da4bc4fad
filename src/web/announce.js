// What screen readers are told of the console: each batch of lines the program or
// the page writes, once, as one entry of the page's own live region (in page.html:
// one made by a script was at times not heard in Firefox). It is a plain polite
// region, not a log: Orca read an empty log as "log" when reading the page, and a
// region with no role and nothing in it is no line at all.
//
// An entry goes again once the screen reader has long had it, so that reading the
// page line by line meets the console's rows alone, not the transcript twice. Orca
// asks the entry whether it is in a live region as it takes the event, which may
// lag behind under load: well within this.
const KEPT_MS = 5000;

export function announcer() {
  const log = document.getElementById('announced');
  // Lines that come together make one entry: of several added at once, a screen
  // reader may read only the last. Nothing is added before the page's load, which
  // a screen reader may not hear.
  let pending = '';
  let loaded = document.readyState === 'complete';
  // Orca drops an entry whose text is the one before it, taking it for the same
  // event twice, so every other entry ends in a space, which nobody hears.
  let spaced = false;
  const flush = () => {
    const text = pending.trim();
    pending = '';
    if (!text) return;
    const entry = document.createElement('div');
    entry.textContent = spaced ? `${text} ` : text;
    spaced = !spaced;
    log.append(entry);
    setTimeout(() => entry.remove(), KEPT_MS);
  };
  if (!loaded) {
    addEventListener('load', () => {
      loaded = true;
      setTimeout(flush);
    }, { once: true });
  }
  const decoder = new TextDecoder();
  return (output) => {
    const queued = pending;
    pending += typeof output === 'string' ? output : decoder.decode(output, { stream: true });
    if (loaded && !queued) setTimeout(flush);
  };
}
