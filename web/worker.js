// The viewer's worker: glue between the page's messages and viewer.cpp.
// Linked into the compiled viewer (--post-js), so it runs inside
// emscripten's own scope, next to FS and WORKERFS. The file is mounted with
// WORKERFS, whose reads are synchronous slices of the File (FileReaderSync):
// the filter's reads stay synchronous and the document never has to be
// held in memory.

// A File that can no longer be read (removed or changed since it was
// chosen) makes FileReaderSync throw; as an I/O error the host's input file
// counts it as a failed read and says so, where the exception would
// unwind through the filter.
(function () {
  const read = WORKERFS.stream_ops.read;
  WORKERFS.stream_ops.read = function () {
    try {
      return read.apply(this, arguments);
    } catch (e) {
      if (e instanceof FS.ErrnoError) throw e;
      throw new FS.ErrnoError(29 /* EIO */);
    }
  };
})();

const viewerApi = {};
let viewer = 0;        // the open document's Viewer*, or 0
let generation = 0;    // counts opens: work of an older document stops
let reported = 0;      // blocks already reported to the page
let searchId = 0;
let searchSent = 0;  // hit words already sent
let ready = false;
const pending = [];

// Each slice of background work takes about this long (milliseconds), so
// that the page's requests wait at most one slice.
const kSliceMs = 20;

let documentId = 0;    // the page's number for the open document, on every answer
function post(message, transfer) {
  message.document = documentId;
  self.postMessage(message, transfer || []);
}

function progress(done) {
  const blocks = viewerApi.blocks(viewer);
  const starts = [];
  for (let j = reported; j < blocks; j++) starts.push(viewerApi.blockParagraphs(viewer, j), viewerApi.blockPageBreaks(viewer, j));
  const first = reported;
  reported = blocks;
  post({ op: 'progress', first: first, starts: starts, blocks: blocks,
         paragraphs: viewerApi.paragraphs(viewer), pageBreaks: viewerApi.pageBreaks(viewer),
         scanned: viewerApi.scanned(viewer), size: viewerApi.size(viewer), done: done,
         notice: done ? viewerApi.notice(viewer) : viewerApi.layoutNotice(viewer) });
}

function fail(kind) {
  post({ op: 'error', kind: kind, message: viewerApi.message(viewer) });
}

function scanSlice(which) {
  if (which !== generation || !viewer) return;
  const result = viewerApi.scan(viewer, kSliceMs);
  if (result < 0) { progress(false); fail('unreadable'); return; }
  progress(result === 1);
  if (result === 0) setTimeout(scanSlice, 0, which);
}

function searchSlice(which, id) {
  if (which !== generation || id !== searchId) return;
  const result = viewerApi.searchStep(viewer, kSliceMs);
  const words = viewerApi.searchHitWords(viewer);
  const hits = new Uint32Array(HEAPU32.buffer, viewerApi.searchHits(viewer), words).slice(searchSent);
  searchSent = words;
  post({ op: 'hits', id: id, hits: hits, done: result !== 0 }, [hits.buffer]);
  if (result < 0) fail('unreadable');
  else if (result === 0) setTimeout(searchSlice, 0, which, id);
}

function open(file, encoding) {
  generation++;
  searchId++;
  if (viewer) viewerApi.destroy(viewer);
  viewer = 0;
  reported = 0;
  try { FS.unmount('/document'); } catch (e) { /* nothing mounted yet */ }
  if (file.size === 0) {
    post({ op: 'error', kind: 'empty', message: 'The file is empty: there is no document in it to show.' });
    return;
  }
  try { FS.mkdir('/document'); } catch (e) { /* made before */ }
  FS.mount(WORKERFS, { files: [file] }, '/document');
  viewer = viewerApi.create();
  if (!viewerApi.open(viewer, '/document/' + file.name, encoding, file.name)) {
    fail('unreadable');
    return;
  }
  post({ op: 'opened', name: file.name, size: file.size, encoding: encoding });
  // The first screen first, then the pass through the rest.
  const first = viewerApi.render(viewer, 0);
  if (viewerApi.failed(viewer)) { fail('unreadable'); return; }
  progress(false);
  post({ op: 'block', block: 0, html: first, counted: viewerApi.counted(viewer), style: viewerApi.style(viewer) });
  setTimeout(scanSlice, 0, generation);
}

