#!/usr/bin/env python3
"""Makes the worked example of the token text from what tavrel-cli prints and writes for a few
bytes: the figure docs/format.svg and the example's text in README.md and cli/tavrel-cli.1
(between the marker lines there).

Usage: docs/worked_example.py TAVREL_CLI           writes the figure and the two texts
       docs/worked_example.py --check TAVREL_CLI   fails unless they hold what tavrel-cli gives

The bit text and its runs are worked out here, on their own, and must give the program's tokens.
"""
import itertools
import pathlib
import subprocess
import sys
import tempfile

SOURCE = pathlib.Path(__file__).resolve().parent.parent
FIGURE = SOURCE / "docs" / "format.svg"
README = SOURCE / "README.md"
MANUAL = SOURCE / "cli" / "tavrel-cli.1"
EXAMPLE = b"Hi!"
COMMAND = ["compress", "hi.txt", "hi.tokens"]

README_START = "<!-- The worked example: docs/worked_example.py makes it from what tavrel-cli prints. -->"
README_END = "<!-- The worked example ends here. -->"
MANUAL_START = '.\\" The worked example: docs/worked_example.py makes it from what tavrel-cli prints.'
MANUAL_END = '.\\" The worked example ends here.'


class Example:
    """The example as the program gives it, and the runs of its bit text worked out here."""

    def __init__(self, cli):
        with tempfile.TemporaryDirectory() as folder:
            (pathlib.Path(folder) / COMMAND[1]).write_bytes(EXAMPLE)
            run = subprocess.run([str(pathlib.Path(cli).resolve()), *COMMAND], cwd=folder, capture_output=True, timeout=30, check=False)
            if run.returncode != 0:
                sys.exit(f"worked_example: tavrel-cli {' '.join(COMMAND)} failed: {run.stderr.decode()}")
            self.printed = run.stdout.decode().splitlines()
            token_text = (pathlib.Path(folder) / COMMAND[2]).read_bytes()
        lines = token_text.split(b"\r\n")
        if lines[-1] != b"":
            sys.exit("worked_example: the token text does not end with CR LF")
        self.tokens = [line.decode() for line in lines[:-1]]
        self.token_length = len(token_text)

        self.groups = [f"{byte:08b} " for byte in EXAMPLE]
        self.bits = "".join(self.groups)
        # Each run is its character, its first position and its length.
        self.runs = []
        for character, run in itertools.groupby(self.bits):
            length = len(list(run))
            start = self.runs[-1][1] + self.runs[-1][2] if self.runs else 0
            self.runs.append((character, start, length))
        written = [(str(length) if length > 1 else "") + ("a" if character == "0" else "b")
                   for character, _, length in self.runs[:-1]]  # the last run is never written
        if written != self.tokens:
            sys.exit(f"worked_example: tavrel-cli wrote {self.tokens}, the runs of the bit text give {written}")
        if self.printed[:1] != [f"Binary legth: {len(self.bits)}"] or not self.printed[1].startswith(
                f"Compressed length: {self.token_length} ("):
            sys.exit(f"worked_example: tavrel-cli printed {self.printed}")

    def byte_tokens(self):
        """Returns each byte's tokens: those of the runs that start in its group of nine."""
        tokens = iter(self.tokens)
        return [[next(tokens) for _, start, _ in self.runs[:-1] if 9 * i <= start < 9 * i + 9]
                for i in range(len(EXAMPLE))]

    def rows(self):
        """Returns each byte as its character, its value, its group with ␣ for the space, and its tokens."""
        return [(chr(byte), f"0x{byte:02X}", group.replace(" ", "␣"), " ".join(tokens))
                for byte, group, tokens in zip(EXAMPLE, self.groups, self.byte_tokens())]


def markdown(example):
    shown = "\n".join(f"| `{char}` {value} | `{group}` | `{tokens}` |" for char, value, group, tokens in example.rows())
    printed = "\n".join(example.printed)
    return f"""{README_START}
![The three bytes "Hi!" as bytes, bit text, runs and tokens](docs/format.svg)

The bit text gives each byte its eight binary digits and a space (␣ here), and every run of
equal characters in it becomes a token: its length when that is 2 or more, then `a` for zeros
or `b` for ones and for the space. The last space's run is never written.

| byte | bit text | tokens |
|---|---|---|
{shown}

The output file holds the {len(example.tokens)} tokens, one per CR LF line: {example.token_length} characters from a
bit text of {len(example.bits)}, so the share saved is negative:

```console
$ printf '{EXAMPLE.decode()}' > {COMMAND[1]}
$ tavrel-cli {' '.join(COMMAND)}
{printed}
```
{README_END}
"""


def roff(example):
    def escaped(text):
        return text.replace("\\", "\\e").replace("-", "\\-")

    shown = "\n".join(f"{char}  {value}  {group[:-1]} and a space:  {tokens}"
                      for char, value, group, tokens in example.rows())
    printed = "\n".join(escaped(line) for line in example.printed)
    return f"""{MANUAL_START}
.PP
A worked example, the three bytes "{EXAMPLE.decode()}":
.PP
.nf
$ printf '{EXAMPLE.decode()}' > {COMMAND[1]}
$ tavrel\\-cli {' '.join(COMMAND)}
{printed}
.fi
.PP
Each byte gives its eight digits and a space, and each run of equal characters a token:
.PP
.nf
{shown}
.fi
.PP
The last space's run is never written.
\\fI{COMMAND[2]}\\fR holds the {len(example.tokens)} tokens, one per CR LF line, {example.token_length} characters
from a bit text of {len(example.bits)}: the share saved is negative.
{MANUAL_END}
"""


