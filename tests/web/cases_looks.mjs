// The page's cases of how it looks, for people who see differently and on a phone:
// a zoomed page, forced colours, less motion, the console's focus and its
// scrollbar, and a phone's screen. What they check cannot differ with the page's
// origin, so they run from file:// alone.
import { onScreen } from './browsers.mjs';
import { ASK as ask, confirm } from './dialogue.mjs';
import { ENDED as ended } from '../../src/web/texts.mjs';

const cases = {
  // On a phone's screen the console fits its width, and the lines wrap; a tap gives it
  // the focus, which is what opens a phone's keyboard (what that sends: phone-keyboard).
  phone: {
    engines: ['chromium'],
    why: "a phone's screen and touch are emulated by Chromium alone",
    phone: true,
    async run(ui) {
      const page = ui.raw;
      await ui.waitFor(onScreen.endsWith(ask));
      const width = await ui.evaluate(() => document.querySelector('.xterm-screen').getBoundingClientRect().right);
      const screenWidth = ui.phoneViewport.width;
      ui.check(width <= screenWidth, `the console is ${width} px wide on a screen of ${screenWidth}`);
      await ui.evaluate(() => document.activeElement.blur());
      await page.locator('#console').tap();
      const focused = await ui.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea'));
      ui.check(focused, 'a tap on the console does not give it the focus');
      const rows = await ui.screen();
      ui.check(onScreen.matches([ask]).test(rows) && rows.length > 1, `the first question does not wrap: ${rows.join(' | ')}`);
    },
  },
  // At 400 % zoom a window of 1280 x 1024 is 320 x 256 CSS pixels, less than the
  // console: the row it writes on is kept in view, to the end.
  zoomed: {
    viewport: { width: 320, height: 256 },
    async run(ui) {
      await ui.waitFor(onScreen.endsWith(ask), 10);
      await ui.typeLine('1');
      await ui.waitFor(onScreen.endsWith(confirm(1)), 10);
      await ui.typeLine('n');
      await ui.waitFor(onScreen.endsWith(ended), 10);
      await ui.sleep(300);
      const box = await ui.evaluate(() => {
        const rows = [...document.querySelectorAll('.xterm-rows > div')].filter((row) => row.textContent.trim());
        const { top, bottom } = rows.at(-1).getBoundingClientRect();
        return { top, bottom, height: innerHeight };
      });
      ui.check(box.top >= 0 && box.bottom <= box.height, `the last line is at ${box.top} to ${box.bottom} px of a window ${box.height} px high`);
    },
  },
  // The console shows that it has the keys, and not when it has lost them.
  'focus-shown': {
    engines: ['chromium', 'webkit'],
    why: 'headless Firefox never gives its window the focus, so nothing in the page is :focus',
    async run(ui) {
      await ui.waitFor(onScreen.has(ask));
      const outline = () => ui.evaluate(() => getComputedStyle(document.getElementById('console')).outlineStyle);
      ui.check((await outline()) !== 'none', 'the console with the keys shows no focus');
      await ui.evaluate(() => document.activeElement.blur());
      ui.check((await outline()) === 'none', 'the console without the keys shows a focus');
      await ui.evaluate(() => document.querySelector('.xterm-helper-textarea').focus());
    },
  },
  // In forced colours (high contrast) the rows for screen readers that lie over the
  // console stay unseen and the cursor has a mark of its own; with less motion asked
  // for, it keeps still.
  'forced-colours': {
    engines: ['chromium'],
    why: 'Chromium alone emulates forced colours and reduced motion',
    async run(ui) {
      await ui.raw.emulateMedia({ forcedColors: 'active', reducedMotion: 'reduce' });
      await ui.waitFor(onScreen.has(ask));
      await ui.typeLine('1');
      await ui.waitFor(onScreen.has(confirm(1)));
      await ui.sleep(100);
      const seen = await ui.evaluate(() => {
        const cursor = document.querySelector('.xterm-rows .xterm-cursor');
        return {
          tree: getComputedStyle(document.querySelector('.xterm-accessibility-tree')).color,
          cursor: cursor && getComputedStyle(cursor).outlineStyle,
          blinks: cursor?.classList.contains('xterm-cursor-blink'),
        };
      });
      ui.check(seen.tree === 'rgba(0, 0, 0, 0)', `the rows for screen readers are drawn in ${seen.tree}`);
      ui.check(seen.cursor && seen.cursor !== 'none', 'the cursor has no mark of its own');
      ui.check(seen.blinks === false, 'the cursor blinks');
    },
  },
  // The console's scrollbar in the console's dark, its thumb seen against its track
  // (3:1) in every engine's theme, overlay ones too; drawn so in a screenshot where
  // the browser draws one (Chromium alone is started with its scrollbars shown).
  scrollbar: {
    scrollbars: true,
    async run(ui) {
      await ui.waitFor(onScreen.has(ask));
      const colours = await ui.evaluate(() => {
        const viewport = document.querySelector('.xterm-viewport');
        return getComputedStyle(viewport).scrollbarColor?.match(/rgba?\([^)]*\)/g) ?? // WebKit: its own scrollbar's
          ['::-webkit-scrollbar-thumb', '::-webkit-scrollbar'].map((part) => getComputedStyle(viewport, part).backgroundColor);
      });
      const light = (colour) => colour.match(/[\d.]+/g).slice(0, 3).map((c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 :
        ((c / 255 + 0.055) / 1.055) ** 2.4)).reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0.05);
      const [lighter, darker] = colours.map(light).sort((a, b) => b - a);
      ui.check(lighter / darker >= 3, `the console's scrollbar is ${colours.join(' on ')}, ${(lighter / darker).toFixed(1)}:1`);
      if (ui.engine !== 'chromium') return;
      const { x, y, height } = await ui.evaluate(() => {
        const box = document.querySelector('.xterm-viewport').getBoundingClientRect();
        return { x: box.right - 12, y: box.top + 4, height: box.height - 8 };
      });
      const shot = await ui.raw.screenshot({ clip: { x, y, width: 8, height } });
      const lightness = await ui.evaluate(async (png) => {
        const image = new Image();
        image.src = `data:image/png;base64,${png}`;
        await image.decode();
        const canvas = Object.assign(document.createElement('canvas'), { width: image.width, height: image.height });
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        const pixels = context.getImageData(0, 0, image.width, image.height).data;
        let sum = 0;
        for (let i = 0; i < pixels.length; i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
        return sum / (pixels.length / 4) / 3 / 255;
      }, shot.toString('base64'));
      ui.check(lightness < 0.5, `the console's scrollbar is drawn light (${lightness.toFixed(2)} of white)`);
    },
  },
};
export const lookCases = Object.fromEntries(Object.entries(cases).map(([name, c]) => [name, { origins: ['file'], ...c }]));
