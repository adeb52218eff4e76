// The first sheet of an OpenDocument spreadsheet (.ods: a ZIP archive whose content.xml holds the
// sheets) read as an xlsx sheet is, through the same SheetReader, so that both have the same
// bounds, rules and words.
#pragma once

#include <zip.h>

#include <string>
#include <vector>

#include "workbook/workbook_protocol.h"

// Whether the archive is an OpenDocument spreadsheet: its entry "mimetype" says so.
bool isOpenDocumentSpreadsheet(zip_t* archive);

// Hands the rows of the first table of content.xml to the sink as readXlsxSheet does (xlsx_read.h):
// a row or cell repeated (number-rows-repeated, number-columns-repeated) counts as that many, an
// empty one only moves the rows or columns on, so that the empty repeats a spreadsheet writes to
// the sheet's end cost nothing. A cell's value is its office:value (a formula's result too), its
// boolean, or the text of its paragraphs, joined by line ends; a date, time or percentage cell
// in a column of numbers is refused. False with `failure` in words, nothing handed over then.
bool readOdsSheet(zip_t* archive, const std::vector<std::string>& wanted, SheetSink& sink,
                  std::string& failure);
