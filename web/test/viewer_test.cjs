// The viewer in a real browser: headless Debian chromium, driven through
// its DevTools protocol by puppeteer-core, opens the viewer folder the
// build made (file://) and reads documents with it. What the page shows is
// checked against what the command makes of the same file.
//
//   node viewer_test.cjs examples|large|bad-inputs|one-document|early-open|print|keyboard|small-screen|details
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

// A browser with one page, the viewer's unless told (viewport: its size;
// prepare: runs on the page before it loads).
async function launch(address, { viewport = { width: 1000, height: 800 }, prepare = null, waitIdle = true } = {}) {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--allow-file-access-from-files',
                // The viewer page and the command's page take turns in front: neither may be slowed in the back.
                '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
                '--disable-backgrounding-occluded-windows'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: kChromium, headless: true, args: args,
                                           userDataDir: fs.mkdtempSync(path.join(temp, 'profile-')),
                                           defaultViewport: viewport });
  const { page, errors } = await viewerPage(browser, address, { prepare, waitIdle });
  return { browser, page, errors };
}

async function viewerPage(browser, address, { prepare = null, waitIdle = true } = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (prepare) await prepare(page);
  await page.goto(address || 'file://' + path.join(env('TOTALWORD_VIEWER'), 'index.html'));
  if (waitIdle) await page.waitForFunction(() => document.body.dataset.state === 'idle', kWait);
  return { page, errors };
}

// The text of each page of a PDF, as pdftotext reads it.
function pdfPages(bytes, name) {
  const file = path.join(temp, name + '.pdf');
  fs.writeFileSync(file, bytes);
  const pages = execFileSync('pdftotext', ['-layout', file, '-']).toString('utf8').split('\f');
  if (pages[pages.length - 1].trim() === '') pages.pop();
  return pages.map((p) => p.replace(/[ \t]+$/gm, '').trim());
}

// Each page of a PDF as grey pixels (pdftoppm at 30 dpi): what a printout
// looks like, without the file's dates and names.
function pdfPixels(name) {
  const prefix = path.join(temp, name + '-pixels');
  execFileSync('pdftoppm', ['-r', '30', '-gray', path.join(temp, name + '.pdf'), prefix]);
  return fs.readdirSync(temp).filter((f) => f.startsWith(name + '-pixels')).sort().map((f) => fs.readFileSync(path.join(temp, f)));
}

