// The viewer in a real browser: headless Debian chromium, driven through
// its DevTools protocol by puppeteer-core, opens the viewer folder the
// build made (file://) and reads documents with it. What the page shows is
// checked against what the command makes of the same file.
//
//   node viewer_test.cjs examples|large|bad-inputs|one-document
//
// Environment: TOTALWORD_VIEWER (the viewer folder), TOTALWORD_CLI (the
// command of the native build), TOTALWORD_MAKE_DOCUMENT (the benchmark's
// document generator), TOTALWORD_EXAMPLES (the examples folder),
// TOTALWORD_NODE_MODULES (where puppeteer-core is installed),
// TOTALWORD_ARTIFACTS (where screenshots are kept).
'use strict';
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(name + ' is not set');
  return value;
};
const kChromium = '/usr/bin/chromium';

let puppeteer;
try {
  puppeteer = require(path.join(env('TOTALWORD_NODE_MODULES'), 'puppeteer-core'));
} catch (e) {
  throw new Error('puppeteer-core is not installed in ' + env('TOTALWORD_NODE_MODULES') +
                  ' (.ci/test installs it: npm install with web/package.json): ' + e.message);
}
if (!fs.existsSync(kChromium)) throw new Error(kChromium + ' is missing (the chromium package)');
for (const tool of ['TOTALWORD_CLI', 'TOTALWORD_MAKE_DOCUMENT'])
  if (!fs.existsSync(env(tool))) throw new Error(env(tool) + ' is missing: build the default preset first');

const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'totalword-viewer-'));
const artifacts = env('TOTALWORD_ARTIFACTS');
fs.mkdirSync(artifacts, { recursive: true });
const kWait = { timeout: 120000, polling: 50 };

const command = (...args) => execFileSync(env('TOTALWORD_CLI'), args, { maxBuffer: 1 << 30 }).toString('utf8');

// Any static file server will do: this one hands out the viewer folder.
function serve(folder) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = http.createServer((request, response) => {
    const file = path.join(folder, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function launch(address) {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--allow-file-access-from-files',
                // The viewer page and the command's page take turns in front: neither may be slowed in the back.
                '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
                '--disable-backgrounding-occluded-windows'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: kChromium, headless: true, args: args,
                                           userDataDir: fs.mkdtempSync(path.join(temp, 'profile-')),
                                           defaultViewport: { width: 1000, height: 800 } });
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(address || 'file://' + path.join(env('TOTALWORD_VIEWER'), 'index.html'));
  await page.waitForFunction(() => document.body.dataset.state === 'idle', kWait);
  return { browser, page, errors };
}

async function open(page, file) {
  const input = await page.$('#file');
  await input.uploadFile(file);
  await page.waitForFunction(() => ['ready', 'empty', 'unreadable'].includes(document.body.dataset.state), kWait);
  return page.evaluate(() => document.body.dataset.state);
}

// The text output writes raised and lowered digits and signs in their
// Unicode forms; the page shows the characters themselves, raised or
// lowered. Compared as the plain characters.
const kPositioned = '⁰¹²³⁴⁵⁶⁷⁸⁹⁺⁻⁼⁽⁾ⁿ₀₁₂₃₄₅₆₇₈₉₊₋₌₍₎ₙ';
const kPlain = '0123456789+-=()n0123456789+-=()n';
function plainPositioned(text) {
  return [...text].map((c) => { const at = kPositioned.indexOf(c); return at < 0 ? c : kPlain[at]; }).join('');
}

// The text of every block, rendered one after the other as a reader
// scrolls: a paragraph a line, a page break a form feed, as the text output
// (which leaves the pages' header and footer bands out).
function shownText(page) {
  return page.evaluate(async () => {
    let text = '';
    for (const block of document.querySelectorAll('#document .block')) {
      block.scrollIntoView();
      while (block.classList.contains('pending')) await new Promise((r) => setTimeout(r, 20));
      for (const element of block.querySelectorAll('p, hr')) {
        if (element.closest('.furniture')) continue;
        text += element.tagName === 'HR' ? '\f' : element.textContent + '\n';
      }
    }
    return text;
  });
}

// Where every tab gap, text box and paragraph's first character lands, in
// points from the left of the page box: in the viewer or in the command's
// HTML page.
function geometry(page) {
  return page.evaluate(() => {
    // The viewer's document, or every page box of the command's page,
    // measured from the left of the viewer's document or the first page box.
    const box = document.querySelector('#document') || document.body;
    const origin = (document.querySelector('#document') || document.querySelector('.page')).getBoundingClientRect().left;
    const pt = (px) => Math.round((px - origin) * 72 / 96 * 10) / 10;
    const boxes = [...box.querySelectorAll('span.tab, span.seg')].map((s) => {
      const r = s.getBoundingClientRect();
      return [s.className, pt(r.left), pt(r.right)];
    });
    const starts = [...box.querySelectorAll('p')].map((p) => {
      const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.data.length) continue;
        const range = document.createRange();
        range.setStart(node, 0);
        range.setEnd(node, 1);
        return pt(range.getBoundingClientRect().left);
      }
      return null;
    });
    return { boxes, starts };
  });
}

