/*
 * Builds an xlsx package in memory as a map from part name to bytes and packs it into a ZIP
 * archive with libzip. A test starts from the sound package, may drop or replace single parts in a
 * copy of it, and writes the result to disk for the tool to import. Apart from that, two CSV texts
 * are parsed and compared cell by cell.
 */
#include "workbook_parts.h"

#include <zip.h>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "tables/csv.h"

namespace {

constexpr const char* kPackageRelationships =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)";
// The first sheet in the workbook's order is the second part, named from the archive's root.
constexpr const char* kWorkbook =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="Class" sheetId="2" r:id="rId7"/><sheet name="Other" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// Targets without a leading slash are relative to xl/, where the workbook part lies. A reader that
// chose sheet1.xml by its name or sheetId would find the header row alone.
constexpr const char* kWorkbookRelationships =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>)";

// Shared strings 0 to 5: the header's names, a name in two formatting runs with a phonetic hint.
constexpr const char* kSharedStrings =
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<si><t>id</t></si><si><t>name</t></si><si><t>major</t></si><si><t>city</t></si>
<si><t>average</t></si><si><r><t>Zo</t></r><r><rPr><b/></rPr><t xml:space="preserve">ë Å</t></r><rPh><t>ゾエ</t></rPh></si>
</sst>)";
// Each value is an index into the shared strings, so a test that replaces that part must keep
// these five names first.
constexpr const char* kHeaderRow =
    R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c><c r="D1" t="s"><v>3</v></c><c r="E1" t="s"><v>4</v></c></row>)";

}  // namespace

std::string sheetOf(const std::string& rows, const std::string& after) {
    return R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           std::string(kHeaderRow) + rows + "</sheetData>" + after + "</worksheet>";
}

Parts workbookParts(const std::string& rows) {
    return {{"_rels/.rels", kPackageRelationships},
            {kWorkbookPart, kWorkbook},
            {kWorkbookRelationshipsPart, kWorkbookRelationships},
            {kSharedStringsPart, kSharedStrings},
            {"xl/worksheets/sheet1.xml", sheetOf("")},
            {kSheetPart, sheetOf(rows)}};
}

void writeArchive(const std::string& file, const Parts& parts) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << error;
    for (const auto& [name, bytes] : parts) {
        // The final 0 leaves the bytes owned by the map. libzip reads them only in zip_close, so
        // the loop must bind by reference and the parts must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        ASSERT_NE(source, nullptr);
        // The result is the new entry's index, 0 for the first part, so only a negative value is a
        // failure.
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// Erasing a name that is not there changes nothing, so a misspelt one yields the sound workbook.
Parts without(Parts parts, const std::string& name) {
    parts.erase(name);
    return parts;
}

Parts with(Parts parts, const std::string& name, const std::string& bytes) {
    parts[name] = bytes;
    return parts;
}

void expectSameRows(const std::string& theirCsv, const std::string& ourCsv) {
    constexpr std::size_t kAverageColumn = 4;
    const CsvDocument want = parseCsv(ourCsv);
    const CsvDocument got = parseCsv(theirCsv);
    // Sizes are asserted first because the loops index both sides by the expected positions.
    ASSERT_EQ(got.records.size(), want.records.size());
    for (std::size_t row = 0; row < want.records.size(); ++row) {
        const std::vector<std::string>& fields = want.records[row].fields;
        ASSERT_EQ(got.records[row].fields.size(), fields.size()) << "row " << row;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const std::string& cell = got.records[row].fields[k];
            // strtof gives 0 for words and for empty text, so the header and empty averages are
            // compared as text; otherwise an empty field would match "0".
            if (row > 0 && k == kAverageColumn && !fields[k].empty()) {
                EXPECT_EQ(std::strtof(cell.c_str(), nullptr),
                          std::strtof(fields[k].c_str(), nullptr))
                    << "row " << row << ": " << cell;
            } else {
                EXPECT_EQ(cell, fields[k]) << "row " << row << " column " << k;
            }
        }
    }
}