const ready = () => ['ready', 'empty', 'unreadable'].includes(document.body.dataset.state);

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
// Other raised and lowered text the text output writes as ^(...) and
// _(...); the page shows it raised or lowered, without the notation.
function plainPositioned(text) {
  return [...text.replace(/[\^_]\(([^)]*)\)/g, '$1')].map((c) => { const at = kPositioned.indexOf(c); return at < 0 ? c : kPlain[at]; }).join('');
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
    const sheet = (document.querySelector('#document') || document.querySelector('.page')).getBoundingClientRect();
    const origin = sheet.left;
    const pt = (px) => Math.round((px - origin) * 72 / 96 * 10) / 10;
    // Down from the top of the sheet: an empty box above, between or below
    // the pages moves every line after it.
    const ptDown = (px) => Math.round((px - sheet.top) * 72 / 96 * 10) / 10;
    const boxes = [...box.querySelectorAll('span.tab, span.seg')].map((s) => {
      const r = s.getBoundingClientRect();
      return [s.className, pt(r.left), pt(r.right)];
    });
    const tops = [];
    const starts = [...box.querySelectorAll('p')].map((p) => {
      tops.push(ptDown(p.getBoundingClientRect().top));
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
    const last = document.querySelector('#document') || [...document.querySelectorAll('.page')].pop();
    const end = ptDown(last.getBoundingClientRect().bottom);
    return { boxes, starts, tops, end };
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
  shown.tops.forEach((t, i) => assert.ok(Math.abs(t - expected.tops[i]) < 0.5, name + ': paragraph ' + (i + 1) + ' is ' + t +
                                         'pt down the sheet, in the HTML output ' + expected.tops[i] + 'pt'));
  assert.ok(Math.abs(shown.end - expected.end) < 0.5, name + ': the sheet ends ' + shown.end + 'pt down, the HTML output\'s ' + expected.end + 'pt');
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
    // info counts them (empty lines are not counted), read as the page
    // shows raised and lowered text.
    const lines = text.split('\n').slice(0, -1).map((l) => plainPositioned(l.replace(/\f/g, ''))).filter((l) => l !== '');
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
    const pages = plainPositioned(text).split('\f');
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
    await page.waitForFunction(() => document.body.dataset.search === 'done' && document.body.dataset.hit === '1', kWait);
    // The first Enter goes to the first match.
    assert.equal(await page.$eval('#hits', (h) => h.textContent), '1 of ' + expected + ' matches');
    for (const [button, hit] of [[null, 1], ['#find-next', 2], ['#find-next', 3], ['#find-previous', 2], ['#find-previous', 1],
                                 ['#find-previous', expected]]) {
      if (button) await page.click(button);
      await page.waitForFunction((h) => document.body.dataset.hit === String(h), kWait, hit);
      const marked = await page.evaluate(() => {
        const range = [...CSS.highlights.get('search-current')][0];
        return range.toString();
      });
      assert.equal(fold(marked), word, 'hit ' + hit + ' is marked');
    }

    // The browser's own print of a page that holds only some blocks says so.
    const printed = pdfPages(await page.pdf({ pageRanges: '1' }), 'large-viewer');
    assert.match(printed[0].replace(/\s+/g, ' '), /This printout holds only the part of the document the viewer had in the page/);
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

  // A file handed over as the page loads, before the worker has its code
  // pages, waits for the worker instead of going out with no code page.
  async 'early-open'() {
    const letterFile = path.join(env('TOTALWORD_EXAMPLES'), 'letter.tw');
    const letter = [...fs.readFileSync(letterFile)];
    const expected = plainPositioned(command('text', letterFile));
    const drop = (page) => page.evaluateOnNewDocument((bytes) => {
      document.addEventListener('DOMContentLoaded', () => {
        window.stateAtDrop = document.body.dataset.state;
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(bytes)], 'early.tw'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
      });
    }, letter);
    const { browser, page, errors } = await launch(null, { prepare: drop, waitIdle: false });
    const runs = [{ page, errors }];
    for (let run = 1; run < 5; run++) runs.push(await viewerPage(browser, null, { prepare: drop, waitIdle: false }));
    let early = 0;
    for (const [i, run] of runs.entries()) {
      await run.page.bringToFront();
      await run.page.waitForFunction(ready, kWait);
      assert.equal(await run.page.evaluate(() => document.body.dataset.state), 'ready', 'run ' + i);
      assert.equal(await run.page.$eval('#message', (m) => m.hidden), true, 'run ' + i + ': no message');
      assert.match(await run.page.$eval('#status', (s) => s.textContent), /^early\.tw: 15 paragraphs, 2 pages$/, 'run ' + i);
      assert.equal(await shownText(run.page), expected, 'run ' + i + ': the text shown');
      if (await run.page.evaluate(() => window.stateAtDrop) === 'starting') early++;
      assert.deepEqual(run.errors, [], 'run ' + i);
    }
    assert.ok(early > 0, 'at least one file came before the worker was ready');
    await browser.close();
  },

  // The Print button prints the command's HTML page; the browser's own
  // print of the viewer gives the same pages (no toolbar, the breaks, the
  // header and footer bands in the page margins).
  async print() {
    const dir = env('TOTALWORD_EXAMPLES');
    const { browser, page, errors } = await launch();
    for (const name of ['minutes.tw', 'letter.tw', 'report.tw']) {
      const file = path.join(dir, name);
      const html = path.join(temp, name + '.html');
      command('html', file, '-o', html);
      await page.bringToFront();
      assert.equal(await open(page, file), 'ready', name);
      await page.evaluate(() => { document.body.dataset.print = ''; });
      await page.click('#print');
      await page.waitForFunction(() => document.body.dataset.print === 'done', kWait);
      assert.equal(await page.$eval('#print-frame', (f) => f.srcdoc), fs.readFileSync(html, 'utf8'), name + ': the page printed');
      assert.equal(await page.$eval('#print-frame', (f) => f.contentDocument.querySelectorAll('.page').length),
                   (fs.readFileSync(html, 'utf8').match(/<div class="page"/g) || []).length, name + ': its page boxes');

      const reference = await browser.newPage();
      await reference.goto('file://' + html);
      const expected = pdfPages(await reference.pdf({ preferCSSPageSize: true }), name + '-command');
      await reference.close();
      assert.ok(expected.length >= 2, name + ': more than one page');
      // As a reader who went back to the document and printed from the menu.
      await page.focus('#scroller');
      await page.keyboard.press('Home');
      const printed = pdfPages(await page.pdf({ preferCSSPageSize: true }), name + '-viewer');
      assert.ok(!/Open…|Code page|Download/.test(printed.join('\n')), name + ': no toolbar in the printout');
      assert.deepEqual(printed, expected, name + ': the viewer prints the pages of the command\'s HTML');
      const [shown, wanted] = [pdfPixels(name + '-viewer'), pdfPixels(name + '-command')];
      assert.equal(shown.length, wanted.length, name + ': printed pages');
      shown.forEach((page, i) => {
        let differ = 0;
        for (let k = 0; k < Math.max(page.length, wanted[i].length); k++) if (page[k] !== wanted[i][k]) differ++;
        assert.ok(differ <= page.length / 1000, name + ': page ' + (i + 1) + ' looks as the command\'s printout (' + differ + ' pixels differ)');
      });
      await page.emulateMediaType('print');
      const right = await page.evaluate(() => {
        const sheet = document.getElementById('document').getBoundingClientRect();
        return [...document.querySelectorAll('#document p')].every((p) => p.getBoundingClientRect().right <= sheet.right + 0.5);
      });
      assert.ok(right, name + ': no paragraph runs past the sheet in print');
      await page.emulateMediaType(null);
    }

    // A document of several blocks whose pages have header and footer
    // lines: a page that goes on from one block into the next prints as one
    // page, under its own header. Held whole once the reader has scrolled
    // through it.
    const minutes = fs.readFileSync(path.join(dir, 'minutes.tw'), 'latin1');
    const items = (from) => Array.from({ length: 180 }, (_, i) => 'Item ' + (from + i) + ' of the agenda.\x14\r\n').join('');
    const long = minutes.replace('Apologies: none.\x14\r\n', (line) => line + items(1))
                        .replace('can lend a table are asked to tell M. Lindqvist.\x14\r\n', (line) => line + items(181));
    const longFile = path.join(temp, 'long-minutes.tw');
    fs.writeFileSync(longFile, long, 'latin1');
    assert.equal(await open(page, longFile), 'ready');
    assert.ok(await page.$$eval('#document .block', (b) => b.length) >= 3, 'several blocks');
    assert.equal(await shownText(page), plainPositioned(command('text', longFile)), 'the long minutes');
    const longHtml = path.join(temp, 'long-minutes.html');
    command('html', longFile, '-o', longHtml);
    const reference = await browser.newPage();
    await reference.goto('file://' + longHtml);
    const expected = pdfPages(await reference.pdf({ preferCSSPageSize: true }), 'long-command');
    await reference.close();
    await page.bringToFront();
    const printed = pdfPages(await page.pdf({ preferCSSPageSize: true }), 'long-viewer');
    // The page breaks fall where the command's do, a page going on into the
    // next block included, and no block's header or footer lines take
    // another's place: the first page's printed pages are the command's.
    // A block read from a saved position knows only the header and footer
    // lines set within it, so later pages are compared without those lines.
    const furniture = /^\s*(Riverside Allotment Society|Minutes, 14 May 1991)$/gm;
    const bare = (pages) => pages.map((p) => p.replace(furniture, '').trim());
    assert.deepEqual(bare(printed), bare(expected), 'the long minutes print on the command\'s pages');
    const firstPage = expected.findIndex((p) => p.includes('3. Open day'));
    assert.ok(firstPage >= 3, 'the first page of the minutes prints on several pages');
    assert.deepEqual(printed.slice(0, firstPage), expected.slice(0, firstPage), 'the first page as the command\'s HTML prints it');
    await page.evaluate(() => { document.body.dataset.print = ''; });
    await page.click('#print');
    await page.waitForFunction(() => document.body.dataset.print === 'done', kWait);
    assert.equal(await page.$eval('#print-frame', (f) => f.srcdoc), fs.readFileSync(longHtml, 'utf8'), 'the Print button prints all of it');

    await page.screenshot({ path: path.join(artifacts, 'print-viewer.png') });
    assert.deepEqual(errors, []);
    await browser.close();
  },

  // Every control reached by Tab and named; the document takes the keys
  // once it opens; Ctrl+F, Enter and F3 find.
  async keyboard() {
    const report = path.join(env('TOTALWORD_EXAMPLES'), 'report.tw');
    const { browser, page, errors } = await launch(null, { viewport: { width: 1000, height: 400 } });
    const controls = await page.$$eval('#bar button, #bar select, #bar input',
                                       (all) => all.filter((e) => e.getClientRects().length > 0).map((e) => e.id || e.dataset.format));
    assert.ok(controls.includes('open') && controls.includes('print') && controls.includes('odt'), 'the controls: ' + controls);
    const reached = [];
    for (let i = 0; i < controls.length + 2; i++) {
      await page.keyboard.press('Tab');
      reached.push(await page.evaluate(() => document.activeElement.id || document.activeElement.dataset.format || document.activeElement.tagName));
    }
    for (const control of controls) assert.ok(reached.includes(control), control + ' is reached by Tab: ' + reached);
    const nodes = [];
    (function walk(node) { if (!node) return; nodes.push(node); for (const child of node.children || []) walk(child); })(
      await page.accessibility.snapshot({ interestingOnly: true }));
    const named = nodes.filter((n) => ['button', 'combobox', 'spinbutton', 'searchbox', 'textbox'].includes(n.role));
    assert.ok(named.length >= controls.length - 1, 'the controls are in the accessibility tree: ' + named.length);
    for (const node of named) assert.match(node.name || '', /[A-Za-z]{3}/, node.role + ' has a name in words: ' + JSON.stringify(node.name));
    for (const name of ['Open…', 'Previous match', 'Next match', 'Zoom in', 'Zoom out', 'Print', 'Download as ODT'])
      assert.ok(named.some((n) => n.name === name || n.name.startsWith(name)), name + ' is named');

    // Open… from the keyboard.
    await page.focus('#open');
    const chosen = page.waitForFileChooser({ timeout: kWait.timeout });
    // The browser takes the chooser over only once it has heard of the
    // wait: a round trip to the page first.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    await page.keyboard.press('Enter');
    await (await chosen).accept([report]);
    await page.waitForFunction(ready, kWait);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'scroller', 'the document has the focus');
    let top = 0;
    for (const key of ['PageDown', 'Space', 'ArrowDown']) {
      await page.keyboard.press(key);
      await page.waitForFunction((t) => document.getElementById('scroller').scrollTop > t, kWait, top);
      top = await page.$eval('#scroller', (s) => s.scrollTop);
    }

    const word = 'the';
    const count = command('text', report).toLowerCase().split(word).length - 1;
    assert.ok(count >= 3, 'the report has the word');
    await page.keyboard.down('Control');
    await page.keyboard.press('f');
    await page.keyboard.up('Control');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'query', 'Ctrl+F goes to Find');
    await page.keyboard.type(word);
    for (const [key, hit] of [['Enter', 1], ['Enter', 2], ['F3', 3], ['Shift+F3', 2]]) {
      if (key === 'Shift+F3') { await page.keyboard.down('Shift'); await page.keyboard.press('F3'); await page.keyboard.up('Shift'); }
      else await page.keyboard.press(key);
      await page.waitForFunction((h) => document.body.dataset.hit === String(h), kWait, hit);
    }
    assert.equal(await page.$eval('#hits', (h) => h.textContent), '2 of ' + count + ' matches');
    // Every match is marked, on the second page too.
    assert.equal(await page.evaluate(() => CSS.highlights.get('search').size), count, 'matches marked');
    assert.deepEqual(errors, []);
    await browser.close();
  },

  // A phone-sized window: the page fits its width, zooms by keys and
  // buttons, and the toolbar folds to one row.
  async 'small-screen'() {
    const letter = path.join(env('TOTALWORD_EXAMPLES'), 'letter.tw');
    const { browser, page, errors } = await launch(null, { viewport: { width: 390, height: 844 } });
    assert.equal(await open(page, letter), 'ready');
    await page.screenshot({ path: path.join(artifacts, 'small-screen.png') });
    assert.ok(await page.$eval('#bar', (b) => b.offsetHeight) <= 48, 'the folded toolbar is one row');
    const fit = Number(await page.evaluate(() => document.body.dataset.zoom));
    assert.ok(fit < 1, 'fitted to the width: ' + fit);
    const inView = () => page.evaluate(() => {
      const width = document.getElementById('scroller').clientWidth;
      const sheet = document.getElementById('document').getBoundingClientRect();
      const address = [...document.querySelectorAll('#document p')].find((p) => p.textContent.includes('Northwind Trading Ltd'));
      const r = address.getBoundingClientRect();
      return sheet.left >= 0 && sheet.right <= width && r.left >= 0 && r.right <= width;
    });
    assert.ok(await inView(), 'the whole sheet, the right-aligned address too, is in view');
    const zoomAfter = async (keys) => {
      await page.keyboard.down('Control');
      await page.keyboard.press(keys);
      await page.keyboard.up('Control');
      return Number(await page.evaluate(() => document.body.dataset.zoom));
    };
    const larger = await zoomAfter('Equal');
    assert.ok(larger > fit, 'Ctrl++ zooms in: ' + larger);
    assert.ok(await zoomAfter('Minus') < larger, 'Ctrl+- zooms out');
    assert.equal(await zoomAfter('Digit0'), fit, 'Ctrl+0 fits the width again');

    assert.equal(await page.$eval('#zoom-in', (b) => b.getClientRects().length), 0, 'the tools are folded');
    // Ctrl+F unfolds the tools to reach Find.
    await page.keyboard.down('Control');
    await page.keyboard.press('f');
    await page.keyboard.up('Control');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'query', 'Ctrl+F goes to Find');
    assert.equal(await page.$eval('#more', (b) => b.getAttribute('aria-expanded')), 'true');
    await page.click('#zoom-in');
    assert.ok(Number(await page.evaluate(() => document.body.dataset.zoom)) > fit, 'the zoom button');
    await page.click('#zoom-fit');
    assert.equal(Number(await page.evaluate(() => document.body.dataset.zoom)), fit, 'the fit button');
    await page.screenshot({ path: path.join(artifacts, 'small-screen-tools.png') });
    await page.click('#more');
    assert.equal(await page.$eval('#more', (b) => b.getAttribute('aria-expanded')), 'false');
    assert.ok(await page.$eval('#bar', (b) => b.offsetHeight) <= 48, 'folded again');
    assert.deepEqual(errors, []);
    await browser.close();
  },

  async details() {
    const dir = env('TOTALWORD_EXAMPLES');
    const letter = path.join(dir, 'letter.tw');
    // The paragraphs as info counts them.
    const paragraphs = JSON.parse(command('info', '--json', letter)).paragraphs;
    const { browser, page, errors } = await launch();
    assert.equal(await open(page, letter), 'ready');
    assert.equal(await page.title(), 'letter.tw – TotalWord viewer', 'the tab title');

    // Out of range: the range is said.
    const go = async (form, input, value) => {
      await page.$eval(input, (e, v) => { e.value = v; }, value);
      await page.$eval(form, (f) => f.requestSubmit());
      await page.waitForFunction(() => document.body.dataset.shown !== '', kWait);
      return page.evaluate(() => [document.body.dataset.shown, document.getElementById('hint').hidden ? '' : document.getElementById('hint').textContent]);
    };
    const kRanges = [
      ['#goto-page', '#page', '999', 'Page 999 is not in the document: its pages are 1 to 2.'],
      ['#goto-page', '#page', '0', 'Page 0 is not in the document: its pages are 1 to 2.'],
      ['#goto-paragraph', '#paragraph', '0', 'Paragraph 0 is not in the document: its paragraphs are 1 to ' + paragraphs + '.'],
      ['#goto-paragraph', '#paragraph', String(paragraphs + 1),
       'Paragraph ' + (paragraphs + 1) + ' is not in the document: its paragraphs are 1 to ' + paragraphs + '.'],
      ['#goto-paragraph', '#paragraph', '', 'That paragraph is not in the document: its paragraphs are 1 to ' + paragraphs + '.'],
      ['#goto-page', '#page', '2', ''],
      ['#goto-paragraph', '#paragraph', String(paragraphs), ''],
    ];
    for (const [form, input, value, said] of kRanges) {
      const [shown, hint] = await go(form, input, value);
      assert.equal(hint, said, form + ' ' + value);
      assert.equal(shown === 'out of range', said !== '', form + ' ' + value + ': ' + shown);
      assert.equal(await page.$eval(input, (e) => e.getAttribute('aria-invalid')), said ? 'true' : null, input + ' ' + value);
    }

    // ODT: not made in the page, and said so with what to do instead.
    await page.click('[data-format="odt"]');
    assert.match(await page.$eval('#hint', (h) => h.textContent), /totalword odt FILE -o FILE\.odt/);

    // Dark or light as the system says; the pages stay paper.
    const luminance = (rgb) => { const [r, g, b] = rgb.match(/\d+/g).map(Number); return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255; };
    for (const [scheme, dark] of [['dark', true], ['light', false]]) {
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      const colours = await page.evaluate(() => ({
        frame: getComputedStyle(document.body).backgroundColor, bar: getComputedStyle(document.getElementById('bar')).backgroundColor,
        ink: getComputedStyle(document.getElementById('status')).color, sheet: getComputedStyle(document.getElementById('document')).backgroundColor }));
      assert.equal(luminance(colours.frame) < 0.3, dark, scheme + ': the frame ' + colours.frame);
      assert.equal(luminance(colours.bar) < 0.3, dark, scheme + ': the toolbar ' + colours.bar);
      assert.equal(luminance(colours.ink) > 0.5, dark, scheme + ': the toolbar text ' + colours.ink);
      assert.equal(colours.sheet, 'rgb(255, 255, 255)', scheme + ': the sheet');
      await page.screenshot({ path: path.join(artifacts, 'theme-' + scheme + '.png') });
    }

    // Not a TotalWord document: said as soon as the layout area search
    // answers, long before the pass through 12 MB ends.
    const plain = path.join(temp, 'plain.txt');
    fs.writeFileSync(plain, 'A plain line of text, not a document of the word processor.\n'.repeat(200000));
    await page.evaluate(() => {
      window.noticeSeen = null;
      const notice = document.getElementById('notice');
      new MutationObserver(() => {
        if (!notice.hidden && !window.noticeSeen) window.noticeSeen = { state: document.body.dataset.state, text: notice.textContent };
      }).observe(notice, { attributes: true, childList: true });
    });
    assert.equal(await open(page, plain), 'ready');
    const seen = await page.evaluate(() => window.noticeSeen);
    assert.ok(seen, 'the notice was shown');
    assert.equal(seen.state, 'reading', 'the notice came while the pass was reading');
    assert.equal(seen.text, 'This file does not look like a TotalWord document (no layout area marker). It is shown anyway, as the filter reads it.');
    const info = spawnSync(env('TOTALWORD_CLI'), ['info', plain]).stdout.toString();
    const reasons = /does not look like a TotalWord document \(([^)]*)\)/.exec(info);
    assert.equal(await page.$eval('#notice', (n) => n.textContent),
                 'This file does not look like a TotalWord document (' + reasons[1] + '). It is shown anyway, as the filter reads it.');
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
