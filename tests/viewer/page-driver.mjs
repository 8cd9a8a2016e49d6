// Drives the viewer page in headless Chromium for the page test and the
// viewer measurement. One command per line on standard input, one JSON line
// per answer on standard output:
//   joints | flange | events | canvas | stats | screenshot PATH | frames MS | quit
// Usage: node page-driver.mjs URL WEB_ROOT CHROMIUM USER_DATA_DIR
import { launchPage, serveCommands } from '../support/chromium-page.mjs';

const [url, webRoot, chromium, userDataDir] = process.argv.slice(2);
const session = await launchPage({
  puppeteerRoot: webRoot, chromium, userDataDir,
  args: ['--enable-unsafe-swiftshader', '--use-angle=swiftshader'],
  viewport: { width: 1280, height: 900 },
});
const { page } = session;

const commands = {
  // The numbers as the page shows them.
  joints: () => page.evaluate(() => ({
    joints: [1, 2, 3, 4, 5, 6].map((i) => Number(document.getElementById(`joint-${i}`).textContent)),
    seq: window.viewer.stats.lastSeq,
  })),
  flange: () => page.evaluate(() => ({
    drawn: window.viewer.flangeWorldPosition(),
    shown: document.getElementById('flange-position').textContent.trim().split(/\s+/).map(Number),
  })),
  events: () => page.evaluate(() => ({
    events: [...document.querySelectorAll('#events tr')].map((row) => ({
      type: Number(row.dataset.type), code: Number(row.dataset.code),
      text: row.lastChild.textContent,
    })),
  })),
  stats: () => page.evaluate(() => ({ ...window.viewer.stats })),
  // Pixels of the 3D canvas that differ from its background, and how many colours they take.
  canvas: () => page.evaluate(() => {
    const source = document.querySelector('#scene canvas');
    const copy = document.createElement('canvas');
    copy.width = source.width;
    copy.height = source.height;
    const context = copy.getContext('2d');
    context.drawImage(source, 0, 0);
    const pixels = context.getImageData(0, 0, copy.width, copy.height).data;
    let drawn = 0;
    const colours = new Set();
    for (let i = 0; i < pixels.length; i += 4) {
      const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
      if (Math.abs(r - 13) + Math.abs(g - 15) + Math.abs(b - 18) > 12) drawn += 1;
      colours.add((r << 16) | (g << 8) | b);
    }
    return { width: copy.width, height: copy.height, drawn, colours: colours.size };
  }),
  screenshot: async (file) => {
    await page.screenshot({ path: file, fullPage: true });
    return { saved: file };
  },
  // Browser frames (requestAnimationFrame) and frames the page drew, per second.
  frames: (ms) => page.evaluate((duration) => new Promise((resolve) => {
    const drawnBefore = window.viewer.stats.framesDrawn;
    const updatesBefore = window.viewer.stats.updates;
    let ticks = 0;
    const start = performance.now();
    const tick = (now) => {
      ticks += 1;
      if (now - start < duration) {
        requestAnimationFrame(tick);
        return;
      }
      const seconds = (now - start) / 1000;
      resolve({
        browserFps: ticks / seconds,
        drawnFps: (window.viewer.stats.framesDrawn - drawnBefore) / seconds,
        updatesPerSecond: (window.viewer.stats.updates - updatesBefore) / seconds,
      });
    };
    requestAnimationFrame(tick);
  }), Number(ms)),
};

await serveCommands(session, url,
  (p) => p.waitForFunction(() => window.viewer && window.viewer.stats.framesDrawn > 0, { timeout: 15000 }),
  commands);
