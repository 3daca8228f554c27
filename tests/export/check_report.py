"""Reads vorlyn.html as a browser left it (chromium --dump-dom) and checks it against the run's
other files, each read on its own here:

  check_report.py rows DOM TSV [SORT [--unlike-text]]
      the summary table's header and rows are vorlyn.summary.tsv's; with SORT ("bases", or
      "-bases" the other way) the rows stand in that order as computed here (numbers as
      numbers, empty fields last, ties in the file's order) and that header says so; with
      --unlike-text that order must differ from the order of the same fields sorted as text
  check_report.py density DOM VCF
      the bars of the SNP density count vorlyn.vcf's positions per window of the reference (a
      reference of one record; a window is the reference's length over 200, rounded up)
  check_report.py says DOM ID TEXT
      the section ID holds TEXT
"""
import csv
import html.parser
import math
import sys

NUMERIC = {"records", "bases", "n50", "distance", "aligned_with_reference", "core_columns",
           "snps_to_reference"}


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.header = []        # data-column of every header cell
        self.sorted = {}        # data-column -> aria-sort
        self.rows = []
        self.bars = {}          # data-from -> data-snps
        self.sections = {}      # id -> its text
        self.stack = []
        self.in_table = False
        self.in_body = False
        self.cell = None
        self.section = None

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "section":
            self.section = attributes.get("id")
            self.sections[self.section] = ""
        if tag == "table" and attributes.get("id") == "summary-table":
            self.in_table = True
        if not self.in_table and tag == "rect" and "data-snps" in attributes:
            self.bars[int(attributes["data-from"])] = int(attributes["data-snps"])
        if not self.in_table:
            return
        if tag == "th" and "data-column" in attributes:
            self.header.append(attributes["data-column"])
            if "aria-sort" in attributes:
                self.sorted[attributes["data-column"]] = attributes["aria-sort"]
        elif tag == "tbody":
            self.in_body = True
        elif tag == "tr" and self.in_body:
            self.rows.append([])
        elif tag == "td" and self.in_body:
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "section":
            self.section = None
        elif self.section is not None and tag in ("td", "th", "tr", "p", "h2", "li"):
            self.sections[self.section] += " "
        if not self.in_table:
            return
        if tag == "td" and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None
        elif tag == "table":
            self.in_table = False
            self.in_body = False

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        if self.section is not None:
            self.sections[self.section] += data


def page(path):
    parsed = Page()
    with open(path, encoding="utf-8") as dom:
        parsed.feed(dom.read())
    return parsed


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def order(rows, column, descending, numeric):
    def value(text):
        return float(text) if numeric else text
    filled = [k for k in range(len(rows)) if rows[k][column] != ""]
    empty = [k for k in range(len(rows)) if rows[k][column] == ""]
    # sorted() keeps rows of equal keys in their order, reverse=True too.
    return sorted(filled, key=lambda k: value(rows[k][column]), reverse=descending) + empty


def check_rows(dom_path, tsv_path, sort=None, unlike_text=False):
    shown = page(dom_path)
    with open(tsv_path, encoding="utf-8", newline="") as tsv:
        table = list(csv.reader(tsv, delimiter="\t", quoting=csv.QUOTE_NONE))
    header, rows = table[0], table[1:]
    if shown.header != header:
        fail(f"header {shown.header} is not the TSV's {header}")
    expected = rows
    if sort:
        descending = sort.startswith("-")
        name = sort.lstrip("-")
        column = header.index(name)
        ranks = order(rows, column, descending, name in NUMERIC)
        expected = [rows[k] for k in ranks]
        if unlike_text and ranks == order(rows, column, descending, False):
            fail(f"sorting {name} as text gives the same order: the case tells nothing")
        wanted = "descending" if descending else "ascending"
        if shown.sorted != {name: wanted}:
            fail(f"the headers say {shown.sorted}, not {name} {wanted}")
    elif shown.sorted:
        fail(f"unsorted, yet the headers say {shown.sorted}")
    if shown.rows != expected:
        for k, (got, want) in enumerate(zip(shown.rows, expected)):
            if got != want:
                fail(f"row {k}: the page shows {got}, expected {want}")
        fail(f"the page shows {len(shown.rows)} rows, the TSV {len(expected)}")
    print(f"{len(rows)} rows as the TSV has them" + (f", sorted by {sort}" if sort else ""))


def check_density(dom_path, vcf_path):
    shown = page(dom_path)
    length = None
    positions = []
    with open(vcf_path, encoding="utf-8") as vcf:
        for line in vcf:
            if line.startswith("##contig=<"):
                if length is not None:
                    fail("the check takes a reference of one record")
                length = int(line.split("length=")[1].split(",")[0].rstrip(">\n"))
            elif not line.startswith("#"):
                positions.append(int(line.split("\t")[1]) - 1)
    window = math.ceil(length / 200)
    counts = {}
    for position in positions:
        start = position // window * window
        counts[start] = counts.get(start, 0) + 1
    if shown.bars != counts:
        missing = sorted(set(counts.items()) ^ set(shown.bars.items()))[:10]
        fail(f"bars differ from the VCF's windows of {window}: {missing}")
    if not counts:
        fail("no SNP in the VCF: the case tells nothing")
    print(f"{len(positions)} SNPs in {len(counts)} windows of {window} bases, as the VCF has them")


def check_says(dom_path, section, text):
    shown = page(dom_path)
    said = " ".join(shown.sections.get(section, "").split())
    if text not in said:
        fail(f"section {section} does not say {text!r}: {said!r}")


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "rows":
        check_rows(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None,
                   "--unlike-text" in sys.argv[5:])
    elif command == "density":
        check_density(sys.argv[2], sys.argv[3])
    elif command == "says":
        check_says(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        fail(f"unknown check {command}")
