// The npm package as a user meets it: the tarball `npm pack` made,
// installed into an empty folder with no registry, converts the examples in
// Node (no browser) to exactly the bytes the native build's command writes;
// import works as require does; errors reject with their messages. Last,
// the installed files as a page's classic scripts convert a File in
// Debian's chromium (driven by puppeteer-core from TOTALWORD_NODE_MODULES).
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const tarball = process.env.TOTALWORD_NPM_TARBALL;
const npm = process.env.TOTALWORD_NPM;
const cli = process.env.TOTALWORD_CLI;
const examples = process.env.TOTALWORD_EXAMPLES;
const work = process.env.TOTALWORD_WORK;
const nodeModules = process.env.TOTALWORD_NODE_MODULES;
for (const [name, value] of Object.entries({ tarball, npm, cli, examples, work, nodeModules })) {
  if (!value) throw new Error(name + ' is not set (the test runs from ctest)');
}

fs.rmSync(work, { recursive: true, force: true });
const project = path.join(work, 'empty');
fs.mkdirSync(project, { recursive: true });
// Its own package.json, so that npm installs here and not into a project
// above it (the build folder has one).
fs.writeFileSync(path.join(project, 'package.json'), '{ "name": "empty", "private": true }\n');
execFileSync(npm, ['install', '--prefix', project, '--offline', '--no-audit', '--no-fund', '--silent', tarball],
             { cwd: project, stdio: 'inherit' });
const installed = path.join(project, 'node_modules', 'totalword');
for (const file of ['index.cjs', 'index.mjs', 'index.d.ts', 'totalword-core.cjs', 'viewer/index.html',
                    'viewer/worker-code.js', 'package.json']) {
  assert.ok(fs.existsSync(path.join(installed, file)), 'the package holds ' + file);
}

// The package as the empty project's own code loads it.
const { createRequire } = require('node:module');
const requireThere = createRequire(path.join(project, 'index.js'));
const totalword = requireThere('totalword');

// The command's subcommand for each of the package's formats.
const subcommands = { text: 'text', html: 'html', markdown: 'md' };
function commandOutput(format, document) {
  const out = path.join(work, path.basename(document) + '.' + format);
  execFileSync(cli, [subcommands[format], document, '-o', out]);
  return fs.readFileSync(out);
}

async function main() {
  for (const name of ['letter', 'report', 'minutes']) {
    const file = path.join(examples, name + '.tw');
    const document = await totalword.open(new Uint8Array(fs.readFileSync(file)), { name: name + '.tw' });
    assert.equal(document.looksLikeTotalWord, true, name);
    assert.equal(document.warning, '', name);
    for (const format of ['text', 'html', 'markdown']) {
      const expected = commandOutput(format, file);
      assert.ok(Buffer.from(document.convert(format)).equals(expected), name + ' ' + format + ' differs from the command');
      assert.equal(document[format](), expected.toString('utf8'), name + ' ' + format);
    }
    // The body's paragraphs are the text output's lines.
    const body = document.paragraphs().filter((p) => p.role === 'body');
    const lines = commandOutput('text', file).toString('utf8').replaceAll('\f', '').split('\n');
    assert.equal(lines.pop(), '');
    assert.deepEqual(body.map((p) => p.text), lines, name + ' paragraphs');
    document.close();
    assert.throws(() => document.text(), { name: 'TotalWordError', message: 'the document is closed' });
  }

  // A File (Node 20) or Blob carries its name into the HTML title.
  const letter = path.join(examples, 'letter.tw');
  const bytes = fs.readFileSync(letter);
  const file = typeof File === 'function' ? new File([bytes], 'letter.tw') : Object.assign(new Blob([bytes]), { name: 'letter.tw' });
  const fromFile = await totalword.open(file);
  assert.equal(fromFile.html(), commandOutput('html', letter).toString('utf8'));
  fromFile.close();

  // A page with its layout area cut off converts with the command's warning.
  const damaged = await totalword.open(bytes.subarray(0, bytes.length >> 1));
  assert.equal(damaged.looksLikeTotalWord, false);
  assert.match(damaged.warning, /^does not look like a TotalWord document \(.+\)$/);
  damaged.close();

  // Errors reject or throw with their messages.
  await assert.rejects(totalword.open(bytes, { encoding: 'no-such-page' }),
                       (e) => e instanceof totalword.TotalWordError && /^code page no-such-page: /.test(e.message));
  await assert.rejects(totalword.open(42), TypeError);
  const again = await totalword.open(bytes);
  assert.throws(() => again.convert('pdf'), { name: 'TotalWordError', message: /no output format named pdf/ });
  again.close();

  // import gives the same API (an ES module in the empty project).
  const probe = path.join(project, 'probe.mjs');
  fs.writeFileSync(probe, "import { open } from 'totalword';\nimport fs from 'node:fs';\n" +
    "const d = await open(fs.readFileSync(process.argv[2]), { name: 'letter.tw' });\nprocess.stdout.write(d.text());\n");
  const viaImport = execFileSync(process.execPath, [probe, letter], { cwd: project });
  assert.ok(viaImport.equals(commandOutput('text', letter)), 'import');

  await inTheBrowser();
  console.log('npm package: the examples convert as the command converts them');
}

// A page that loads the installed package's two files and converts Files
// made from the examples' bytes.
async function inTheBrowser() {
  const puppeteer = require(path.join(nodeModules, 'puppeteer-core'));
  const page = path.join(work, 'page.html');
  const url = (file) => 'file://' + path.join(installed, file);
  fs.writeFileSync(page, '<!doctype html><meta charset="utf-8"><title>package</title>' +
    '<script src="' + url('totalword-core.cjs') + '"></script><script src="' + url('index.cjs') + '"></script>');
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--allow-file-access-from-files'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args,
                                           userDataDir: fs.mkdtempSync(path.join(work, 'profile-')) });
  try {
    const tab = await browser.newPage();
    const errors = [];
    tab.on('pageerror', (e) => errors.push(e.message));
    await tab.goto('file://' + page);
    for (const name of ['letter', 'report', 'minutes']) {
      const file = path.join(examples, name + '.tw');
      const outputs = await tab.evaluate(async (bytes, fileName) => {
        const document = await totalword.open(new File([new Uint8Array(bytes)], fileName));
        const made = { text: document.text(), html: document.html(), markdown: document.markdown() };
        document.close();
        return made;
      }, Array.from(fs.readFileSync(file)), name + '.tw');
      for (const format of ['text', 'html', 'markdown']) {
        assert.equal(outputs[format], commandOutput(format, file).toString('utf8'), 'browser: ' + name + ' ' + format);
      }
    }
    const refused = await tab.evaluate(() => totalword.open(new Uint8Array(4), { encoding: 'no-such-page' })
      .then(() => 'opened', (e) => e.name + ': ' + e.message));
    assert.match(refused, /^TotalWordError: code page no-such-page: /);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
