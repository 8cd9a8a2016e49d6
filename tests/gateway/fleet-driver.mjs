// Drives the fleet page in headless Chromium for its test. One command per
// line on standard input, one JSON line per answer on standard output:
//   cards | screenshot PATH | quit
// Usage: node fleet-driver.mjs URL PUPPETEER_ROOT CHROMIUM USER_DATA_DIR
import { launchPage, serveCommands } from '../support/chromium-page.mjs';

const [url, puppeteerRoot, chromium, userDataDir] = process.argv.slice(2);
const session = await launchPage({
  puppeteerRoot, chromium, userDataDir,
  args: ['--allow-file-access-from-files'],
  viewport: { width: 1200, height: 700 },
});
const { page } = session;

const commands = {
  // What the page shows, cell by cell.
  cards: () => page.evaluate(() => ({
    status: document.getElementById('broker-status').dataset.status,
    cells: [...document.querySelectorAll('section.cell')].map((section) => ({
      cell: section.dataset.cell,
      robots: [...section.querySelectorAll('article.card')].map((card) => ({
        robot: card.dataset.robot,
        online: card.dataset.online === 'true',
        state: card.querySelector('.state').textContent,
        joints: card.querySelector('.joints').textContent,
        events: [...card.querySelectorAll('.events li')].map((li) => li.textContent),
      })),
    })),
  })),
  screenshot: async (file) => {
    await page.screenshot({ path: file, fullPage: true });
    return { saved: file };
  },
};

await serveCommands(session, url,
  (p) => p.waitForFunction(() => window.fleet && window.fleet.stats.connected, { timeout: 15000 }),
  commands);
