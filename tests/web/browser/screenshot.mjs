// node screenshot.mjs URL FILE.png [WIDTH HEIGHT]: opens URL of `tarvik web`
// in Debian's chromium, headless, waits until the page says it has shown its
// answer, and saves a screenshot (the demo's, and the README's).
import { existsSync } from 'node:fs';

const [url, file, width = '900', height = '820'] = process.argv.slice(2);
if (!url || !file) {
  console.error('usage: node screenshot.mjs URL FILE.png [WIDTH HEIGHT]');
  process.exit(2);
}
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
if (!existsSync(executablePath)) {
  console.error(`${executablePath} is missing (scripts/setup.sh installs chromium)`);
  process.exit(1);
}
const { chromium } = await import('playwright-core');
const root = typeof process.getuid === 'function' && process.getuid() === 0;
const browser = await chromium.launch({
  executablePath,
  headless: true,
  chromiumSandbox: !root,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage({ viewport: { width: Number(width), height: Number(height) } });
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  await page.screenshot({ path: file });
} finally {
  await browser.close();
}