def svg(example):
    cell, left, width = 20, 96, 96 + 20 * len(example.bits) + 16
    colours = {"0": "#2b6cb0", "1": "#c05621", " ": "#718096"}
    parts = []

    def text(x, y, content, size=14, anchor="middle", colour="#1a202c", family="monospace"):
        content = content.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        parts.append(f'<text x="{x}" y="{y}" font-family="{family}" font-size="{size}" '
                     f'text-anchor="{anchor}" fill="{colour}">{content}</text>')

    for y, label in ((34, "bytes"), (84, "bit text"), (122, "runs"), (152, "tokens")):
        text(8, y, label, 13, "start", "#4a5568", "sans-serif")
    for i, byte in enumerate(EXAMPLE):
        x = left + 9 * cell * i
        parts.append(f'<rect x="{x + 2}" y="14" width="{9 * cell - 4}" height="30" rx="5" '
                     'fill="#edf2f7" stroke="#a0aec0"/>')
        text(x + 9 * cell / 2, 34, f"{chr(byte)}  0x{byte:02X}")
        parts.append(f'<path d="M{x + 9 * cell / 2} 46 V62" stroke="#a0aec0" marker-end="url(#arrow)"/>')
    for i, character in enumerate(example.bits):
        x = left + cell * i
        parts.append(f'<rect x="{x}" y="66" width="{cell}" height="26" fill="#ffffff" stroke="#cbd5e0"/>')
        text(x + cell / 2, 84, "␣" if character == " " else character, colour=colours[character])
    tokens = example.tokens + [""]
    for (character, start, length), token in zip(example.runs, tokens):
        x1, x2 = left + cell * start + 3, left + cell * (start + length) - 3
        dash = ' stroke-dasharray="3 3"' if not token else ""
        parts.append(f'<path d="M{x1} 100 V108 H{x2} V100" fill="none" stroke="{colours[character]}" '
                     f'stroke-width="2"{dash}/>')
        text((x1 + x2) / 2, 126, str(length), 12, colour=colours[character])
        text((x1 + x2) / 2, 152, token or "–", colour=colours[character] if token else "#a0aec0")
    bottom = 188
    text(8, bottom, f"$ tavrel-cli {' '.join(COMMAND)}", 13, "start")
    for n, line in enumerate(example.printed):
        text(8, bottom + 18 * (n + 1), line, 13, "start")
    text(width - 8, bottom, f"{len(example.tokens)} tokens, one per CR LF line: {example.token_length} characters",
         12, "end", "#4a5568", "sans-serif")
    text(width - 8, bottom + 18, "the last space's run is never written", 12, "end", "#4a5568", "sans-serif")
    height = bottom + 18 * len(example.printed) + 14
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n'
            '<defs><marker id="arrow" viewBox="0 0 10 10" refX="5" refY="5" markerWidth="6" markerHeight="6" '
            'orient="auto-start-reverse"><path d="M0 0 L10 5 L0 10 z" fill="#a0aec0"/></marker></defs>\n'
            f'<rect width="{width}" height="{height}" fill="#ffffff"/>\n' + "\n".join(parts) + "\n</svg>\n")


def block(path, start, end):
    """Returns the lines of `path` from the start marker to the end marker, both included."""
    text = path.read_text()
    first, last = text.find(start + "\n"), text.find(end + "\n")
    if first < 0 or last < first:
        sys.exit(f"worked_example: {path} has no worked example between its marker lines")
    return text, first, last + len(end) + 1


def replace_block(path, start, end, made):
    text, first, last = block(path, start, end)
    path.write_text(text[:first] + made + text[last:])


def main():
    check = sys.argv[1:2] == ["--check"]
    arguments = sys.argv[2:] if check else sys.argv[1:]
    if len(arguments) != 1:
        sys.exit(__doc__)
    example = Example(arguments[0])
    made = {FIGURE: svg(example), README: markdown(example), MANUAL: roff(example)}
    markers = {README: (README_START, README_END), MANUAL: (MANUAL_START, MANUAL_END)}
    if not check:
        FIGURE.write_text(made[FIGURE])
        for path, (start, end) in markers.items():
            replace_block(path, start, end, made[path])
        return
    stale = [path for path in made if path == FIGURE and (not path.exists() or path.read_text() != made[path])]
    for path, (start, end) in markers.items():
        text, first, last = block(path, start, end)
        if text[first:last] != made[path]:
            stale.append(path)
    if stale:
        sys.exit("worked_example: these differ from what tavrel-cli gives: "
                 + ", ".join(str(path.relative_to(SOURCE)) for path in stale)
                 + "; docs/worked_example.py TAVREL_CLI makes them anew")
    print(f"worked_example: the figure, README.md and tavrel-cli.1 show what tavrel-cli prints for {EXAMPLE!r}")


main()
