// Typings of the npm package "totalword" (index.cjs, index.mjs).

/** A document that could not be opened, read or converted. */
export class TotalWordError extends Error {
  name: 'TotalWordError';
}

export interface OpenOptions {
  /** The code page the document was written in: "437" (the default), "850", "1252", ... */
  encoding?: string;
  /** The name its outputs carry (the HTML title); a File's own name, else "document". */
  name?: string;
}

export interface Run {
  /** UTF-8 text as the text output shows it (raised digits as ², lowered as ₂). */
  text: string;
  /** Bits: 1 bold, 2 italic, 4 underline, 8 strike, 16 superscript, 32 subscript. */
  attributes: number;
  /** Points. */
  fontSize: number;
  /** Command text (shown only when commands are shown). */
  command: boolean;
  /** 0 before the paragraph's first tab, 1 after it, ... */
  segment: number;
}

export interface Paragraph {
  /** The paragraph as the text output writes it (segments joined by tabs). */
  text: string;
  /** A body paragraph (the text output's lines) or a page header or footer line. */
  role: 'body' | 'header' | 'footer';
  /** The header's or footer's line it sets, 1 to 9 (0: past the ninth, or the body). */
  line: number;
  /** The pages a header or footer line is for. */
  pages: 'all' | 'odd' | 'even';
  /** The page it stands on, from 1. */
  page: number;
  /** A page break between this body paragraph and the one before it. */
  pageBreakBefore: boolean;
  /** The rest of a paragraph a page break cut. */
  continuation: boolean;
  alignment: 'left' | 'right' | 'centre' | 'justified';
  /** Twips from the left page edge. */
  leftIndent: number;
  /** Twips from the right page edge. */
  rightIndent: number;
  /** Twips from the left page edge. */
  firstLineIndent: number;
  /** Line spacing in twips; 0 when the document gave none. */
  lineHeight: number;
  /** Points, at the paragraph's first text. */
  fontSize: number;
  runs: Run[];
}

export type Format = 'text' | 'html' | 'markdown';

export class Document {
  private constructor();
  /** The name the document's outputs carry. */
  readonly name: string;
  /** True when the document shows the format's signs (its layout area and its end). */
  readonly looksLikeTotalWord: boolean;
  /** Empty, or "does not look like a TotalWord document (...)": it is converted all the same. */
  readonly warning: string;
  /** The whole document in one format, as UTF-8 bytes. */
  convert(format: Format): Uint8Array;
  /** What `totalword text` writes. */
  text(): string;
  /** What `totalword html` writes. */
  html(): string;
  /** What `totalword markdown` writes. */
  markdown(): string;
  /** Every paragraph in document order: the body's and the page header and footer lines. */
  paragraphs(): Paragraph[];
  /** Gives the document's memory back; later calls throw. */
  close(): void;
}

/** Opens a document from its bytes or a File or Blob; rejects with a TotalWordError. */
export function open(source: Uint8Array | ArrayBuffer | Blob, options?: OpenOptions): Promise<Document>;
