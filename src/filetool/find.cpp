// find: every used slot's texts folded and searched for the folded TEXT; the students found go
// through the report's rows and its class list table.
#include "filetool/find.h"

#include <string>
#include <vector>

#include "people/search_folding.h"
#include "report/report_document.h"
#include "tables/export_rows.h"
#include "tables/tool_support.h"
#include "text/utf8.h"

namespace {

// The fields to look in: the one asked for, or all three.
std::vector<std::size_t> fieldsOf(const FindOptions& options) {
    if (options.field) return {*options.field};
    std::vector<std::size_t> fields;
    for (std::size_t k = 0; k < std::size(kTextFields); ++k)
        fields.push_back(k);
    return fields;
}

// "name, major or city", or the one field's name.
std::string fieldWords(const std::vector<std::size_t>& fields) {
    std::string words;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) words += k + 1 == fields.size() ? " or " : ", ";
        words += kTextFields[fields[k]].column;
    }
    return words;
}

// Whether a field of the record holds `folded`; false with `failed` set when ICU fails.
bool holdsText(const StudentRecord& record, const std::vector<std::size_t>& fields,
               const std::u16string& folded, bool& failed) {
    for (const std::size_t field : fields) {
        const std::optional<std::u16string> text =
            searchFolded(shownText(fieldText(record.*kTextFields[field].field)));
        if (!text) failed = true;
        if (text && text->find(folded) != std::u16string::npos) return true;
    }
    return false;
}

constexpr const char* kFoldingFailure = "the text could not be folded (ICU failed)";

}  // namespace

std::string findTextProblem(const std::string& text) {
    if (!isValidUtf8(text)) return "TEXT is not valid UTF-8";
    const std::optional<std::u16string> folded = searchFolded(text);
    if (folded && folded->empty())
        return "TEXT is empty, or only accents (export lists every student)";
    return {};
}

int findStudents(const FindOptions& options) {
    const RegisterContents contents = loadRegister(options.registerPath);
    if (contents.status != kRegisterOk)
        return reportRegisterFailure(options.registerPath, contents.status);
    const std::optional<std::u16string> folded = searchFolded(options.text);
    if (!folded) return reportFailure(options.text, kFoldingFailure);
    const std::vector<std::size_t> fields = fieldsOf(options);
    std::vector<ExportRow> rows;
    bool failed = false;
    for (const std::size_t slot : orderedSlots(contents, ExportOrder::id, options.registerPath)) {
        const StudentRecord& record = contents.records[slot];
        if (!holdsText(record, fields, *folded, failed)) continue;
        std::size_t warnings = 0;
        rows.push_back(rowOf(record, slot, {slotSubject(options.registerPath, slot), warnings},
                             kNonNumberShownAs));
    }
    if (failed) return reportFailure(options.registerPath, kFoldingFailure);
    if (rows.empty()) {
        tellUser(std::string(kProgramName) + ": no student's " + fieldWords(fields) + " holds '" +
                 shownText(options.text) + "'");
        return kExitDataProblem;
    }
    printOut(studentListText(rows));
    return checkOutput(kExitSuccess);
}