function handle(message) {
  switch (message.op) {
    case 'open':
      documentId = message.document;
      open(message.file, message.encoding);
      break;
    case 'render': {
      if (!viewer) return;
      const html = viewerApi.render(viewer, message.block);
      if (viewerApi.failed(viewer)) { fail('unreadable'); return; }
      progress(viewerApi.scanDone(viewer) === 1);
      post({ op: 'block', block: message.block, html: html, counted: viewerApi.counted(viewer), style: viewerApi.style(viewer) });
      break;
    }
    case 'locate': {
      // Where paragraph k (from 0), or page break b (from 1), is: its block.
      if (!viewer) return;
      const block = message.paragraph !== undefined ? viewerApi.blockOfParagraph(viewer, message.paragraph)
                                                    : viewerApi.blockOfPageBreak(viewer, message.pageBreak);
      if (viewerApi.failed(viewer)) { fail('unreadable'); return; }
      progress(viewerApi.scanDone(viewer) === 1);
      post({ op: 'located', request: message.request, block: block });
      break;
    }
    case 'search':
      if (!viewer) return;
      searchId = message.id;
      searchSent = 0;
      if (!viewerApi.searchBegin(viewer, message.query)) { fail('unreadable'); return; }
      setTimeout(searchSlice, 0, generation, message.id);
      break;
    case 'convert': {
      if (!viewer) return;
      const answer = viewerApi.convert(viewer, message.format);
      if (viewerApi.failed(viewer)) { fail('unreadable'); return; }
      const bytes = HEAPU8.slice(answer, answer + viewerApi.answerSize(viewer, answer));
      post({ op: 'converted', format: message.format, purpose: message.purpose, bytes: bytes }, [bytes.buffer]);
      break;
    }
  }
}

self.onmessage = function (event) {
  if (ready) handle(event.data);
  else pending.push(event.data);
};

Module.onRuntimeInitialized = function () {
  const c = (name, result, args) => cwrap('tw_' + name, result, args);
  Object.assign(viewerApi, {
    create: c('create', 'number', []), destroy: c('destroy', null, ['number']),
    open: c('open', 'number', ['number', 'string', 'string', 'string']),
    message: c('message', 'string', ['number']), failed: c('failed', 'number', ['number']),
    scan: c('scan', 'number', ['number', 'number']), scanDone: c('scan_done', 'number', ['number']),
    blocks: c('blocks', 'number', ['number']), paragraphs: c('paragraphs', 'number', ['number']),
    pageBreaks: c('page_breaks', 'number', ['number']), scanned: c('scanned', 'number', ['number']),
    size: c('size', 'number', ['number']),
    blockParagraphs: c('block_paragraphs', 'number', ['number', 'number']),
    blockPageBreaks: c('block_page_breaks', 'number', ['number', 'number']),
    render: c('render', 'string', ['number', 'number']), style: c('style', 'string', ['number']),
    counted: c('block_counted', 'string', ['number']),
    blockOfParagraph: c('block_of_paragraph', 'number', ['number', 'number']),
    blockOfPageBreak: c('block_of_page_break', 'number', ['number', 'number']),
    notice: c('notice', 'string', ['number']), layoutNotice: c('layout_notice', 'string', ['number']),
    searchBegin: c('search_begin', 'number', ['number', 'string']),
    searchStep: c('search_step', 'number', ['number', 'number']),
    searchHitWords: c('search_hit_words', 'number', ['number']),
    searchHits: c('search_hits', 'number', ['number']),
    convert: c('convert', 'number', ['number', 'string']),
    answerSize: c('answer_size', 'number', ['number', 'number']),
  });
  ready = true;
  post({ op: 'ready', codePages: UTF8ToString(_tw_code_pages()).split(',') });
  for (const message of pending.splice(0)) handle(message);
};