function sameGeometry(shown, expected, name) {
  assert.equal(shown.boxes.length, expected.boxes.length, name + ': tab boxes');
  assert.equal(shown.starts.length, expected.starts.length, name + ': paragraphs');
  shown.boxes.forEach((b, i) => {
    assert.equal(b[0], expected.boxes[i][0], name + ': box ' + i);
    assert.ok(Math.abs(b[1] - expected.boxes[i][1]) < 0.5 && Math.abs(b[2] - expected.boxes[i][2]) < 0.5,
              name + ': box ' + i + ' at ' + b.slice(1) + ', the HTML output has it at ' + expected.boxes[i].slice(1));
  });
  shown.starts.forEach((s, i) => {
    if (s === null || expected.starts[i] === null) return assert.equal(s, expected.starts[i], name + ': paragraph ' + i);
    assert.ok(Math.abs(s - expected.starts[i]) < 0.5, name + ': paragraph ' + (i + 1) + ' starts at ' + s +
              'pt, in the HTML output at ' + expected.starts[i] + 'pt');
  });
}

async function downloaded(page, format) {
  await page.evaluate((f) => { document.getElementById('download').dataset.format = '';
                               document.querySelector('[data-format="' + f + '"]').click(); }, format);
  await page.waitForFunction((f) => document.getElementById('download').dataset.format === f, kWait, format);
  return page.evaluate(() => fetch(document.getElementById('download').href).then((r) => r.text()));
}

async function setCodePage(page, name) {
  await page.select('#code-page', name);
  await page.waitForFunction(() => ['ready', 'empty', 'unreadable'].includes(document.body.dataset.state), kWait);
}

