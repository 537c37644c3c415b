// The page of `tarvik web` in Debian's chromium, headless, driven by
// playwright-core: one server and one browser for every case. Each step
// waits for what the page reports in its body's data- attributes (state,
// query, completions, audio), never for a time.
//
// Environment: TARVIK_PROGRAM (the tool), TARVIK_WEB_DATA (the fixture's
// folder), TARVIK_TEST_TMP (scratch), CHROMIUM (default /usr/bin/chromium).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { join } from 'node:path';

const here = new URL('.', import.meta.url).pathname;
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
if (!existsSync(join(here, 'node_modules', 'playwright-core')))
  throw new Error(`playwright-core is not installed in ${here}: run scripts/setup.sh (npm ci there)`);
if (!existsSync(chromiumPath)) throw new Error(`${chromiumPath} is missing: run scripts/setup.sh (package chromium)`);
const { chromium } = await import('playwright-core');

let server, base, browser, page, scratch;

// Starts `tarvik web` on a free port and reads its address from the line it
// prints once it listens.
function startServer(folder) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.env.TARVIK_PROGRAM, ['web', '--port', '0', folder], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`tarvik web ended early (status ${code})`)));
    createInterface({ input: child.stdout }).once('line', (line) => {
      const m = /on (http:\/\/\S+)$/.exec(line);
      if (!m) reject(new Error(`unexpected first line: ${line}`));
      else resolve({ child, url: m[1] });
    });
  });
}

before(async () => {
  scratch = mkdtempSync(join(process.env.TARVIK_TEST_TMP || '/tmp', 'web-browser-'));
  const started = await startServer(join(process.env.TARVIK_WEB_DATA, 'shelf'));
  server = started.child;
  base = started.url.replace(/\/$/, '');
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: !root,  // as root chromium runs only without its sandbox
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
  // A phone-sized window.
  page = await browser.newPage({ viewport: { width: 390, height: 740 } });
});

after(async () => {
  if (browser) await browser.close();
  if (server) {
    server.removeAllListeners('exit');
    const ended = new Promise((resolve) => server.once('exit', (code, signal) => resolve({ code, signal })));
    server.kill('SIGTERM');
    assert.deepEqual(await ended, { code: 0, signal: null }, 'tarvik web ends with status 0 on SIGTERM');
  }
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// Waits until the page has shown the answer to q.
async function shown(q) {
  await page.waitForFunction((want) => document.body.dataset.state === 'ready' && document.body.dataset.query === want, q);
}

async function open(path, q) {
  await page.goto(base + path);
  await shown(q);
}

async function headwords() {
  return page.locator('#result .entry h2').allTextContents();
}

test('typing a prefix offers completions, and the arrows and Enter pick one', async () => {
  await open('/', '');
  await page.locator('#q').pressSequentially('hou');
  await page.waitForFunction(() => document.body.dataset.completionsFor === 'hou');
  const offered = await page.locator('#completions li').allTextContents();
  assert.deepEqual(offered.slice(0, 4), ['house', 'houseboat', 'household', 'housework']);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.locator('#completions li[aria-selected="true"]').textContent(), 'houseboat');
  await page.keyboard.press('Enter');
  await shown('houseboat');
  assert.ok((await headwords()).includes('houseboat'));
  assert.equal(new URL(page.url()).search, '?q=houseboat');
  // Escape closes the list.
  await page.locator('#q').fill('');
  await page.locator('#q').pressSequentially('ho');
  await page.waitForFunction(() => document.body.dataset.completionsFor === 'ho');
  assert.equal(await page.locator('#completions').isVisible(), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#completions').isVisible(), false);
});

test('a link in an article opens its word, and back and forward return', async () => {
  await open('/?q=house', 'house');
  // Both dictionaries of the pair answer, each under its name.
  const dicts = await page.locator('#result .entry .dict').allTextContents();
  assert.deepEqual(dicts, ['Web test English-German', 'Phrase book']);
  await page.locator('#result a.link', { hasText: 'home' }).click();
  await shown('home');
  assert.equal(new URL(page.url()).search, '?q=home');
  assert.deepEqual(await headwords(), ['home']);
  await page.goBack();
  await shown('house');
  assert.equal(await page.locator('#q').inputValue(), 'house');
  await page.goForward();
  await shown('home');
});

test('the pronunciation button plays the recording, of its full length', async () => {
  await open('/?q=house', 'house');
  const button = page.locator('#result .entry').first().locator('button.say');
  await button.click();
  await page.waitForFunction(() => document.body.dataset.audio === 'loaded');
  const duration = Number(await page.evaluate(() => document.body.dataset.audioDuration));
  // The recording's own length, from the WAV file the API serves.
  const wav = Buffer.from(await (await fetch(base + '/api/sound?lang=engl&word=house')).arrayBuffer());
  const seconds = wav.readUInt32LE(40) / wav.readUInt32LE(28);
  assert.ok(seconds > 0.4, `the recording lasts ${seconds} s`);
  assert.ok(Math.abs(duration - seconds) < 0.01, `the page plays ${duration} s of a ${seconds} s recording`);
  // home is in no sound base: no button.
  await open('/?q=home', 'home');
  assert.equal(await page.locator('button.say').count(), 0);
});

test('a misspelling offers its word', async () => {
  await open('/?q=necesary', 'necesary');
  const offered = page.locator('#result .suggestions a').first();
  assert.equal(await offered.textContent(), 'necessary');
  await offered.click();
  await shown('necessary');
  assert.deepEqual(await headwords(), ['necessary']);
});

test('a wildcard from the same box lists its words', async () => {
  await open('/', '');
  await page.locator('#q').fill('hou*');
  await page.keyboard.press('Enter');
  await shown('hou*');
  assert.equal(new URL(page.url()).searchParams.get('s'), 'wild');
  const words = await page.locator('#result .words a').allTextContents();
  assert.deepEqual(words, ['house', 'houseboat', 'household', 'housework']);
});

test('markup in an article stays text', async () => {
  await open('/?q=script', 'script');
  const text = await page.locator('#result .article').first().textContent();
  assert.ok(text.includes('<script>document.body.dataset.injected'), text);
  assert.ok(text.includes('<img src=x onerror='), text);
  assert.equal(await page.locator('#result script, #result img').count(), 0);
  assert.equal(await page.evaluate(() => document.body.dataset.injected), undefined);
});

test('the page fits a phone-sized window', async () => {
  await open('/?q=house', 'house');
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 390, `the page is ${width} px wide in a 390 px window`);
  await page.screenshot({ path: join(scratch, 'phone.png') });
});
