// The npm package "totalword": TotalWord documents into text, HTML and
// Markdown, and their paragraphs, in Node 18+ and in browsers, through the
// filter compiled to WebAssembly (totalword-core.cjs, package_api.cpp).
// Typings: index.d.ts. CommonJS for Node and bundlers; in a page without
// a bundler, load totalword-core.cjs and then this file as classic scripts:
// the API is then the global `totalword`.
(function (root, makeApi) {
  if (typeof module === 'object' && module.exports) module.exports = makeApi(require('./totalword-core.cjs'));
  else root.totalword = makeApi(root.createTotalWordCore);
})(typeof self !== 'undefined' ? self : this, function (createTotalWordCore) {
  'use strict';

  /** A document that could not be opened, read or converted. */
  class TotalWordError extends Error {
    constructor(message) {
      super(message);
      this.name = 'TotalWordError';
    }
  }

  // The WebAssembly instance, made on first use and shared by every document.
  let corePromise = null;
  function core() {
    if (!corePromise) {
      corePromise = createTotalWordCore().then((module) => ({
        module,
        open: module.cwrap('twjs_open', 'number', ['number', 'number', 'string', 'string']),
        openError: module.cwrap('twjs_open_error', 'string', []),
        close: module.cwrap('twjs_close', null, ['number']),
        message: module.cwrap('twjs_message', 'string', ['number']),
        convert: module.cwrap('twjs_convert', 'number', ['number', 'string']),
        paragraphs: module.cwrap('twjs_paragraphs', 'number', ['number']),
        answerSize: module.cwrap('twjs_answer_size', 'number', ['number']),
        looksLikeTotalWord: module.cwrap('twjs_looks_like_totalword', 'number', ['number']),
        missingSigns: module.cwrap('twjs_missing_signs', 'string', ['number']),
      }));
    }
    return corePromise;
  }

  const decoder = new TextDecoder('utf-8');

  // The package's formats and their names in the format table (the command's subcommands).
  const formatNames = { text: 'text', html: 'html', markdown: 'md' };

  async function bytesOf(source) {
    if (source instanceof Uint8Array) return source;
    if (source instanceof ArrayBuffer) return new Uint8Array(source);
    // A File or Blob (browsers; Node 18 has Blob, Node 20 File too).
    if (source && typeof source.arrayBuffer === 'function') return new Uint8Array(await source.arrayBuffer());
    throw new TypeError('open() takes a Uint8Array, an ArrayBuffer, a File or a Blob');
  }

  /** An open document; close() gives its memory back. */
  class Document {
    constructor(api, handle, name) {
      this._api = api;
      this._handle = handle;
      /** The name the document's outputs carry (the HTML title). */
      this.name = name;
      /** True when the document shows the format's signs (its layout area and end). */
      this.looksLikeTotalWord = api.looksLikeTotalWord(handle) === 1;
      /** Empty, or what a document that does not look like one lacks. */
      this.warning = this.looksLikeTotalWord ? '' : 'does not look like a TotalWord document (' + api.missingSigns(handle) + ')';
    }

    _live() {
      if (!this._handle) throw new TotalWordError('the document is closed');
      return this._handle;
    }

    // The answer of the last call, as bytes copied out of the instance.
    _answer(pointer) {
      const handle = this._live();
      if (!pointer) throw new TotalWordError(this._api.message(handle));
      const size = this._api.answerSize(handle);
      return this._api.module.HEAPU8.slice(pointer, pointer + size);
    }

    /** The whole document in one format ("text", "html" or "markdown"), as UTF-8 bytes. */
    convert(format) {
      if (!Object.hasOwn(formatNames, format)) {
        throw new TotalWordError('no output format named ' + format + ' (text, html or markdown)');
      }
      return this._answer(this._api.convert(this._live(), formatNames[format]));
    }
    /** The text output (what `totalword text` writes). */
    text() { return decoder.decode(this.convert('text')); }
    /** The HTML output (what `totalword html` writes). */
    html() { return decoder.decode(this.convert('html')); }
    /** The Markdown output (what `totalword markdown` writes). */
    markdown() { return decoder.decode(this.convert('markdown')); }
    /** Every paragraph in document order: the body's and the page header and footer lines. */
    paragraphs() {
      return JSON.parse(decoder.decode(this._answer(this._api.paragraphs(this._live()))));
    }

    close() {
      if (this._handle) this._api.close(this._handle);
      this._handle = 0;
    }
  }

  /**
   * Opens a document from its bytes (Uint8Array, ArrayBuffer) or a File or
   * Blob. options.encoding: the code page ("437", the default, "850",
   * "1252", ...); options.name: the name its outputs carry (a File's own
   * name, else "document"). Rejects with a TotalWordError.
   */
  async function open(source, options = {}) {
    const bytes = await bytesOf(source);
    const api = await core();
    const name = options.name ?? (typeof source.name === 'string' ? source.name : 'document');
    const encoding = String(options.encoding ?? '437');
    const { module } = api;
    const pointer = module._malloc(Math.max(bytes.length, 1));
    if (!pointer) throw new TotalWordError('out of memory for a document of ' + bytes.length + ' bytes');
    let handle = 0;
    try {
      module.HEAPU8.set(bytes, pointer);
      handle = api.open(pointer, bytes.length, String(name), encoding);
    } finally {
      module._free(pointer);
    }
    if (!handle) throw new TotalWordError(api.openError());
    return new Document(api, handle, String(name));
  }

  return { open, Document, TotalWordError };
});
