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
  let search = { id: 0, query: '', hits: [], done: false, current: -1, showFirst: false };
  let workerReady = false;
  let waiting = null;    // a file chosen before the worker could take it

  function setState(state) { body.dataset.state = state; }
  function showMessage(text) { $('message').textContent = text; $('message').hidden = !text; }
  function showNotice(text) { $('notice').textContent = text; $('notice').hidden = !text; }
  // Says why a request was not carried out (a page or paragraph out of range).
  function showHint(text, input) {
    $('hint').textContent = text;
    $('hint').hidden = !text;
    for (const field of [$('paragraph'), $('page')]) field.removeAttribute('aria-invalid');
    if (input && text) input.setAttribute('aria-invalid', 'true');
  }

  function openFile(chosen) {
    // The code pages come with the worker's first answer: until then the
    // file waits for it, rather than going out with no code page.
    if (!workerReady) {
      waiting = chosen;
      $('status').textContent = 'Starting the viewer, then ' + chosen.name + '…';
      return;
    }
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
    showHint('');
    delete body.dataset.notice;
    if ($('print-frame')) $('print-frame').remove();  // the last printout, kept until now for the print dialog
    document.title = chosen.name + ' – TotalWord viewer';
    scroller.setAttribute('aria-label', 'Document ' + chosen.name);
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
    opening = true;
  }
  let opening = false;  // the document gets the focus when its first block is in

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
    // The notice comes with the layout area search's answer, and is
    // settled when the pass ends (only then is the end marker line known).
    if (message.notice) {
      showNotice('This file ' + message.notice + '. It is shown anyway, as the filter reads it.');
      body.dataset.notice = 'not-totalword';
    } else if (total.done && body.dataset.notice) {
      showNotice('');
      delete body.dataset.notice;
    }
    $('paragraph').max = total.done ? Math.max(1, total.paragraphs) : '';
    $('page').max = total.done ? pages : '';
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
    // The HTML output's head (its title, its style sheet again) is not the
    // document's; the style sheet is in #document-style.
    for (const extra of block.element.querySelectorAll(':scope > meta, :scope > title, :scope > style'))
      if (extra.tagName !== 'STYLE' || !/^\s*@page/.test(extra.textContent)) extra.remove();
    // Each block's output names the pages of its header and footer lines
    // from 1: the names are made the block's own, so that one block's do
    // not take another's over in print.
    // The output writes each header and footer set's print rules as a
    // style sheet link of its own (data:): taken in as style elements here,
    // so that their page names can be made the block's.
    for (const link of block.element.querySelectorAll(':scope > link[rel="stylesheet"][href^="data:text/css"]')) {
      const href = link.getAttribute('href');
      const style = document.createElement('style');
      style.textContent = decodeURIComponent(href.slice(href.indexOf(',') + 1));
      link.replaceWith(style);
    }
    const own = (text) => text.replace(/(@page\s+|page:\s*)furniture(\d+)/g, '$1furniture$2-b' + message.block);
    for (const style of block.element.querySelectorAll(':scope > style')) style.textContent = own(style.textContent);
    for (const named of block.element.querySelectorAll('[style*="page:"]')) named.setAttribute('style', own(named.getAttribute('style')));
    // A block that starts inside a page goes on with it: its first
    // paragraphs go into a page box of their own, which print puts on the
    // page it continues (see beforeprint).
    if (message.block > 0) {
      const continued = document.createElement('div');
      continued.className = 'page continued';
      while (block.element.firstChild && !block.element.firstChild.matches?.('hr.page-break, div.page'))
        continued.appendChild(block.element.firstChild);
      block.element.prepend(continued);
    }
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
    if (opening && message.block === 0) {
      opening = false;
      fitZoom();
      // Keys scroll the document at once (PageDown, Space, arrows).
      scroller.focus({ preventScroll: true });
    }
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

  // Says the range when paragraph k or page k is not in the document; only
  // known for certain once the pass has read to the end (locate reads on).
  function outOfRange(k, count, what, input) {
    if (Number.isInteger(k) && k >= 1 && (!total.done || k <= count)) return false;
    const shown = Number.isFinite(k) ? String(k) : 'That';
    showHint(count === 0 ? 'The document has no ' + what + 's.'
                         : (shown === 'That' ? 'That ' + what : what[0].toUpperCase() + what.slice(1) + ' ' + shown) +
                           ' is not in the document: its ' + what + 's are 1 to ' + count + '.', input);
    body.dataset.shown = 'out of range';
    return true;
  }

  async function showParagraph(k, input) {  // k from 1
    body.dataset.shown = '';
    showHint('');
    if (outOfRange(k, total.paragraphs, 'paragraph', input)) return null;
    const j = await locate({ paragraph: k - 1 });
    if (j < 0) return null;
    if (outOfRange(k, total.paragraphs, 'paragraph', input)) return null;
    const block = await rendered(j);
    const p = block.element.querySelector('p[data-paragraph="' + k + '"]');
    (p || block.element).scrollIntoView({ block: 'start' });
    body.dataset.shown = 'paragraph ' + k;
    return p;
  }

  async function showPage(page) {  // from 1
    body.dataset.shown = '';
    showHint('');
    if (outOfRange(page, total.pageBreaks + 1, 'page', $('page'))) return;
    const j = page > 1 ? await locate({ pageBreak: page - 1 }) : 0;
    if (j < 0 || outOfRange(page, total.pageBreaks + 1, 'page', $('page'))) return;
    if (page <= 1) {
      await rendered(0);
      scroller.scrollTop = 0;
    } else {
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
    // Every page box's paragraphs, the header and footer bands' aside, as
    // the search counts them.
    for (const p of block.element.querySelectorAll('p[data-paragraph]')) for (const r of rangesIn(p, search.query)) all.add(r);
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
  function startSearch(query, showFirst) {
    search = { id: search.id + 1, query: fold(query), hits: [], done: false, current: -1, showFirst: showFirst };
    if (self.CSS && CSS.highlights) CSS.highlights.clear();
    body.dataset.search = '';
    if (!query || !file) { $('hits').textContent = ''; return; }
    hitsText();
    worker.postMessage({ op: 'search', id: search.id, query: query });
    for (const block of blocks) if (block && block.rendered) highlightBlock(block);
  }

  // The fit-to-width zoom of a narrow window, or the reader's own.
  const kZooms = [0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3];
  let zoom = { fit: true, level: 1 };
  function setZoom(level, fit) {
    zoom = { fit: fit, level: level };
    documentBox.style.zoom = level === 1 ? '' : String(level);
    $('zoom').textContent = Math.round(level * 100) + '%';
    $('zoom-fit').setAttribute('aria-pressed', String(fit));
    $('zoom-fit').setAttribute('aria-label', 'Fit to width (now ' + Math.round(level * 100) + '%)');
    body.dataset.zoom = String(level);
  }
  function fitZoom() {
    if (!zoom.fit || documentBox.hidden) return;
    const before = documentBox.style.zoom;
    documentBox.style.zoom = '';
    const natural = documentBox.getBoundingClientRect().width;
    documentBox.style.zoom = before;
    const room = scroller.clientWidth - 16;
    setZoom(natural > room && natural > 0 ? Math.max(kZooms[0], room / natural) : 1, true);
  }
  function stepZoom(direction) {
    const now = zoom.level;
    const next = direction > 0 ? kZooms.find((z) => z > now + 0.001) : [...kZooms].reverse().find((z) => z < now - 0.001);
    if (next) setZoom(next, false);
  }
  new ResizeObserver(() => fitZoom()).observe(scroller);

  // Printing prints the HTML output itself, as the command writes it, in a
  // frame of its own: its page boxes, its header and footer bands (page
  // margin boxes) and its breaks, for the whole document rather than the
  // blocks the viewer holds.
  function printDocument() {
    if (!file) return;
    body.dataset.print = 'making';
    worker.postMessage({ op: 'convert', format: 'html', purpose: 'print' });
  }
  function printPages(bytes) {
    const old = $('print-frame');
    if (old) old.remove();
    const frame = document.createElement('iframe');
    frame.id = 'print-frame';
    frame.tabIndex = -1;
    frame.setAttribute('aria-hidden', 'true');
    frame.addEventListener('load', () => {
      body.dataset.print = 'printing';
      frame.contentWindow.print();
      body.dataset.print = 'done';
    }, { once: true });
    frame.srcdoc = new TextDecoder().decode(bytes);
    body.appendChild(frame);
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
        workerReady = true;
        if (waiting) { const chosen = waiting; waiting = null; openFile(chosen); }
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
        if (search.showFirst && search.hits.length) { search.showFirst = false; showHit(0); }
        if (search.done) body.dataset.search = 'done';
        break;
      case 'converted':
        if (message.purpose === 'print') printPages(message.bytes);
        else download(message.format, message.bytes);
        break;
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

  $('open').addEventListener('click', () => $('file').click());
  $('file').addEventListener('change', () => { if ($('file').files[0]) openFile($('file').files[0]); });
  $('code-page').addEventListener('change', () => { if (file) openFile(file); });
  body.addEventListener('dragover', (e) => { e.preventDefault(); body.classList.add('dragging'); });
  body.addEventListener('dragleave', () => body.classList.remove('dragging'));
  body.addEventListener('drop', (e) => {
    e.preventDefault();
    body.classList.remove('dragging');
    if (e.dataTransfer.files[0]) openFile(e.dataTransfer.files[0]);
  });
  // An empty field is NaN: out of range like any number that is not a page.
  const fieldNumber = (input) => (input.value.trim() === '' ? NaN : Number(input.value));
  $('goto-paragraph').addEventListener('submit', (e) => { e.preventDefault(); if (file) showParagraph(fieldNumber($('paragraph')), $('paragraph')); });
  $('goto-page').addEventListener('submit', (e) => { e.preventDefault(); if (file) showPage(fieldNumber($('page'))); });
  // Enter goes to the next match; a new query's first Enter goes to its
  // first match as soon as the search finds it.
  function findNext(step) {
    const query = fold($('query').value);
    if (!query) return;
    if (query !== search.query) startSearch($('query').value, true);
    else if (search.hits.length) showHit(search.current + step);
    else search.showFirst = true;
  }
  $('find').addEventListener('submit', (e) => { e.preventDefault(); findNext(1); });
  $('find-next').addEventListener('click', () => findNext(1));
  $('find-previous').addEventListener('click', () => findNext(-1));
  $('zoom-in').addEventListener('click', () => stepZoom(1));
  $('zoom-out').addEventListener('click', () => stepZoom(-1));
  $('zoom-fit').addEventListener('click', () => { zoom.fit = true; fitZoom(); });
  $('print').addEventListener('click', printDocument);
  // The browser's own Print prints the page as it stands: when blocks are
  // not in it, the printout says so rather than leave them out unsaid.
  self.addEventListener('beforeprint', () => {
    body.classList.toggle('partial', !!rest || blocks.some((b) => b && !b.rendered));
    let name = '';
    for (const box of documentBox.querySelectorAll('.page')) {
      if (box.classList.contains('continued')) box.style.setProperty('page', name);
      else name = box.style.getPropertyValue('page');
    }
  });
  $('more').addEventListener('click', () => {
    const open = $('more').getAttribute('aria-expanded') !== 'true';
    $('more').setAttribute('aria-expanded', String(open));
    body.classList.toggle('tools-open', open);
  });
  for (const button of document.querySelectorAll('[data-format]'))
    button.addEventListener('click', () => {
      if (button.getAttribute('aria-disabled') === 'true') { showHint($(button.getAttribute('aria-describedby')).textContent); return; }
      if (file) worker.postMessage({ op: 'convert', format: button.dataset.format });
    });

  // The viewer's keys: they stand for the browser's own (find in page,
  // print, zoom) because those would act on the viewer rather than on the
  // document, of which the page holds only the blocks near the view.
  document.addEventListener('keydown', (e) => {
    const control = e.ctrlKey || e.metaKey;
    if (control && !e.altKey && (e.key === 'f' || e.key === 'F')) {
      e.preventDefault();
      if (!$('more').hidden && getComputedStyle($('more')).display !== 'none' && !body.classList.contains('tools-open')) $('more').click();
      $('query').focus();
      $('query').select();
    } else if (e.key === 'F3' || (control && (e.key === 'g' || e.key === 'G'))) {
      e.preventDefault();
      findNext(e.shiftKey ? -1 : 1);
    } else if (control && (e.key === 'p' || e.key === 'P')) {
      e.preventDefault();
      printDocument();
    } else if (control && (e.key === '+' || e.key === '=')) {
      e.preventDefault();
      stepZoom(1);
    } else if (control && (e.key === '-' || e.key === '_')) {
      e.preventDefault();
      stepZoom(-1);
    } else if (control && e.key === '0') {
      e.preventDefault();
      zoom.fit = true;
      fitZoom();
    }
  });
})();
