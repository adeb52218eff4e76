// Workbooks made part by part for the tests: a package whose first sheet (in the workbook's order)
// is xl/worksheets/sheet2.xml, with a header row naming the five columns through shared strings.
#pragma once

#include <map>
#include <string>

inline constexpr const char* kSheetPart = "xl/worksheets/sheet2.xml";
inline constexpr const char* kSharedStringsPart = "xl/sharedStrings.xml";
inline constexpr const char* kWorkbookPart = "xl/workbook.xml";
inline constexpr const char* kWorkbookRelationshipsPart = "xl/_rels/workbook.xml.rels";

// Part names and their bytes.
using Parts = std::map<std::string, std::string>;

// The sheet part of the header row and these rows in its sheetData; `after` follows sheetData.
std::string sheetOf(const std::string& rows, const std::string& after = "");

// The workbook's parts, its first sheet holding the header row and these rows. The shared
// strings 0 to 4 are the header's names, 5 a name in two formatting runs with a phonetic hint.
Parts workbookParts(const std::string& rows);

Parts without(Parts parts, const std::string& name);
Parts with(Parts parts, const std::string& name, const std::string& bytes);

// A ZIP archive of these parts, compressed by libzip.
void writeArchive(const std::string& file, const Parts& parts);

// Expects the CSV that a spreadsheet program wrote from our workbook to hold the rows of our CSV
// export: the same texts, and in the average column the same float (a program writes a number
// in its own shortest form, 1E-45 for 1e-45).
void expectSameRows(const std::string& theirCsv, const std::string& ourCsv);
