#include "console/line_editor.h"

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
    editor.units.pop_back();
    editor.line.resize(editor.line.size() - unit.length);
    editor.shownBytes = editor.line.size();
    for (int i = 0; i < unit.columns; ++i)
        eraseColumnBack(editor.screen);
}

bool isLineEnd(const LineEditor& editor, unsigned char byte) {
    return byte == '\n' || (editor.carriageReturnEnds && byte == '\r');
}

}  // namespace

bool editLine(LineEditor& editor, const Key& key) {
    editor.tookAny = true;
    // Esc and key sequences are ignored.
    if (key.kind == KeyKind::kEscape || key.kind == KeyKind::kSpecial) return false;
    for (const char typed : key.bytes) {
        const auto byte = static_cast<unsigned char>(typed);
        if (isLineEnd(editor, byte)) return true;
        if (byte == kBackspace || byte == kDelete) {
            eraseLast(editor);
        } else if (byte >= kFirstPrintable) {
            addByte(editor, typed);
        }
        // Other control keys are ignored.
    }
    return false;
}

void finishLine(LineEditor& editor) {
    echoDataText(editor.screen, std::string_view(editor.line).substr(editor.shownBytes));
    endLine(editor.screen);
}
