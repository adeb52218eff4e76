#include "tables/tool_support.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "store/register_file.h"
#include "store/slot_guard.h"
#include "text/utf8_check.h"

namespace {

// Room for the longest shortest form of a float, "-1.17549435e-38".
constexpr std::size_t kAverageTextRoom = 32;
constexpr const char* kZero = "0";
constexpr const char* kStandardOutputTitle = "standard output";
constexpr const char* kNotKept = "no copy of the register could be kept before this change: ";

// The reason of the first write to standard output that failed; 0 while none has.
int outputError = 0;
// Set once a failure of the output has been reported, so that it is reported once.
bool outputFailureReported = false;

void keepOutputError() {
    // A stream may fail without setting errno (an error flag from earlier); EIO says as much.
    if (outputError == 0) outputError = errno != 0 ? errno : EIO;
}

// The first failure of the output so far, and no failure kept any longer.
int takeOutputError() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) keepOutputError();
    std::clearerr(stdout);
    const int error = outputError;
    outputError = 0;
    return error;
}

int reportOutputFailure(int error, std::string_view note) {
    if (outputFailureReported) return kExitFailure;
    outputFailureReported = true;
    return reportFailure(kStandardOutputTitle, registerErrorText(error) + std::string(note));
}

// The words of a text's blanks at its ends (" starts with a blank", ...); null when it has none.
const char* blankEndsOf(std::string_view text) {
    const bool first = !text.empty() && isBlank(text.front());
    const bool last = !text.empty() && isBlank(text.back());
    if (first && last) return " starts and ends with a blank";
    if (first) return " starts with a blank";
    return last ? " ends with a blank" : nullptr;
}

// What no class's name is, though its bytes are sound: empty, or with blanks at its ends.
void addNameFaults(std::string_view name, std::size_t field, std::vector<SlotFault>& faults) {
    const std::string column = kTextFields[field].column;
    if (name.empty()) faults.push_back({SlotFault::kEmptyName, column + " is empty", field});
    if (const char* ends = blankEndsOf(name); ends != nullptr)
        faults.push_back({SlotFault::kBlankEnds, column + ends, field});
}

}  // namespace

void tellUser(std::string_view line) {
    std::string text = quoteControlCharacters(line);
    text += '\n';
    (void)std::fputs(text.c_str(), stderr);
}

int reportFailure(std::string_view subject, std::string_view words) {
    std::string line = kProgramName;
    line += ": ";
    line += subject;
    line += ": ";
    line += words;
    tellUser(line);
    return kExitFailure;
}

void printOut(std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) keepOutputError();
}

int checkOutput(int status, std::string_view note) {
    const int error = takeOutputError();
    return error == 0 ? status : reportOutputFailure(error, note);
}

int closeOutput(int status) {
    int error = takeOutputError();
    errno = 0;
    if (std::fclose(stdout) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error == 0 ? status : reportOutputFailure(error, {});
}

int reportRegisterFailure(const std::string& path, int status) {
    return reportFailure(path, registerErrorText(status));
}

RegisterContents loadRegister(const std::string& path) {
    RegisterContents contents;
    contents.status = readRegister(path.c_str(), contents.records, contents.trailingBytes);
    return contents;
}

std::string slotSubject(const std::string& path, std::size_t slot) {
    return path + ": slot " + std::to_string(slot);
}

void warnUnguardedWrites(const std::string& path) {
    if (takeUnguardedWrites() == 0) return;
    tellUser(
        undoFilePath(path) +
        ": not trusted, left alone; written without the undo that guards a slot against a kill");
}

std::string shownText(std::string_view text) {
    if (isPrintableAscii(text)) return std::string(text);
    return replaceControlCharacters(replaceInvalidUtf8(text));
}

std::string averageText(float average) {
    // Both zeros are written "0": a zero has one form in every output of the commands.
    if (average == 0) return kZero;
    char text[kAverageTextRoom];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, average);
    return {text, end.ptr};
}

std::vector<SlotFault> slotFaults(const StudentRecord& record, std::size_t slot) {
    std::vector<SlotFault> faults;
    const std::int64_t slotId = idOfSlot(static_cast<std::int64_t>(slot));
    if (record.id != slotId) {
        faults.push_back({SlotFault::kForeignId, "holds ID " + std::to_string(record.id) +
                                                     ", not " + std::to_string(slotId)});
    }
    for (std::size_t k = 0; k < std::size(kTextFields); ++k) {
        const TextField& text = kTextFields[k];
        const char(&field)[kTextFieldSize] = record.*text.field;
        const auto fault = [&](SlotFault::Kind kind, const char* what) {
            faults.push_back({kind, std::string(text.column) + what, k});
        };
        // The text ends at its terminator, or at the field's end when it has none.
        const std::string_view stored = fieldText(field);
        if (stored.size() == kTextFieldSize) fault(SlotFault::kNoTerminator, " has no terminator");
        if (!isPrintableAscii(stored)) {
            if (!isValidUtf8(stored)) fault(SlotFault::kNotUtf8, " is not valid UTF-8");
            if (holdsControlCharacter(replaceInvalidUtf8(stored)))
                fault(SlotFault::kControlCharacter, " holds a control character");
        }
        if (text.field == &StudentRecord::name) addNameFaults(stored, k, faults);
    }
    if (const char* fault = averageFault(record.average); fault != nullptr) {
        faults.push_back({SlotFault::kNoNumber, std::string("average is ") + fault});
    } else if (record.average < 0) {
        faults.push_back(
            {SlotFault::kNegative, "average is negative (" + averageText(record.average) + ")"});
    }
    return faults;
}

std::string countOf(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

const char* averageFault(float average) {
    if (std::isnan(average)) return "NaN";
    if (std::isinf(average)) return "infinite";
    return nullptr;
}

void tellIfNotKept(const std::string& path, const ChangeVersion& version) {
    if (version.notKept == 0) return;
    (void)reportFailure(path, kNotKept + versionErrorText(version.notKept));
}
