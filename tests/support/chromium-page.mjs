// Shared by the page drivers of the page tests: opens a page in headless
// Chromium through puppeteer-core and answers one command per line on
// standard input with one JSON line on standard output ("quit" ends it).
import { createRequire } from 'node:module';
import path from 'node:path';
import readline from 'node:readline';

export const say = (value) => process.stdout.write(`${JSON.stringify(value)}\n`);

// puppeteer-core comes from the npm packages under `puppeteerRoot`.
export async function launchPage({ puppeteerRoot, chromium, userDataDir, args = [], viewport }) {
  const require = createRequire(path.join(puppeteerRoot, 'package.json'));
  const puppeteer = require('puppeteer-core');
  // Without the background-networking switches Chromium reaches for services
  // that a closed network refuses.
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', ...args],
  });
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') pageErrors.push(m.text()); });
  await page.setViewport(viewport);
  return { browser, page, pageErrors };
}

// Loads `url`, waits for `ready(page)`, says {"ready":true}, then serves `commands`
// (name -> async function(argument) returning an object) until "quit".
export async function serveCommands({ browser, page, pageErrors }, url, ready, commands) {
  try {
    await page.goto(url, { waitUntil: 'load' });
    await ready(page);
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
}
