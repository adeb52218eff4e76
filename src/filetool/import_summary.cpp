/*
 * Compares the students of an import with the register's earlier records, slot by slot, and puts
 * the result into words. summaryOf only reads its two arguments, and summaryText turns the counts
 * and the absent students into one or two lines. The count has to come before the students are
 * placed over the old records; afterwards each would compare as unchanged.
 */
#include "filetool/import_summary.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "tables/tool_support.h"
#include "text/utf8_check.h"

namespace {

// "(8343005 Sara Ahmadi, 8343011 Ali Rezaei)", the first kNamedAbsentStudents named and the
// others counted: "(..., 8343009 Eve Laurent, and 2 more)".
std::string namesOf(const std::vector<StudentRecord>& students) {
    std::string names = "(";
    for (std::size_t k = 0; k < students.size() && k < kNamedAbsentStudents; ++k) {
        if (k > 0) names += ", ";
        names += std::to_string(students[k].id) + " " + shownText(fieldText(students[k].name));
    }
    // Exactly five students are all named with no tail; seven give five names and ", and 2 more".
    if (students.size() > kNamedAbsentStudents)
        names += ", and " + std::to_string(students.size() - kNamedAbsentStudents) + " more";
    return names + ")";
}

// "2 students of the register are not in the file (...) and were kept; --replace drops them",
// or "... were not in the file (...) and were dropped".
std::string absentText(const std::vector<StudentRecord>& absent, bool replaced) {
    const bool one = absent.size() == 1;
    std::string text = countOf(absent.size(), "student", "students") + " of the register ";
    if (replaced) {
        text += one ? "was" : "were";
        text += " not in the file " + namesOf(absent) + (one ? " and was" : " and were");
        return text + " dropped";
    }
    text += one ? "is" : "are";
    text += " not in the file " + namesOf(absent) + (one ? " and was" : " and were");
    return text + " kept; --replace drops " + (one ? "it" : "them");
}

// Whether the two records hold the same 72 bytes, as the file would (a float's bits included).
bool sameBytes(const StudentRecord& a, const StudentRecord& b) {
    // Comparing floats by value would take 0.0 and -0.0 as equal and a NaN as different from
    // itself; their bytes settle both cases.
    const auto bytesOf = [](const StudentRecord& record) {
        return std::as_bytes(std::span<const StudentRecord, 1>(&record, 1));
    };
    return std::ranges::equal(bytesOf(a), bytesOf(b));
}

}  // namespace

ImportSummary summaryOf(const std::vector<StudentRecord>& before,
                        const std::vector<StudentRecord>& students) {
    ImportSummary summary;
    std::vector<bool> inInput(kSlotCount, false);
    for (const StudentRecord& student : students) {
        // The slot indexes inInput directly, so each ID must belong to a slot below kSlotCount.
        const auto slot = static_cast<std::size_t>(slotOfId(student.id));
        inInput[slot] = true;
        // The bound is tested first because `before` may be short, or empty when there was no
        // register; every student then counts as added.
        if (slot >= before.size() || !holdsStudent(before[slot])) {
            ++summary.added;
        } else if (sameBytes(before[slot], student)) {
            ++summary.unchanged;
        } else {
            ++summary.changed;
        }
    }
    // `before` may be shorter or longer than kSlotCount, hence both bounds. The absent students
    // come out in slot order.
    for (std::size_t slot = 0; slot < before.size() && slot < inInput.size(); ++slot) {
        if (holdsStudent(before[slot]) && !inInput[slot]) summary.absent.push_back(before[slot]);
    }
    return summary;
}

std::string summaryText(const std::string& registerName, const ImportSummary& summary,
                        bool replaced) {
    const std::string subject = quoteControlCharacters(registerName) + ": ";
    std::string text = subject + std::to_string(summary.added) + " added, " +
                       std::to_string(summary.changed) + " changed, " +
                       std::to_string(summary.unchanged) + " unchanged\n";
    if (!summary.absent.empty()) text += subject + absentText(summary.absent, replaced) + "\n";
    return text;
}
