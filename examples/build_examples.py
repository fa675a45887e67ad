#!/usr/bin/env python3
"""Writes the example TotalWord documents of this folder.

    python3 examples/build_examples.py [FOLDER]     (default: this script's folder)

Each document is built from the pieces of the format below: body lines in
code page 437, paragraph ends, control bytes for character attributes, tabs,
bracketed sequences, dot command lines and layout switch lines; then the end
marker line, the layout area and its layout records. The files it writes are
kept in the repository, and a test checks that this script still writes
exactly them.
"""
import os
import sys

# --- body pieces -------------------------------------------------------------

PARA_END = b"\x14\r\n"   # paragraph end; the two bytes after 0x14 belong to it
LINE_END = b"\r\n"       # a line end inside a paragraph reads as one blank
EMPTY_LINE = b"\r\n"     # a line end with no text before it: an empty paragraph
TAB = b"\t"

# Character attribute switches (each byte turns its attribute on, then off).
BOLD = b"\x12"           # attribute 2
UNDERLINE = b"\x1f"      # attribute 4
ITALIC = b"\x1d"         # attribute 8
SUPERSCRIPT = b"\x19"    # attribute 10
SUBSCRIPT = b"\x18"      # attribute 11
STRIKE = b"\x1c"         # attribute 12

HANGING_INDENT = b"\x08\x04\x03\x08"  # left indent moves to the tab stop reached


def text(s):
    """Body text in code page 437."""
    return s.encode("cp437")


def para(*pieces):
    """A paragraph: its pieces (bytes or str), then the paragraph end."""
    return b"".join(text(p) if isinstance(p, str) else p for p in pieces) + PARA_END


def wrapped(*lines):
    """One paragraph stored as several lines, as the editor wrapped it."""
    out = []
    for line in lines:
        out.append(b"".join(text(p) if isinstance(p, str) else p for p in line) if isinstance(line, tuple)
                   else text(line))
    return LINE_END.join(out) + PARA_END


def font_size(points):
    return b"\x08\x05\x02" + bytes([points]) + b"\x05\x08"


def layout(number):
    return b"..LAYOUT%03d\r\n" % number


def twfmt(number):
    return b"..TWFMT %03d\r\n" % number


def dot(command):
    """A dot command line, without its line end. PAGE, HEAD and FOOT are the
    commands the filter knows; after any other the rest of the line is typed
    text, which the converters show only with --show-commands."""
    return b".." + text(command)


# --- the layout area ---------------------------------------------------------

def record(number, codes, keywords):
    """A layout record: section 1 codes and section 2 keywords, each ended
    by a carriage return. Columns are hexadecimal tenths of an inch."""
    return b"LYT %03d;MR" % number + text(codes) + b"\r" + text(keywords) + b"\r\n"


def layout_area(*records):
    return b"+++LIFETREE\r\n" + b"".join(records) + b"\x1a"


# --- the documents -----------------------------------------------------------

def letter():
    body = b"".join([
        layout(2),
        para("Northwind Trading Ltd"),
        para("14 Harbour Road"),
        para("Portsmouth PO1 3AB"),
        EMPTY_LINE,
        para("12 March 1991"),
        layout(1),
        EMPTY_LINE,
        para("Mrs Eleanor Hart"),
        para("Hart & Daughters"),
        para("27 Mill Lane"),
        para("Winchester SO23 8PQ"),
        EMPTY_LINE,
        para("Dear Mrs Hart,"),
        EMPTY_LINE,
        twfmt(3),
        wrapped("Thank you for your letter of 4 March and for your order of forty oak",
                "chairs for the Café Royal. I am pleased to confirm that they will be",
                "delivered on 2 April, as agreed."),
        wrapped("Our prices now include delivery to any address within fifty miles of",
                ("Portsmouth. The invoice, for ", BOLD, "£1,240.00", BOLD, ", will follow the delivery;"),
                ("payment is due ", UNDERLINE, "within 30 days", UNDERLINE, ".")),
        # A page break, and the second page's header line, set right.
        dot("PAGE"), LINE_END,
        dot("HEAD2ER"), para("Mrs E. Hart, 12 March 1991, page 2"),
        wrapped("Should you wish to see the chairs before they are delivered, our",
                "showroom at 14 Harbour Road is open from Monday to Saturday."),
        layout(1),
        EMPTY_LINE,
        para("Yours sincerely,"),
        EMPTY_LINE,
        EMPTY_LINE,
        para("Thomas Reed"),
        para(ITALIC, "Sales Manager", ITALIC),
    ])
    # The end marker line carries the layout area marker.
    area = b"..LYT " + layout_area(
        # 1: body text, one-inch margins.
        record(1, "\\0B;/4B;", "FJf;LD6;TS12;RP0;"),
        # 2: the sender's block and the date, from five inches.
        record(2, "\\33;/4B;", "FJf;LD6;TS12;RP0;"),
        # 3: justified paragraphs with a half-inch first-line indent.
        record(3, "#05;\\0B;/4B;", "FJt;LD6;TS12;RP0;"),
    )
    return body + area


