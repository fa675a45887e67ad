// The viewer page: file picking, messages to and from the worker that reads
// the document (worker.js around viewer.cpp), and the page's DOM. Every
// paragraph shown is the HTML output's, rendered in the worker; this file
// only places blocks of them and asks for the ones the reader comes near.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const scroller = $('scroller');
  const documentBox = $('document');
  const body = document.body;

  // A block not rendered yet is this tall per paragraph it holds: one line
  // of the HTML output's 12-point face.
  const kParagraphPixels = 19;

  // A worker from a file:// page cannot be loaded by its address: it is
  // started from the text of the function worker-code.js defines.
  const worker = new Worker(URL.createObjectURL(
    new Blob(['(' + self.totalwordWorker.toString() + ')()'], { type: 'text/javascript' })));

  let file = null;
  let blocks = [];       // per block: { first, pageBreaks, element, rendered, requested, waiters }
  let rest = null;       // stands for what the background pass has not reached
  let total = { paragraphs: 0, pageBreaks: 0, done: false, scanned: 0, size: 0 };
  let requests = 0;
  let documentId = 0;    // answers about a document opened before are dropped
  const located = new Map();
  let search = { id: 0, query: '', hits: [], done: false, current: -1 };

  function setState(state) { body.dataset.state = state; }
  function showMessage(text) { $('message').textContent = text; $('message').hidden = !text; }
  function showNotice(text) { $('notice').textContent = text; $('notice').hidden = !text; }

  function openFile(chosen) {
    file = chosen;
    near.disconnect();
    far.disconnect();
    for (const resolve of located.values()) resolve(-1);
    located.clear();
    blocks = [];
    total = { paragraphs: 0, pageBreaks: 0, done: false, scanned: 0, size: chosen.size };
    search = { id: search.id + 1, query: '', hits: [], done: false, current: -1 };
    $('hits').textContent = '';
    if (self.CSS && CSS.highlights) CSS.highlights.clear();
    showMessage('');
    showNotice('');
    documentBox.textContent = '';
    rest = document.createElement('div');
    rest.id = 'rest';
    documentBox.appendChild(rest);
    documentBox.hidden = false;
    $('welcome').hidden = true;
    scroller.scrollTop = 0;
    setState('reading');
    $('status').textContent = 'Reading ' + chosen.name + '…';
    worker.postMessage({ op: 'open', file: chosen, encoding: $('code-page').value, document: ++documentId });
  }

  // Blocks stay as tall as they were, or as their paragraphs make them.
  function estimate(j) {
    const next = j + 1 < blocks.length ? blocks[j + 1].first : total.paragraphs;
    return Math.max(1, next - blocks[j].first) * kParagraphPixels;
  }

  function addBlocks(message) {
    for (let k = 0; k < message.starts.length; k += 2) {
      const j = message.first + k / 2;
      const element = document.createElement('div');
      element.className = 'block pending';
      element.dataset.block = j;
      blocks[j] = { first: message.starts[k], pageBreaks: message.starts[k + 1], element: element,
                    rendered: false, requested: false, waiters: [] };
      documentBox.insertBefore(element, rest);
      near.observe(element);
      far.observe(element);
    }
    total.paragraphs = message.paragraphs;
    total.pageBreaks = message.pageBreaks;
    total.scanned = message.scanned;
    total.done = message.done;
    for (let j = Math.max(0, message.first - 1); j < blocks.length; j++)
      if (!blocks[j].rendered && !blocks[j].measured) blocks[j].element.style.height = estimate(j) + 'px';
    if (total.done) {
      if (rest) { near.unobserve(rest); rest.remove(); rest = null; }
    } else if (rest) {
      const left = total.scanned > 0 ? total.paragraphs * (total.size - total.scanned) / total.scanned : 0;
      rest.style.height = Math.max(kParagraphPixels, left * kParagraphPixels) + 'px';
      near.observe(rest);
    }
    const pages = total.pageBreaks + 1;
    $('status').textContent = file.name + ': ' + total.paragraphs + ' paragraphs, ' + pages +
      (pages === 1 ? ' page' : ' pages') + (total.done ? '' : ' so far (' + Math.floor(100 * total.scanned / total.size) + '%)');
    if (message.notice) {
      showNotice('This file ' + message.notice + '. It is shown anyway, as the filter reads it.');
      body.dataset.notice = 'not-totalword';
    }
    if (total.done) setState('ready');
  }

  function request(j) {
    const block = blocks[j];
    if (!block || block.rendered || block.requested) return;
    block.requested = true;
    worker.postMessage({ op: 'render', block: j });
  }

  // Resolves once block j is in the page.
  function rendered(j) {
    return new Promise((resolve) => {
      const block = blocks[j];
      if (block.rendered) { resolve(block); return; }
      block.waiters.push(resolve);
      request(j);
    });
  }

  function placeBlock(message) {
    if (message.style && !$('document-style').textContent) $('document-style').textContent = message.style;
    const block = blocks[message.block];
    if (!block) return;
    block.element.innerHTML = message.html;
    block.element.classList.remove('pending');
    block.element.style.height = '';
    block.rendered = true;
    block.requested = false;
    let n = block.first;
    // The body's paragraphs, in order, within the output's page boxes; the
    // header and footer bands of a page are not paragraphs of the body, and
    // of the body's only those the document's count counts (the worker says
    // which: not empty lines, not the rest of a paragraph a page break cut).
    let given = 0;
    for (const p of block.element.querySelectorAll('p')) {
      if (p.closest('.furniture')) continue;
      if (message.counted[given++] === '1') p.dataset.paragraph = ++n;
    }
    highlightBlock(block);
    for (const resolve of block.waiters.splice(0)) resolve(block);
  }

  // Far from the screen a block gives its paragraphs back and keeps its height.
  function unload(block) {
    if (!block || !block.rendered || block.waiters.length) return;
    block.element.style.height = block.element.offsetHeight + 'px';
    block.measured = true;
    block.element.textContent = '';
    block.element.classList.add('pending');
    block.rendered = false;
  }

  const near = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      if (!entry.isIntersecting) continue;
      if (entry.target === rest) worker.postMessage({ op: 'render', block: blocks.length });
      else request(Number(entry.target.dataset.block));
    }
  }, { root: scroller, rootMargin: '1500px 0px' });
  // The observer's entries may be older than the last jump: a block is
  // let go only when it is still far from the view.
  const kFarPixels = 12000;
  const far = new IntersectionObserver((entries) => {
    const view = scroller.getBoundingClientRect();
    for (const entry of entries) {
      if (entry.isIntersecting || entry.target === rest) continue;
      const box = entry.target.getBoundingClientRect();
      if (box.bottom < view.top - kFarPixels || box.top > view.bottom + kFarPixels)
        unload(blocks[Number(entry.target.dataset.block)]);
    }
  }, { root: scroller, rootMargin: kFarPixels + 'px 0px' });

  // Asks the worker which block holds a paragraph (from 0) or a page break
  // (from 1); it reads on from the furthest saved position when needed.
  function locate(what) {
    const id = ++requests;
    return new Promise((resolve) => {
      located.set(id, resolve);
      worker.postMessage(Object.assign({ op: 'locate', request: id }, what));
    });
  }

  async function showParagraph(k) {  // k from 1
    body.dataset.shown = '';
    const j = await locate({ paragraph: k - 1 });
    if (j < 0) return null;
    const block = await rendered(j);
    const p = block.element.querySelector('p[data-paragraph="' + k + '"]');
    (p || block.element).scrollIntoView({ block: 'start' });
    body.dataset.shown = 'paragraph ' + k;
    return p;
  }

  async function showPage(page) {  // from 1
    body.dataset.shown = '';
    if (page <= 1 || total.pageBreaks === 0 && total.done) {
      await rendered(0);
      scroller.scrollTop = 0;
    } else {
      const j = await locate({ pageBreak: page - 1 });
      if (j < 0) return;
      const block = await rendered(j);
      const breaks = block.element.querySelectorAll(':scope > hr.page-break');
      const at = breaks[page - 2 - block.pageBreaks];
      (at || block.element).scrollIntoView({ block: 'start' });
    }
    body.dataset.shown = 'page ' + page;
  }

  // Search hits are (paragraph from 0, ordinal within it); the page finds
  // the ordinal-th occurrence in the paragraph's text to mark it, folding
  // ASCII letters as the worker does.
  const fold = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());
  function rangesIn(p, query) {
    const nodes = [];
    let text = '';
    const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) { nodes.push([node, text.length]); text += node.data; }
    const folded = fold(text);
    const ranges = [];
    const point = (offset, end) => {
      for (let i = nodes.length - 1; i >= 0; i--)
        if (nodes[i][1] < offset || (!end && nodes[i][1] === offset)) return [nodes[i][0], offset - nodes[i][1]];
      return [nodes[0][0], 0];
    };
    for (let at = folded.indexOf(query); at >= 0 && query; at = folded.indexOf(query, at + query.length)) {
      const range = document.createRange();
      range.setStart(...point(at, false));
      range.setEnd(...point(at + query.length, true));
      ranges.push(range);
    }
    return ranges;
  }
  function highlightBlock(block) {
    if (!search.query || !self.CSS || !CSS.highlights) return;
    let all = CSS.highlights.get('search');
    if (!all) { all = new Highlight(); CSS.highlights.set('search', all); }
    for (const p of block.element.querySelectorAll(':scope > p')) for (const r of rangesIn(p, search.query)) all.add(r);
  }
  async function showHit(i) {
    if (!search.hits.length) return;
    search.current = (i + search.hits.length / 2) % (search.hits.length / 2);
    const paragraph = search.hits[2 * search.current];
    const ordinal = search.hits[2 * search.current + 1];
    const p = await showParagraph(paragraph + 1);
    const range = p && rangesIn(p, search.query)[ordinal];
    if (range && self.CSS && CSS.highlights) CSS.highlights.set('search-current', new Highlight(range));
    if (range) range.startContainer.parentElement.scrollIntoView({ block: 'center' });
    hitsText();
    body.dataset.hit = String(search.current + 1);
  }
  function hitsText() {
    const count = search.hits.length / 2;
    $('hits').textContent = (search.current >= 0 ? search.current + 1 + ' of ' : '') + count +
      (count === 1 ? ' match' : ' matches') + (search.done ? '' : '…');
  }
  function startSearch(query) {
    search = { id: search.id + 1, query: fold(query), hits: [], done: false, current: -1 };
    if (self.CSS && CSS.highlights) CSS.highlights.clear();
    body.dataset.search = '';
    if (!query || !file) { $('hits').textContent = ''; return; }
    hitsText();
    worker.postMessage({ op: 'search', id: search.id, query: query });
    for (const block of blocks) if (block && block.rendered) highlightBlock(block);
  }

  const kTypes = { text: ['.txt', 'text/plain'], html: ['.html', 'text/html'], md: ['.md', 'text/markdown'] };
  function download(format, bytes) {
    const link = $('download');
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([bytes], { type: kTypes[format][1] + ';charset=utf-8' }));
    link.download = file.name.replace(/\.[^.]*$/, '') + kTypes[format][0];
    link.dataset.format = format;
    link.click();
  }

  worker.onmessage = (event) => {
    const message = event.data;
    if (message.op !== 'ready' && message.document !== documentId) return;
    switch (message.op) {
      case 'ready': {
        const select = $('code-page');
        for (const name of message.codePages) select.add(new Option(name.replace(/^CP/, '') + ' (' + name + ')', name));
        setState('idle');
        break;
      }
      case 'opened': break;
      case 'progress': addBlocks(message); break;
      case 'block': placeBlock(message); break;
      case 'located': located.get(message.request)(message.block); located.delete(message.request); break;
      case 'hits':
        if (message.id !== search.id) break;
        for (const word of message.hits) search.hits.push(word);
        search.done = message.done;
        hitsText();
        if (search.done) body.dataset.search = 'done';
        break;
      case 'converted': download(message.format, message.bytes); break;
      case 'error':
        setState(message.kind);
        showMessage(message.message);
        $('status').textContent = '';
        if (message.kind === 'empty') { documentBox.hidden = true; $('welcome').hidden = false; }
        break;
    }
  };
  worker.onerror = (event) => {
    setState('unreadable');
    showMessage('The viewer stopped: ' + (event.message || 'its worker failed') + '. Open the file again to retry.');
  };

  $('file').addEventListener('change', () => { if ($('file').files[0]) openFile($('file').files[0]); });
  $('code-page').addEventListener('change', () => { if (file) openFile(file); });
  body.addEventListener('dragover', (e) => { e.preventDefault(); body.classList.add('dragging'); });
  body.addEventListener('dragleave', () => body.classList.remove('dragging'));
  body.addEventListener('drop', (e) => {
    e.preventDefault();
    body.classList.remove('dragging');
    if (e.dataTransfer.files[0]) openFile(e.dataTransfer.files[0]);
  });
  $('goto-paragraph').addEventListener('submit', (e) => { e.preventDefault(); if (file) showParagraph(Number($('paragraph').value)); });
  $('goto-page').addEventListener('submit', (e) => { e.preventDefault(); if (file) showPage(Number($('page').value)); });
  $('find').addEventListener('submit', (e) => {
    e.preventDefault();
    if (fold($('query').value) === search.query && search.hits.length) showHit(search.current + 1);
    else startSearch($('query').value);
  });
  $('find-next').addEventListener('click', () => showHit(search.current + 1));
  $('find-previous').addEventListener('click', () => showHit(search.current - 1));
  for (const button of document.querySelectorAll('[data-format]'))
    button.addEventListener('click', () => { if (file) worker.postMessage({ op: 'convert', format: button.dataset.format }); });
})();
