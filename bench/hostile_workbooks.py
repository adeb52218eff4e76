#!/usr/bin/env python3
"""Workbooks at the bounds of the workbook reader, made from a class's workbook:

    bench/hostile_workbooks.py CLASS.xlsx DIRECTORY

bomb.xlsx          the sheet is 256 MiB of spaces (refused at 32 MiB unpacked)
wide.xlsx          63 rows of 16,384 cells naming one shared string
many-rows.xlsx     209,714 students' rows of five cells: as many cells as a sheet may have,
                   every ID after the first 800 a repeated one
many-entries.xlsx  9,980 extra entries, as many as a workbook may have
crawl.xlsx         20,000 extra entries and 2,970 copies of the end-of-archive record
"""
import os
import sys
import zipfile

SHEET = 'xl/worksheets/sheet1.xml'
HEAD = b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
TAIL = b'</sheetData></worksheet>'


def inline(text):
    return b'<c t="inlineStr"><is><t>' + text + b'</t></is></c>'


def bomb(part):
    for _ in range(256):
        part.write(b' ' * (1 << 20))


def wide(part):
    part.write(HEAD)
    row = b'<c t="s"><v>0</v></c>' * 16384
    for number in range(1, 64):
        part.write(b'<row r="%d">%s</row>' % (number, row))
    part.write(TAIL)


def many_rows(part):
    part.write(HEAD + b'<row r="1">' +
               b''.join(inline(n) for n in (b'id', b'name', b'major', b'city', b'average')) +
               b'</row>')
    # Shared strings 1 to 3 of the class's workbook (its header's names) as texts, to stay well
    # within the 32 MiB of an unpacked part.
    for number in range(2, 209716):
        part.write(b'<row><c><v>%d</v></c><c t="s"><v>1</v></c><c t="s"><v>2</v></c>'
                   b'<c t="s"><v>3</v></c><c><v>12.5</v></c></row>' % (8343000 + number % 800))
    part.write(TAIL)


def rebuild(source, target, sheet=None, extra=0):
    with zipfile.ZipFile(source) as good, \
            zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as out:
        for name in good.namelist():
            if sheet is not None and name == SHEET:
                with out.open(name, 'w') as part:
                    sheet(part)
            else:
                out.writestr(name, good.read(name))
        for k in range(extra):
            out.writestr('extra/%d' % k, 'x')


def main():
    source, directory = sys.argv[1], sys.argv[2]
    at = lambda name: os.path.join(directory, name)
    rebuild(source, at('bomb.xlsx'), sheet=bomb)
    rebuild(source, at('wide.xlsx'), sheet=wide)
    rebuild(source, at('many-rows.xlsx'), sheet=many_rows)
    rebuild(source, at('many-entries.xlsx'), extra=9980)
    rebuild(source, at('crawl.xlsx'), extra=20000)
    with open(at('crawl.xlsx'), 'rb') as book:
        data = book.read()
    with open(at('crawl.xlsx'), 'wb') as book:
        book.write(data + data[-22:] * 2970)


main()
