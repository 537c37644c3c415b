// The round trips of tarvik web as the page sees them: in Debian's chromium,
// headless, the page's own fetch() of a completion (20 words of a prefix
// typed letter by letter) and of a define, one after another on the page's
// kept connections, timed with performance.now() around fetch and the JSON
// parse. Prints the 50th and 99th percentile of each, and of the floor: the
// same number of requests for an empty completion, which the server answers
// without a dictionary (the browser's and the connection's own cost).
//
//   node bench/web/browser_rtt.mjs URL WORD...   (URL of a running tarvik web)
// With no WORD, the words are the first completion answers of a few letters.
const { chromium } = await import(new URL('../../tests/web/browser/node_modules/playwright-core/index.mjs', import.meta.url));

const [base, ...given] = process.argv.slice(2);
if (!base) {
  console.error('usage: node bench/web/browser_rtt.mjs URL [WORD...]');
  process.exit(2);
}
const root = typeof process.getuid === 'function' && process.getuid() === 0;
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  chromiumSandbox: !root,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  await page.goto(base);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  const figures = await page.evaluate(async (given) => {
    const get = async (url) => (await fetch(url)).json();
    let words = given;
    if (!words.length) {
      words = [];
      for (const start of ['ha', 'st', 'bl', 'pre', 'con', 'wa', 'ge', 'ma', 'tr', 'sch'])
        for (const w of (await get('/api/complete?n=20&q=' + start)).words) words.push(typeof w === 'string' ? w : w.word);
    }
    const time = async (urls) => {
      const ms = [];
      for (let round = 0; round < 3; ++round)
        for (const url of urls) {
          const t0 = performance.now();
          await get(url);
          ms.push(performance.now() - t0);
        }
      ms.sort((a, b) => a - b);
      return { requests: ms.length, p50: ms[Math.floor(ms.length / 2)], p99: ms[Math.floor(ms.length * 0.99)] };
    };
    const prefixes = [];
    for (const w of words) for (let n = 1; n <= Math.min(w.length, 12); ++n) prefixes.push(w.slice(0, n));
    return {
      words: words.length,
      // The floor: an answer the server gives without a dictionary.
      floor: await time(prefixes.map(() => '/api/complete?q=')),
      complete: await time(prefixes.map((p) => '/api/complete?n=20&q=' + encodeURIComponent(p))),
      define: await time(words.map((w) => '/api/define?q=' + encodeURIComponent(w))),
    };
  }, given);
  const f = (x) => x.toFixed(2);
  console.log(`floor (an empty completion): p50 ${f(figures.floor.p50)} ms, p99 ${f(figures.floor.p99)} ms`);
  console.log(`${figures.words} words; complete: ${figures.complete.requests} requests, p50 ${f(figures.complete.p50)} ms, p99 ${f(figures.complete.p99)} ms; ` +
    `define: ${figures.define.requests} requests, p50 ${f(figures.define.p50)} ms, p99 ${f(figures.define.p99)} ms`);
} finally {
  await browser.close();
}
