#include "console/line_editor.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstPrintable = 0x20;

// Echoes every character of the line whose form is settled.
void echoSettled(LineEditor& editor) {
    while (editor.shownBytes < editor.line.size()) {
        const DisplayUnit unit =
            nextDisplayUnit(std::string_view(editor.line).substr(editor.shownBytes));
        if (!unit.complete) return;
        echoDisplayUnit(editor.screen, unit);
        // A combining mark goes with its character: one Backspace erases both.
        if (unit.columns == 0 && !editor.units.empty()) {
            ShownUnit& last = editor.units.back();
            if (last.repeat > 1) {
                --last.repeat;
                editor.units.push_back({last.length, last.columns});
            }
            editor.units.back().length += unit.length;
        } else {
            editor.units.push_back({unit.length, unit.columns});
        }
        editor.shownBytes += unit.length;
    }
}

void addByte(LineEditor& editor, char byte) {
    if (editor.line.size() >= kMaxLineLength) return;
    editor.line.push_back(byte);
    echoSettled(editor);
}

// Removes the last whole character, or the bytes of one not yet complete.
void eraseLast(LineEditor& editor) {
    if (editor.line.size() > editor.shownBytes) {
        editor.line.resize(editor.shownBytes);
        return;
    }
    if (editor.units.empty()) return;
    const ShownUnit unit = editor.units.back();
    if (unit.repeat > 1) {
        --editor.units.back().repeat;
    } else {
        editor.units.pop_back();
    }
    editor.line.resize(editor.line.size() - unit.length);
    editor.shownBytes = editor.line.size();
    for (int i = 0; i < unit.columns; ++i)
        eraseColumnBack(editor.screen);
}

bool isLineEnd(const LineEditor& editor, unsigned char byte) {
    return byte == '\n' || (editor.carriageReturnEnds && byte == '\r');
}

// Takes one typed byte; true when it ends the line.
bool takeByte(LineEditor& editor, char typed) {
    const auto byte = static_cast<unsigned char>(typed);
    if (isLineEnd(editor, byte)) return true;
    if (byte == kBackspace || byte == kDelete) {
        eraseLast(editor);
    } else if (byte >= kFirstPrintable) {
        addByte(editor, typed);
    }
    // Other control keys are ignored.
    return false;
}

// Takes printable ASCII typed after a settled line in one piece: kept up to kMaxLineLength and
// echoed as one run. How many bytes it took (fewer when the output failed on the way).
std::size_t takePlainRun(LineEditor& editor, std::string_view run) {
    const std::size_t kept = std::min(run.size(), kMaxLineLength - editor.line.size());
    const std::size_t echoed = echoPlainText(editor.screen, run.substr(0, kept));
    editor.line.append(run.data(), echoed);
    editor.shownBytes = editor.line.size();
    if (echoed > 0) editor.units.push_back({1, 1, echoed});
    // Bytes past the limit are taken and dropped.
    return echoed < kept ? echoed : run.size();
}

}  // namespace

bool editLine(LineEditor& editor, const Key& key) {
    editor.tookAny = true;
    // Esc and key sequences are ignored.
    if (key.kind == KeyKind::kEscape || key.kind == KeyKind::kSpecial) return false;
    for (const char typed : key.bytes) {
        if (takeByte(editor, typed)) return true;
    }
    return false;
}

std::size_t editBytes(LineEditor& editor, std::string_view bytes, bool& lineEnded) {
    lineEnded = false;
    if (!bytes.empty()) editor.tookAny = true;
    std::size_t at = 0;
    while (at < bytes.size() && !editor.screen.sendFailed) {
        const std::size_t plain =
            editor.shownBytes == editor.line.size() ? printableAsciiLength(bytes.substr(at)) : 0;
        if (plain > 0) {
            at += takePlainRun(editor, bytes.substr(at, plain));
            continue;
        }
        lineEnded = takeByte(editor, bytes[at++]);
        if (lineEnded) break;
    }
    return at;
}

void finishLine(LineEditor& editor) {
    echoDataText(editor.screen, std::string_view(editor.line).substr(editor.shownBytes));
    endLine(editor.screen);
}