const tests = {
  async examples() {
    const dir = env('TOTALWORD_EXAMPLES');
    const names = fs.readdirSync(dir).filter((n) => n.endsWith('.tw')).sort();
    assert.ok(names.length >= 3, 'the examples are there');
    const { browser, page, errors } = await launch();
    const reference = await browser.newPage();
    await reference.setViewport({ width: 1000, height: 800 });
    for (const name of names) {
      const file = path.join(dir, name);
      await page.bringToFront();
      assert.equal(await open(page, file), 'ready', name);
      assert.equal(await page.$eval('#notice', (n) => n.hidden), true, name + ': a TotalWord document');
      await page.screenshot({ path: path.join(artifacts, name.replace(/\.tw$/, '.png')) });
      assert.equal(await shownText(page), plainPositioned(command('text', file)), name + ': the text shown');

      const html = path.join(temp, name + '.html');
      command('html', file, '-o', html);
      await reference.bringToFront();
      await reference.goto('file://' + html);
      const expected = await geometry(reference);
      await page.bringToFront();
      await page.evaluate(() => document.getElementById('scroller').scrollTo(0, 0));
      sameGeometry(await geometry(page), expected, name);

      assert.equal(await downloaded(page, 'text'), command('text', file), name + ': text download');
      assert.equal(await downloaded(page, 'html'), fs.readFileSync(html, 'utf8'), name + ': HTML download');
      assert.equal(await downloaded(page, 'md'), command('md', file), name + ': Markdown download');

      await setCodePage(page, 'CP850');
      assert.equal(await shownText(page), plainPositioned(command('text', '--encoding', 'CP850', file)), name + ': code page 850');
      await setCodePage(page, 'CP437');
    }
    // Dropped on the page rather than picked.
    const letter = fs.readFileSync(path.join(dir, 'letter.tw'));
    await page.evaluate((bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], 'dropped.tw'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, [...letter]);
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('dropped.tw') &&
                                     document.body.dataset.state === 'ready', kWait);
    assert.equal(await shownText(page), plainPositioned(command('text', path.join(dir, 'letter.tw'))), 'the dropped letter');
    assert.deepEqual(errors, []);
    await browser.close();

    // The same folder from a web server.
    const server = await serve(env('TOTALWORD_VIEWER'));
    const served = await launch('http://127.0.0.1:' + server.address().port + '/index.html');
    assert.equal(await open(served.page, path.join(dir, 'report.tw')), 'ready', 'served');
    assert.equal(await shownText(served.page), plainPositioned(command('text', path.join(dir, 'report.tw'))), 'served: the text shown');
    assert.deepEqual(served.errors, []);
    await served.browser.close();
    server.close();
  },

  async large() {
    const file = path.join(temp, 'large.tw');
    execFileSync(env('TOTALWORD_MAKE_DOCUMENT'), ['6', file]);
    const text = command('text', file);
    // The document's paragraphs are the text output's lines with text, as
    // info counts them (empty lines are not counted).
    // The text output writes raised and lowered digits and signs in their
    // Unicode forms; the page shows them as raised or lowered text.
    const plain = (l) => l.replace(/[⁰¹²³⁴⁵⁶⁷⁸⁹⁺⁻⁼⁽⁾ⁿ₀₁₂₃₄₅₆₇₈₉₊₋₌₍₎ₙ]/g,
      (c) => '0123456789+-=()n'['⁰¹²³⁴⁵⁶⁷⁸⁹⁺⁻⁼⁽⁾ⁿ'.includes(c) ? '⁰¹²³⁴⁵⁶⁷⁸⁹⁺⁻⁼⁽⁾ⁿ'.indexOf(c) : '₀₁₂₃₄₅₆₇₈₉₊₋₌₍₎ₙ'.indexOf(c)]);
    const lines = text.split('\n').slice(0, -1).map((l) => plain(l.replace(/\f/g, ''))).filter((l) => l !== '');
    const { browser, page, errors } = await launch();
    const input = await page.$('#file');
    await input.uploadFile(file);
    await page.waitForFunction(() => document.querySelector('#document p'), kWait);

    async function jump(k) {
      await page.$eval('#paragraph', (e, v) => { e.value = v; }, String(k));
      await page.$eval('#goto-paragraph', (f) => f.requestSubmit());
      await page.waitForFunction((k) => document.body.dataset.shown === 'paragraph ' + k, kWait, k);
      return page.evaluate((k) => {
        const out = [];
        for (let n = k; n < k + 5; n++) {
          const p = document.querySelector('p[data-paragraph="' + n + '"]');
          if (p) out.push(p.textContent);
        }
        const p = document.querySelector('p[data-paragraph="' + k + '"]');
        const top = p.getBoundingClientRect().top - document.getElementById('scroller').getBoundingClientRect().top;
        return { texts: out, top: top };
      }, k);
    }
    async function checkJump(k) {
      const shown = await jump(k);
      assert.deepEqual(shown.texts, lines.slice(k - 1, Math.min(k + 4, lines.length)), 'paragraph ' + k);
      // At the top of the view, unless the document ends before the view does.
      if (k < lines.length - 60) assert.ok(Math.abs(shown.top) < 2, 'paragraph ' + k + ' is at the top: ' + shown.top);
    }
    // Before the background pass has got there: read on from the furthest position.
    await checkJump(lines.length - 2);
    await page.waitForFunction(() => document.body.dataset.state === 'ready', kWait);
    assert.match(await page.$eval('#status', (s) => s.textContent), new RegExp(': ' + lines.length + ' paragraphs'));
    for (const k of [1, 2, 129, 130, 1000, Math.floor(lines.length / 2), lines.length - 300, lines.length])
      await checkJump(k);

    // Page n starts after the (n-1)th form feed of the text.
    const pages = text.split('\f');
    if (pages.length > 2) {
      const n = Math.floor(pages.length / 2);
      await page.$eval('#page', (e, v) => { e.value = v; }, String(n));
      await page.$eval('#goto-page', (f) => f.requestSubmit());
      await page.waitForFunction((n) => document.body.dataset.shown === 'page ' + n, kWait, n);
      const first = await page.evaluate(() => {
        const view = document.getElementById('scroller').getBoundingClientRect().top;
        for (const p of document.querySelectorAll('#document p'))
          if (p.getBoundingClientRect().top >= view - 1) return p.textContent;
        return null;
      });
      assert.equal(first, pages[n - 1].split('\n')[0], 'page ' + n);
    }

    // Every occurrence, counted as the page folds letters (ASCII only).
    const word = 'the';
    const fold = (s) => s.replace(/[A-Z]/g, (c) => c.toLowerCase());
    let expected = 0;
    for (const line of lines) for (let at = fold(line).indexOf(word); at >= 0; at = fold(line).indexOf(word, at + word.length)) expected++;
    assert.ok(expected > 100, 'the generated document has the word');
    await page.$eval('#query', (e, v) => { e.value = v; }, word.toUpperCase());
    await page.$eval('#find', (f) => f.requestSubmit());
    await page.waitForFunction(() => document.body.dataset.search === 'done', kWait);
    assert.equal(await page.$eval('#hits', (h) => h.textContent), expected + ' matches');
    for (const [button, hit] of [['#find-next', 1], ['#find-next', 2], ['#find-previous', 1], ['#find-previous', expected]]) {
      await page.click(button);
      await page.waitForFunction((h) => document.body.dataset.hit === String(h), kWait, hit);
      const marked = await page.evaluate(() => {
        const range = [...CSS.highlights.get('search-current')][0];
        return range.toString();
      });
      assert.equal(fold(marked), word, 'hit ' + hit + ' is marked');
    }
    assert.deepEqual(errors, []);
    await browser.close();
  },

  // The documents every reader of the project is checked on (the Python
  // package's tests read the same ones): the status line counts the
  // paragraphs info counts, "Paragraph N" goes to the N-th of them, and the
  // header and footer bands hold what info says the HEAD and FOOT lines set.
  async 'one-document'() {
    const fixtures = path.join(env('TOTALWORD_EXAMPLES'), '..', 'tests', 'fixtures', 'reader');
    const documents = [...fs.readdirSync(env('TOTALWORD_EXAMPLES')).filter((n) => n.endsWith('.tw'))
      .map((n) => path.join(env('TOTALWORD_EXAMPLES'), n)),
    ...fs.readdirSync(fixtures).filter((n) => n.endsWith('.tw')).map((n) => path.join(fixtures, n))];
    const { browser, page, errors } = await launch();
    for (const file of documents) {
      const name = path.basename(file);
      const info = JSON.parse(spawnSync(env('TOTALWORD_CLI'), ['info', '--json', file]).stdout.toString().split('\n')[0]);
      assert.equal(await open(page, file), 'ready', name);
      await page.waitForFunction(() => /paragraphs/.test(document.getElementById('status').textContent) &&
                                       !/so far|Reading/.test(document.getElementById('status').textContent), kWait);
      const status = await page.$eval('#status', (s) => s.textContent);
      assert.match(status, new RegExp(': ' + info.paragraphs + ' paragraphs'), name + ': ' + status);
      const lines = command('text', file).split('\n').map((l) => plainPositioned(l.replace(/\f/g, ''))).filter((l) => l);
      const numbered = await page.evaluate(() => [...document.querySelectorAll('#document p[data-paragraph]')]
        .map((p) => [Number(p.dataset.paragraph), p.textContent]));
      for (const [k, text] of numbered) assert.equal(text, lines[k - 1], name + ': paragraph ' + k);
      assert.equal(numbered.length, info.paragraphs, name + ': paragraphs numbered');
      const bands = await page.evaluate(() => [...document.querySelectorAll('#document .furniture p')].map((p) => p.textContent));
      // A line for even pages shows only where the document has one.
      for (const line of [...info.headers, ...info.footers])
        if (line.text && (line.pages !== 'even' || info.pages >= 2)) assert.ok(bands.some((b) => b === line.text), name + ': band "' + line.text + '" in ' + JSON.stringify(bands));
    }
    // The letter whose footer line ends in a line end: the date is the body's.
    const letter = path.join(fixtures, 'head-foot-crlf.tw');
    await open(page, letter);
    const body = await shownText(page);
    assert.ok(body.startsWith('December 22, 1987\n'), body);
    const footer = await page.evaluate(() => [...document.querySelectorAll('#document .furniture.footer p')].map((p) => p.textContent));
    assert.deepEqual([...new Set(footer)], ['page one']);
    await open(page, path.join(fixtures, 'head-first.tw'));
    assert.equal(await shownText(page), 'First para\nSecond para\n');
    assert.deepEqual(errors, []);
    await browser.close();
  },

  async 'bad-inputs'() {
    const { browser, page, errors } = await launch();
    const empty = path.join(temp, 'empty.tw');
    fs.writeFileSync(empty, '');
    assert.equal(await open(page, empty), 'empty');
    assert.match(await page.$eval('#message', (m) => m.textContent), /The file is empty/);

    const plain = path.join(temp, 'notes.txt');
    fs.writeFileSync(plain, 'Shopping list\n\teggs\n\tflour\nnothing else\n');
    assert.equal(await open(page, plain), 'ready');
    assert.equal(await page.$eval('#message', (m) => m.hidden), true);
    // info answers "not one" with status 1 too.
    const info = spawnSync(env('TOTALWORD_CLI'), ['info', plain]).stdout.toString();
    const reasons = /does not look like a TotalWord document \(([^)]*)\)/.exec(info);
    assert.ok(reasons, 'info says why: ' + info);
    assert.equal(await page.$eval('#notice', (n) => n.textContent),
                 'This file does not look like a TotalWord document (' + reasons[1] + '). It is shown anyway, as the filter reads it.');
    assert.equal(await shownText(page), command('text', plain), 'shown anyway');

    // Gone from the disk after it was chosen: the next read of it fails.
    const gone = path.join(temp, 'gone.tw');
    fs.copyFileSync(path.join(env('TOTALWORD_EXAMPLES'), 'report.tw'), gone);
    assert.equal(await open(page, gone), 'ready');
    fs.unlinkSync(gone);
    await setCodePage(page, 'CP850');
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'unreadable');
    assert.match(await page.$eval('#message', (m) => m.textContent), /^The file could not be (read|opened)/);
    assert.deepEqual(errors, []);
    await browser.close();
  },
};

const name = process.argv[2];
if (!tests[name]) throw new Error('no test named ' + name);
tests[name]().then(() => {
  fs.rmSync(temp, { recursive: true, force: true });
  console.log('viewer ' + name + ': passed');
}, (e) => {
  console.error(e);
  process.exit(1);
});