def report():
    body = b"".join([
        layout(2),
        para(BOLD, "Regional Sales Report 1990", BOLD),
        layout(1),
        # A dot command line the filter does not know: its rest is typed text.
        para(dot("C draft 3 for the board, 8 February 1991")),
        EMPTY_LINE,
        wrapped("This report summarises the sales of the four regions in 1990. Total",
                "revenue rose by 6.2% to £71,420; the figures below are in pounds",
                ("sterling and exclude VAT", SUPERSCRIPT, "1", SUPERSCRIPT, ".")),
        EMPTY_LINE,
        layout(3),
        para(BOLD, "Region", TAB, "Units", TAB, "Change", TAB, "Revenue", TAB, "Note", BOLD),
        para("North", TAB, "1,204", TAB, "+4%", TAB, "18,250.00", TAB, "new depot"),
        para("South", TAB, "986", TAB, "-2%", TAB, "14,975.50"),
        para("East", TAB, "1,530", TAB, "+11%", TAB, "23,400.75", TAB, "best year"),
        para("West", TAB, "968", TAB, "+3%", TAB, "14,793.75"),
        layout(1),
        EMPTY_LINE,
        para("The main points for the coming year are:"),
        layout(4),
        wrapped(("1.", TAB, HANGING_INDENT, "Open a second depot in the East region, where demand has"),
                "grown for three years running."),
        wrapped(("2.", TAB, HANGING_INDENT, "Review the prices of the South region before the spring"),
                "catalogue goes to print."),
        layout(5),
        EMPTY_LINE,
        dot("PAGE"), LINE_END,
        wrapped(("Good service sells more chairs than low prices, and ", ITALIC, "it costs"),
                ("less", ITALIC, ". <H. Reed, 1989>")),
        layout(1),
        EMPTY_LINE,
        para("Figures for 1991 will follow in the first quarterly report."),
        para(SUPERSCRIPT, "1", SUPERSCRIPT, " VAT was charged at 15% throughout 1990."),
    ])
    area = b"..LYT \r\n" + layout_area(
        # 1: body text: justified, one and a half lines apart.
        record(1, "\\0B;/4B;", "FJt;LD6;TS12;RP0.5;"),
        # 2: the title, 18 points, four lines to the inch.
        record(2, "\\0B;/4B;", "FJf;LD4;TS18;RP0;"),
        # 3: the table: a right stop, a centre stop, a decimal stop, a left stop.
        record(3, "\\0B;/4B;<19;!23;.30;+37;", "FJf;LD6;TS12;RP0;"),
        # 4: the numbered list: one stop half an inch in, for the hanging indent.
        record(4, "\\0B;/4B;+05;", "FJf;LD6;TS12;RP0;"),
        # 5: a quotation set in by two inches on both sides.
        record(5, "\\15;/41;", "FJt;LD6;TS12;RP0;"),
    )
    return body + area


def minutes():
    body = b"".join([
        para(dot("C draft, to be approved on 11 June 1991")),
        dot("HEAD1OC"), para("Riverside Allotment Society"),
        dot("FOOT1ER"), para("Minutes, 14 May 1991"),
        para(font_size(14), BOLD, "Minutes of the committee meeting", BOLD),
        para(font_size(12), "Held on 14 May 1991 in the clubhouse."),
        EMPTY_LINE,
        para("Present: J. Okafor (chair), M. Lindqvist, P. Brennan, S. Achterberg."),
        para("Apologies: none."),
        EMPTY_LINE,
        wrapped("1. Water supply. The new standpipe by plot 12 is in use. The",
                "committee thanked P. Brennan for fitting it."),
        wrapped("2. Rents. Rents for 1992 stay at £18 a plot; half plots pay £10.",
                "Rents are due by 1 October."),
        dot("PAGE"), LINE_END,
        dot("HEAD2EC"), para("Riverside Allotment Society"),
        wrapped("3. Open day. The open day will be held on 6 July. Members who",
                "can lend a table are asked to tell M. Lindqvist."),
        wrapped("4. Any other business. The shed roof needs mending before the",
                ("winter; ", BOLD, "volunteers", BOLD, " please see S. Achterberg.")),
        EMPTY_LINE,
        para(" " * 16 + "The next meeting is on 11 June 1991."),
    ])
    area = b"..LYT ++\r\n" + layout_area(
        record(1, "\\0B;/4B;", "FJf;LD6;TS12;RP0;"),
    )
    return body + area


DOCUMENTS = {
    "letter.tw": letter,
    "report.tw": report,
    "minutes.tw": minutes,
}


def main(argv):
    folder = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    for name, build in DOCUMENTS.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(build())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
