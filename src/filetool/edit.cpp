// edit: one student's fields changed in place, the others kept byte for byte.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "filetool/file_commands.h"
#include "store/register_file.h"
#include "tables/student_table.h"
#include "tables/tool_support.h"

namespace {

constexpr const char* kEditSubject = "edit";
constexpr const char* kMayBeDamaged = " (the student's slot may be damaged)";
constexpr const char* kChangeArrow = " -> ";

// The new fields, checked and cut as the form cuts them, in a record of their own.
struct NewValues {
    // Holds just the new values; texts and average tell which of its fields were given, since an
    // empty or zero field alone would not show it.
    StudentRecord record{};
    bool texts[std::size(kTextFields)] = {};
    bool average = false;
    std::vector<std::string> notes;  // the texts that were cut, told once the student is found
};

// Checks every given value; false (with a message) when one cannot be stored.
bool checkValues(const EditOptions& options, NewValues& values) {
    // Doubles as the sign of failure: the first bad value ends the loop, and the message in it
    // decides the result below.
    std::string problem;
    for (std::size_t k = 0; k < std::size(kTextFields); ++k) {
        if (!options.texts[k]) continue;
        std::string note;
        if (!takeFieldText(*options.texts[k], k, values.record, problem, note)) break;
        // Notes are held back, as the student may turn out not to exist.
        if (!note.empty()) values.notes.push_back(std::to_string(options.id) + ": " + note);
        values.texts[k] = true;
    }
    if (problem.empty() && options.average) {
        const std::optional<float> average = averageOf(*options.average, problem);
        // The 0 is a mere filler when the average is refused; the flag then stays false.
        values.record.average = average.value_or(0);
        values.average = average.has_value();
    }
    if (problem.empty()) return true;
    reportFailure(kEditSubject, problem);
    return false;
}

void applyValues(const NewValues& values, StudentRecord& record) {
    for (std::size_t k = 0; k < std::size(kTextFields); ++k) {
        if (values.texts[k]) {
            // The whole field is copied, bytes after the text included, so nothing of a longer old
            // text stays behind a shorter new one.
            std::memcpy(record.*kTextFields[k].field, values.record.*kTextFields[k].field,
                        kTextFieldSize);
        }
    }
    if (values.average) record.average = values.record.average;
}

std::string shownAverage(float average) {
    const char* fault = averageFault(average);
    return fault != nullptr ? fault : averageText(average);
}

// One line for each field that changed: "8343007 Hugo Petit: average 12 -> 13.5".
void tellChanges(std::int32_t id, const StudentRecord& before, const StudentRecord& after) {
    // The name from before the change, so a renamed student is still announced under the old name.
    const std::string title = std::to_string(id) + " " + shownText(fieldText(before.name)) + ": ";
    bool changed = false;
    for (const TextField& text : kTextFields) {
        const std::string_view old = fieldText(before.*text.field);
        const std::string_view now = fieldText(after.*text.field);
        if (old == now) continue;
        printOut(title + text.column + " \"" + shownText(old) + "\"" + kChangeArrow + "\"" +
                 shownText(now) + "\"\n");
        changed = true;
    }
    // Compares bits rather than values: a damaged average that is not a number would differ from
    // itself and be reported as changed when it was left alone.
    if (std::bit_cast<std::uint32_t>(before.average) !=
        std::bit_cast<std::uint32_t>(after.average)) {
        printOut(title + kAverageColumn + " " + shownAverage(before.average) + kChangeArrow +
                 shownAverage(after.average) + "\n");
        changed = true;
    }
    if (!changed) printOut(title + "nothing changed\n");
}

}  // namespace

int editStudent(const EditOptions& options) {
    NewValues values;
    // Values are checked before the register is touched, so a bad one leaves the other fields
    // unchanged too.
    if (!checkValues(options, values)) return kExitFailure;
    const std::int64_t slot = slotOfId(options.id);
    StudentRecord before{};
    bool found = false;
    bool damaged = false;
    ChangeVersion version(kEditSubject + std::string(" ") + std::to_string(options.id));
    // An ID with no slot in the register skips the change, leaves found false and ends with the
    // same message as a student who is not there.
    if (slot >= 0 && slot < kSlotCount) {
        const int status = changeSlot(
            options.registerPath.c_str(), static_cast<std::int32_t>(slot),
            [&](StudentRecord& record) { applyValues(values, record); }, before, found, damaged,
            &version);
        // Comes before the status is looked at, so it is called after a failed change as well.
        warnUnguardedWrites(options.registerPath);
        if (status != kRegisterOk) {
            return reportFailure(options.registerPath,
                                 registerErrorText(status) + (damaged ? kMayBeDamaged : ""));
        }
    }
    if (!found) {
        tellUser(std::to_string(options.id) + ": no such student");
        return kExitDataProblem;
    }
    tellIfNotKept(options.registerPath, version);
    for (const std::string& note : values.notes)
        tellUser(note);
    // The new state is rebuilt by applying the same values to the old record, which gives what the
    // change to the slot made without reading the register again.
    StudentRecord after = before;
    applyValues(values, after);
    tellChanges(options.id, before, after);
    // Giving a field the value it already has is a success too, told as "nothing changed".
    return checkOutput(kExitSuccess);
}
