#include "console/line_editor.h"

#include <algorithm>
#include <string_view>

#include "console/answer_rules.h"
#include "text/characters.h"

namespace {

constexpr unsigned char kBackspace = 0x08;
constexpr std::string_view kCtrlD = "\x04";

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
            // Where it landed: the echo has just passed over its columns on its row.
            editor.units.push_back({unit.length, unit.columns, 1, editor.screen.row,
                                    editor.screen.column - unit.columns});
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

// ---- editing at a keyboard ---------------------------------------------------------------

// The byte where unit `index` begins.
std::size_t unitOffset(const LineEditor& editor, std::size_t index) {
    std::size_t offset = 0;
    for (std::size_t k = 0; k < index; ++k)
        offset += editor.units[k].length * editor.units[k].repeat;
    return offset;
}

// Where the output's cursor stands after unit `index - 1`: the answer's start for the first.
LinePosition positionAfter(const LineEditor& editor, std::size_t index) {
    if (index == 0) return editor.start;
    const ShownUnit& unit = editor.units[index - 1];
    return {unit.row, unit.column + unit.columns};
}

LinePosition positionOf(const LineEditor& editor, std::size_t index) {
    if (index == editor.units.size()) return positionAfter(editor, index);
    return {editor.units[index].row, editor.units[index].column};
}

void setCursor(ScreenOutput& screen, LinePosition position) {
    screen.row = position.row;
    screen.column = position.column;
}

// Writes the line again from unit `first` on, after its bytes from there have changed: the
// units are made anew, what the old answer left past the new one's end is blanked, and the
// cursor goes before the unit that begins at byte `cursorByte`.
void redrawFrom(LineEditor& editor, std::size_t first, LinePosition oldEnd,
                std::size_t cursorByte) {
    editor.units.resize(first);
    editor.shownBytes = unitOffset(editor, first);
    setCursor(editor.screen, positionAfter(editor, first));
    echoSettled(editor);
    const LinePosition newEnd{editor.screen.row, editor.screen.column};
    blankCells(editor.screen, newEnd, oldEnd);
    editor.cursor = first;
    for (std::size_t at = unitOffset(editor, first);
         editor.cursor < editor.units.size() && at < cursorByte; ++editor.cursor)
        at += editor.units[editor.cursor].length;
    setCursor(editor.screen, positionOf(editor, editor.cursor));
}

LinePosition endPosition(const LineEditor& editor) {
    return positionAfter(editor, editor.units.size());
}

// Replaces units [from, to) with `text` and leaves the cursor after it.
void replaceUnits(LineEditor& editor, std::size_t from, std::size_t to, std::string_view text) {
    const LinePosition oldEnd = endPosition(editor);
    const std::size_t begin = unitOffset(editor, from);
    editor.line.replace(begin, unitOffset(editor, to) - begin, text);
    // A combining mark typed joins the character before it, which is drawn again with it.
    redrawFrom(editor, from > 0 ? from - 1 : 0, oldEnd, begin + text.size());
}

void ringBell(LineEditor& editor) { writeBell(editor.screen); }

bool isBlankUnit(const LineEditor& editor, std::size_t index) {
    return editor.line[unitOffset(editor, index)] == ' ';
}

// The start of the word before the cursor: blanks, then other characters, walked over leftward.
std::size_t wordStartBefore(const LineEditor& editor) {
    std::size_t at = editor.cursor;
    while (at > 0 && isBlankUnit(editor, at - 1))
        --at;
    while (at > 0 && !isBlankUnit(editor, at - 1))
        --at;
    return at;
}

// The end of the word after the cursor: blanks, then other characters, walked over rightward.
std::size_t wordEndAfter(const LineEditor& editor) {
    std::size_t at = editor.cursor;
    while (at < editor.units.size() && isBlankUnit(editor, at))
        ++at;
    while (at < editor.units.size() && !isBlankUnit(editor, at))
        ++at;
    return at;
}

void moveTo(LineEditor& editor, std::size_t index) {
    editor.cursor = index;
    setCursor(editor.screen, positionOf(editor, index));
}

void erase(LineEditor& editor, std::size_t from, std::size_t to) {
    if (from < to) replaceUnits(editor, from, to, {});
}

// Shows another answer in place of the line, the cursor at its end.
void showAnswer(LineEditor& editor, const std::string& answer) {
    const LinePosition oldEnd = endPosition(editor);
    editor.line = answer;
    editor.units.clear();
    redrawFrom(editor, 0, oldEnd, answer.size());
}

// Up (older) or Down: the next earlier or later answer, the bell when there is none.
void recall(LineEditor& editor, bool older) {
    if (editor.history == nullptr) {
        ringBell(editor);
        return;
    }
    const std::vector<std::string>& history = *editor.history;
    const std::size_t newest = history.size();
    if (older ? editor.recalled == 0 : editor.recalled >= newest) {
        ringBell(editor);
        return;
    }
    if (editor.recalled == newest) editor.typed = editor.line;
    editor.recalled = older ? editor.recalled - 1 : editor.recalled + 1;
    showAnswer(editor, editor.recalled == newest ? editor.typed : history[editor.recalled]);
}

// Shows a hint on the row under the answer, with the bell.
void showHint(LineEditor& editor, std::string_view hint) {
    ringBell(editor);
    if (hint.empty()) return;
    showPassingText(editor.screen, editor.hint, {endPosition(editor).row + 1, 1}, hint, {},
                    PassingLayout::kWrapped);
}

// A character typed at the keyboard: added at the cursor when the answer can hold it.
void typeCharacter(LineEditor& editor, std::string_view text) {
    if (!nextDisplayUnit(text).complete) {
        ringBell(editor);
        return;
    }
    if (editor.line.size() + text.size() > editor.maxBytes) {
        showHint(editor, editor.limitHint);
        return;
    }
    if (editor.cursor == editor.units.size()) {
        // At the end, as the line is echoed when typed straight through.
        editor.line.append(text);
        echoSettled(editor);
        editor.cursor = editor.units.size();
        return;
    }
    replaceUnits(editor, editor.cursor, editor.cursor, text);
}

// Backspace: at the end as typed straight through, elsewhere the character before the cursor.
void eraseBack(LineEditor& editor) {
    if (editor.cursor == editor.units.size()) {
        eraseLast(editor);
        editor.cursor = editor.units.size();
    } else if (editor.cursor > 0) {
        erase(editor, editor.cursor - 1, editor.cursor);
    }
}

// Enter: true when the answer may end here; the cursor goes after it.
bool enterAnswer(LineEditor& editor) {
    const std::string_view hint = hintFor(editor.rule, editor.line);
    if (!hint.empty()) {
        showHint(editor, hint);
        return false;
    }
    blankPassingText(editor.screen, editor.hint);
    moveTo(editor, editor.units.size());
    return true;
}

// Ctrl-D: on an empty line the end of the answer, withdrawn, when that is allowed; on any other
// the character under the cursor erased.
bool endOfText(LineEditor& editor) {
    if (!editor.line.empty()) {
        erase(editor, editor.cursor, std::min(editor.cursor + 1, editor.units.size()));
        return false;
    }
    editor.withdrawn = editor.mayWithdraw;
    return editor.withdrawn;
}

// True when the key leaves the answer as it is: Enter, a move of the cursor, or a key ignored.
bool leavesAnswer(EditingKey editing, const Key& key) {
    switch (editing) {
        case EditingKey::kEnter:
        case EditingKey::kLeft:
        case EditingKey::kRight:
        case EditingKey::kHome:
        case EditingKey::kEnd:
        case EditingKey::kWordLeft:
        case EditingKey::kWordRight:
            return true;
        case EditingKey::kNone:
            return key.kind == KeyKind::kEscape || key.kind == KeyKind::kSpecial ||
                   (key.kind == KeyKind::kByte &&
                    isAsciiControl(static_cast<unsigned char>(key.bytes[0])) &&
                    key.bytes != kCtrlD);
        default:
            return false;
    }
}

// Takes one key at a keyboard; true when it ends the line.
bool editAtKeyboard(LineEditor& editor, const Key& key) {
    // Bytes of an unfinished character are dropped by any key that is not typed after them.
    const EditingKey editing = editingKeyOf(key.kind, key.bytes);
    if (editing != EditingKey::kNone && editing != EditingKey::kEnter &&
        editing != EditingKey::kBackspace) {
        editor.line.resize(editor.shownBytes);
    }
    // A hint goes as soon as the answer changes.
    if (!leavesAnswer(editing, key)) blankPassingText(editor.screen, editor.hint);
    const std::size_t end = editor.units.size();
    switch (editing) {
        case EditingKey::kEnter:
            return enterAnswer(editor);
        case EditingKey::kLeft:
            moveTo(editor, editor.cursor > 0 ? editor.cursor - 1 : 0);
            break;
        case EditingKey::kRight:
            moveTo(editor, std::min(editor.cursor + 1, end));
            break;
        case EditingKey::kHome:
            moveTo(editor, 0);
            break;
        case EditingKey::kEnd:
            moveTo(editor, end);
            break;
        case EditingKey::kWordLeft:
            moveTo(editor, wordStartBefore(editor));
            break;
        case EditingKey::kWordRight:
            moveTo(editor, wordEndAfter(editor));
            break;
        case EditingKey::kBackspace:
            eraseBack(editor);
            break;
        case EditingKey::kDelete:
            erase(editor, editor.cursor, std::min(editor.cursor + 1, end));
            break;
        case EditingKey::kEraseToStart:
            erase(editor, 0, editor.cursor);
            break;
        case EditingKey::kEraseToEnd:
            erase(editor, editor.cursor, end);
            break;
        case EditingKey::kEraseWord:
            erase(editor, wordStartBefore(editor), editor.cursor);
            break;
        case EditingKey::kOlder:
        case EditingKey::kNewer:
            recall(editor, editing == EditingKey::kOlder);
            break;
        case EditingKey::kNone:
            if (key.kind == KeyKind::kByte && key.bytes == kCtrlD) return endOfText(editor);
            if (key.kind == KeyKind::kCharacter ||
                (key.kind == KeyKind::kByte &&
                 !isAsciiControl(static_cast<unsigned char>(key.bytes[0])))) {
                typeCharacter(editor, key.bytes);
            }
            // Other control keys, Esc and other key sequences are ignored.
            break;
    }
    return false;
}

}  // namespace

void startLine(LineEditor& editor) {
    editor.line.clear();
    editor.units.clear();
    editor.shownBytes = 0;
    editor.tookAny = false;
    editor.cursor = 0;
    editor.withdrawn = false;
    editor.hint = {};
    editor.recalled = editor.history == nullptr ? 0 : editor.history->size();
    editor.start = {editor.screen.row, editor.screen.column};
}

bool editLine(LineEditor& editor, const Key& key) {
    editor.tookAny = true;
    if (editor.atKeyboard) return editAtKeyboard(editor, key);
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
    blankPassingText(editor.screen, editor.hint);
    echoDataText(editor.screen, std::string_view(editor.line).substr(editor.shownBytes));
    endLine(editor.screen);
}
