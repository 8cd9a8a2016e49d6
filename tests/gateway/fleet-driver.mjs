// Drives the fleet page in headless Chromium for its test. One command per
// line on standard input, one JSON line per answer on standard output:
//   cards | screenshot PATH | quit
// Usage: node fleet-driver.mjs URL PUPPETEER_ROOT CHROMIUM USER_DATA_DIR
import { createRequire } from 'node:module';
import path from 'node:path';
import readline from 'node:readline';

const [url, puppeteerRoot, chromium, userDataDir] = process.argv.slice(2);
const require = createRequire(path.join(puppeteerRoot, 'package.json'));
const puppeteer = require('puppeteer-core');

const say = (value) => process.stdout.write(`${JSON.stringify(value)}\n`);

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--allow-file-access-from-files'],
});
const page = await browser.newPage();
const pageErrors = [];
page.on('pageerror', (e) => pageErrors.push(String(e)));
page.on('console', (m) => { if (m.type() === 'error') pageErrors.push(m.text()); });
await page.setViewport({ width: 1200, height: 700 });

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

try {
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.fleet && window.fleet.stats.connected, { timeout: 15000 });
  say({ ready: true });
} catch (e) {
  say({ error: String(e), pageErrors });
  await browser.close();
  process.exit(1);
}

const lines = readline.createInterface({ input: process.stdin });
for await (const line of lines) {
  const [name, argument] = line.trim().split(/\s+(.*)/);
  if (name === 'quit') break;
  const command = commands[name];
  try {
    say(command ? { ...(await command(argument)), pageErrors } : { error: `unknown command ${name}` });
  } catch (e) {
    say({ error: String(e) });
  }
}
await browser.close();
