// What export shares with the other commands that write the students out (report): their
// order, each student's fields as written with damaged values replaced and warned about, and the
// output written whole.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "tables/tool_support.h"

// The orders of the menu's listings.
enum class ExportOrder { id, name, average };

// Slots of the used records, in the order of the chosen listing (ties as the listing has them).
std::vector<std::size_t> orderedSlots(const RegisterContents& contents, ExportOrder order,
                                      const std::string& path);

// One student's fields as the export writes them; damaged values come with a warning.
struct ExportRow {
    std::string id;
    std::string texts[std::size(kTextFields)];
    std::string average;  // empty when the stored average is no number
    bool hasAverage = true;
};

// Counts the warnings about damaged values: any of them makes the export's status 1.
struct DamageReport {
    std::string subject;
    std::size_t& warnings;

    void warn(const std::string& what) const {
        tellUser(subject + ": " + what);
        ++warnings;
    }
};

// The record of this slot's fields as text: texts that are not UTF-8 or hold control characters
// with U+FFFD in place of the bad bytes, an average that is no number left empty; each such value
// warned about through report in the words of slotFaults, the average's warning saying that it is
// written as nonNumberWrittenAs.
ExportRow rowOf(const StudentRecord& record, std::size_t slot, const DamageReport& report,
                const char* nonNumberWrittenAs);

// Writes text to the file whole (or not at all), or to standard output when outputPath is empty;
// returns status, or kExitFailure when the text could not be written.
int writeOutput(const std::string& outputPath, const std::string& text, int status);
