"""Draws make bench's chart as SVG: a grid of panels (rows of commands, columns of inputs), each a
set of horizontal bars (medians) with whiskers (the range of the rounds)."""

import math
from dataclasses import dataclass
from xml.sax.saxutils import escape


@dataclass(frozen=True)
class Bar:
    series: str  # the key of its series in the legend
    figure: object  # has median, low and high
    label: str = ""  # the bar's own name where it differs from its series'


CELL_WIDTH = 230
CELL_GAP = 28
LEFT = 190
BAR = 13
BAR_STEP = 18
ROW_HEAD = 24
AXIS = 26
FONT = "font-family='DejaVu Sans, Verdana, sans-serif'"


def nice_step(top):
    """A tick step of 1, 2 or 5 times a power of ten that gives three to six ticks up to TOP."""
    if top <= 0:
        return 1.0
    step = 10 ** math.floor(math.log10(top / 3))
    for factor in (1, 2, 5, 10):
        if top / (step * factor) <= 6:
            return step * factor
    return step * 10


def svg(title, note, columns, rows, series):
    """columns: the inputs' names; rows: (row name, [bars of each column]); series: (key, name,
    colour) in the order of the legend."""
    colours = {key: colour for key, _, colour in series}
    names = {key: name for key, name, _ in series}
    width = LEFT + len(columns) * (CELL_WIDTH + CELL_GAP)
    top = 78
    parts = []
    add = parts.append
    y = top
    for row_name, cells in rows:
        bars_in_row = max(len(bars) for bars in cells)
        height = ROW_HEAD + bars_in_row * BAR_STEP + AXIS
        add(f"<text x='8' y='{y + 16}' font-weight='bold' font-size='13'>{escape(row_name)}</text>")
        for column, bars in enumerate(cells):
            x0 = LEFT + column * (CELL_WIDTH + CELL_GAP)
            highest = max(bar.figure.high for bar in bars)
            step = nice_step(highest * 1.3)
            scale_top = step * math.ceil(highest * 1.3 / step)

            def at(value, x0=x0, scale_top=scale_top):
                return x0 + value / scale_top * CELL_WIDTH

            # The scale first, so that the bars lie over its grid.
            axis_y = y + ROW_HEAD + len(bars) * BAR_STEP + 2
            add(f"<path d='M{x0},{axis_y}H{x0 + CELL_WIDTH}' stroke='#666' fill='none'/>")
            for index in range(round(scale_top / step) + 1):
                tx = at(index * step)
                add(f"<path d='M{tx:.1f},{axis_y}v4' stroke='#666'/>")
                add(f"<path d='M{tx:.1f},{y + ROW_HEAD - 2}V{axis_y}' stroke='#ddd' stroke-width='0.5'/>")
                add(f"<text x='{tx:.1f}' y='{axis_y + 15}' text-anchor='middle' font-size='9' fill='#444'>"
                    f"{index * step:.4g}</text>")
            for index, bar in enumerate(bars):
                by = y + ROW_HEAD + index * BAR_STEP
                middle = by + BAR / 2
                if column == 0:
                    add(f"<text x='{LEFT - 8}' y='{middle + 4:.1f}' text-anchor='end' font-size='11'>"
                        f"{escape(bar.label or names[bar.series])}</text>")
                add(f"<rect x='{x0}' y='{by}' width='{at(bar.figure.median) - x0:.1f}' height='{BAR}' "
                    f"fill='{colours[bar.series]}'><title>{escape(bar.label or names[bar.series])}: "
                    f"{bar.figure.median:.3f} s ({bar.figure.low:.3f}-{bar.figure.high:.3f})</title></rect>")
                add(f"<path d='M{at(bar.figure.low):.1f},{middle:.1f}H{at(bar.figure.high):.1f}"
                    f"M{at(bar.figure.low):.1f},{middle - 4:.1f}v8M{at(bar.figure.high):.1f},{middle - 4:.1f}v8' "
                    "stroke='#222' stroke-width='1' fill='none'/>")
                add(f"<text x='{at(bar.figure.high) + 4:.1f}' y='{middle + 4:.1f}' font-size='10'>"
                    f"{bar.figure.median:.2f}</text>")
        y += height + 10
    head = [f"<text x='8' y='20' font-weight='bold' font-size='15'>{escape(title)}</text>",
            f"<text x='8' y='38' font-size='11' fill='#444'>{escape(note)}</text>"]
    lx = 8
    for key, name, colour in series:
        head.append(f"<rect x='{lx}' y='48' width='12' height='12' fill='{colour}'/>")
        head.append(f"<text x='{lx + 16}' y='58' font-size='11'>{escape(name)}</text>")
        lx += 28 + 7 * len(name)
    for column, name in enumerate(columns):
        cx = LEFT + column * (CELL_WIDTH + CELL_GAP) + CELL_WIDTH / 2
        head.append(f"<text x='{cx:.1f}' y='{top - 2}' text-anchor='middle' font-weight='bold' "
                    f"font-size='12'>{escape(name)}</text>")
    return (f"<svg xmlns='http://www.w3.org/2000/svg' width='{width}' height='{y}' viewBox='0 0 {width} {y}' "
            f"{FONT}>\n<rect width='100%' height='100%' fill='white'/>\n" + "\n".join(head + parts) + "\n</svg>\n")
