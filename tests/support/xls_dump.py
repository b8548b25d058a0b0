#!/usr/bin/env python3
"""Reads an .xls workbook with xlrd (formatting info on) and prints what it holds as JSON, for tests
that check the program's workbooks with a reader that is not the program's own.

    xls_dump.py FILE [--sample K]

With --sample K only the cells of every K-th row (and of the last row) are listed; the totals of
every sheet (text cells, number cells, sum of the numbers) still cover all cells. Everything xlrd
warns about while reading is returned under "warnings"; a file xlrd refuses gives "error".
"""
import io
import json
import sys

import xlrd

SIDES = ("left", "right", "top", "bottom")


def xf_info(book, xf):
    font = book.font_list[xf.font_index]
    fmt = book.format_map.get(xf.format_key)
    border = xf.border
    return {
        "font": {
            "name": font.name,
            "height": font.height,
            "weight": font.weight,
            "italic": bool(font.italic),
            "colour": font.colour_index,
        },
        "format": fmt.format_str if fmt else None,
        "halign": xf.alignment.hor_align,
        "pattern": xf.background.fill_pattern,
        "fill": xf.background.pattern_colour_index,
        "borders": {
            side: [getattr(border, side + "_line_style"), getattr(border, side + "_colour_index")]
            for side in SIDES
        },
    }


def main():
    path = sys.argv[1]
    sample = 1
    if "--sample" in sys.argv:
        sample = int(sys.argv[sys.argv.index("--sample") + 1])
    log = io.StringIO()
    try:
        book = xlrd.open_workbook(path, formatting_info=True, logfile=log, on_demand=False)
    except Exception as e:  # the reader refused the file
        print(json.dumps({"error": "%s: %s" % (type(e).__name__, e), "warnings": log.getvalue()}))
        return
    result = {
        "warnings": log.getvalue(),
        "palette": {str(k): list(v) for k, v in book.colour_map.items() if v is not None},
        "sheets": [],
    }
    used_xfs = set()
    for sheet in book.sheets():
        cells = []
        texts = numbers = 0
        total = 0.0
        for r in range(sheet.nrows):
            row = sheet.row(r)
            listed = r % sample == 0 or r == sheet.nrows - 1
            for c, cell in enumerate(row):
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                if cell.ctype == xlrd.XL_CELL_TEXT:
                    texts += 1
                elif cell.ctype == xlrd.XL_CELL_NUMBER:
                    numbers += 1
                    total += cell.value
                if listed:
                    kind = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
                            xlrd.XL_CELL_BLANK: "blank"}.get(cell.ctype, str(cell.ctype))
                    cells.append([r, c, kind, cell.value, cell.xf_index])
                    used_xfs.add(cell.xf_index)
        result["sheets"].append({
            "name": sheet.name,
            "nrows": sheet.nrows,
            "ncols": sheet.ncols,
            "texts": texts,
            "numbers": numbers,
            "sum": total,
            "cells": cells,
            "merged": [list(m) for m in sheet.merged_cells],
            "defcolwidth": sheet.defcolwidth,
            "colwidths": {str(k): v.width for k, v in sheet.colinfo_map.items()},
        })
    result["xfs"] = {str(i): xf_info(book, book.xf_list[i]) for i in sorted(used_xfs)}
    print(json.dumps(result))


if __name__ == "__main__":
    main()
