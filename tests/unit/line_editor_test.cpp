// The line editor on an output of its own: what it keeps of the typed keys and what it echoes.
#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/answer_rules.h"
#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "console/screen_output.h"
#include "vt_screen.h"

namespace {

// Where the cursor waits after a prompt such as "Name: ".
constexpr int kPromptEnd = 7;

// An editor on an output that is never sent, after a prompt on row 1 of a window `width` wide.
struct EditorFixture {
    ScreenOutput screen;
    // Declared after screen because members are built in that order and the editor is built on the
    // screen it echoes to.
    LineEditor editor{screen, true};

    explicit EditorFixture(int width = kPlainColumns) {
        screen.width = width;
        startOnRow(1);
    }

    // Starts the line anew after a prompt on `row` of a cleared window.
    void startOnRow(int row) {
        clearScreen(screen);
        for (int r = 1; r < row; ++r)
            endLine(screen);
        writeProgramText(screen, "Name: ");
        placeCursor(screen);
        screen.pending.clear();
        startLine(editor);
    }

    // Types the bytes key by key, as the keyboard's decoder splits them; true when a key ended
    // the line.
    bool type(std::string_view bytes) {
        while (!bytes.empty()) {
            // Scanning as after a pause turns an unfinished key at the end of the bytes into a
            // key. A length of 0 would remove nothing below, and the loop would not end.
            const KeyScan scan = scanKey(bytes, true);
            // Returns at the key that ends the line, so bytes after it are not typed.
            if (editLine(editor, {false, scan.kind, bytes.substr(0, scan.length)})) return true;
            bytes.remove_prefix(scan.length);
        }
        return false;
    }

    // Returns a copy, so that text taken before a further key or finishLine can still be compared
    // afterwards.
    std::string echoed() const { return {screen.pending.data(), screen.pending.size()}; }
};

TEST(LineEditor, BackspaceOnAnEmptyAnswerLeavesThePromptAlone) {
    for (const char* keys : {"\b", "\x7f", "\b\b\x7f", "a\b\b"}) {
        EditorFixture f;
        EXPECT_TRUE(f.type(std::string(keys) + "\r")) << keys;
        EXPECT_EQ(f.editor.line, "");
        // After "a": its echo and its erasure, then nothing more; the prompt stays whole.
        VtScreen terminal(kPlainColumns, kPlainRows);
        terminal.apply("Name: " + f.echoed());
        EXPECT_EQ(terminal.text(), screenText(kPlainRows, {{1, "Name:"}})) << keys;
        EXPECT_LE(f.echoed().size(), keys[0] == 'a' ? 8U : 0U) << keys;
        EXPECT_EQ(f.screen.column, kPromptEnd) << keys;
    }
}

TEST(LineEditor, KeepsAtMostTheLimitAndEchoesOnlyWhatItKeeps) {
    EditorFixture f;
    // Five bytes more than fit: they are dropped without an echo, and reaching the limit does not
    // end the line.
    EXPECT_FALSE(f.type(std::string(kMaxLineLength + 5, 'x')));
    EXPECT_EQ(f.editor.line, std::string(kMaxLineLength, 'x'));
    const std::string echoed = f.echoed();
    EXPECT_EQ(std::count(echoed.begin(), echoed.end(), 'x'),
              static_cast<std::ptrdiff_t>(kMaxLineLength));
    // Room again after a Backspace, for one byte.
    EXPECT_TRUE(f.type("\byz\r"));
    // The Backspace frees one byte, y takes it and z is refused, so the line is back at exactly
    // kMaxLineLength bytes.
    EXPECT_EQ(f.editor.line, std::string(kMaxLineLength - 1, 'x') + "y");
}

TEST(LineEditor, ACharacterThatWouldCrossTheLimitKeepsOnlyItsFirstBytes) {
    EditorFixture f;
    // One byte is left for a character of two, so C3 is kept and A9 dropped. This is the editor
    // without atKeyboard; at a keyboard, a character that does not fit is refused whole.
    f.type(std::string(kMaxLineLength - 1, 'x') + "\xc3\xa9");
    EXPECT_EQ(f.editor.line, std::string(kMaxLineLength - 1, 'x') + "\xc3");
    finishLine(f.editor);
    EXPECT_EQ(f.echoed().substr(f.echoed().size() - 1), "?");
}

TEST(LineEditor, AnUnfinishedCharacterAtEnterShowsAsQuestionMarks) {
    struct UnfinishedCase {
        const char* keys;
        const char* line;
        // Only what finishLine adds, one question mark for each stored byte of the unfinished
        // character: E2 82 gives two, F0 9F 98 gives three.
        const char* echoedAtEnd;
    };
    const UnfinishedCase cases[] = {
        {"ab\xe2\x82", "ab\xe2\x82", "??"},
        {"\xf0\x9f\x98", "\xf0\x9f\x98", "???"},
        {"Q\xc3", "Q\xc3", "?"},
    };
    for (const UnfinishedCase& c : cases) {
        EditorFixture f;
        f.type(c.keys);
        // Marks where finishLine's own output begins, which keeps the echo of letters typed
        // earlier, such as ab, out of the comparison.
        const std::size_t before = f.echoed().size();
        finishLine(f.editor);
        EXPECT_EQ(f.editor.line, c.line) << c.keys;
        EXPECT_EQ(f.echoed().substr(before), c.echoedAtEnd) << c.keys;
        // finishLine also ends the row: from row 1, the cursor goes to the start of row 2.
        EXPECT_EQ(f.screen.column, 1);
        EXPECT_EQ(f.screen.row, 2);
    }
}

TEST(LineEditor, KeepsPrintableBytesAndIgnoresOtherControls) {
    struct ByteCase {
        const char* label;
        // A std::string rather than a C string because the NUL row holds a zero byte inside, and a
        // C string would end there after the a.
        std::string keys;
        const char* line;
    };
    // In the row of key sequences the bytes split into a, a lone Esc, ESC [ A, ESC O P and b. The
    // three in the middle are ignored as whole keys, so no [ or P leaks into the line.
    const ByteCase cases[] = {
        {"Ctrl-_, the last control",
         "a\x1f"
         "b",
         "ab"},
        {"space, the first printable", "a b", "a b"},
        {"tilde", "~", "~"},
        {"Ctrl-A and Tab", "\x01\tz", "z"},
        {"NUL", std::string("a\0b", 3), "ab"},
        {"Esc and key sequences", "a\x1b\x1b[A\x1bOPb", "ab"},
        {"Delete erases", "ab\x7f", "a"},
        {"a C1 control is stored as typed", "\xc2\x9f", "\xc2\x9f"},
    };
    for (const ByteCase& c : cases) {
        EditorFixture f;
        f.type(c.keys);
        EXPECT_EQ(f.editor.line, c.line) << c.label;
    }
}

TEST(LineEditor, EndsAtLineFeedAndAtCarriageReturnOnlyFromAKeyboard) {
    EditorFixture keyboard;
    EXPECT_TRUE(keyboard.type("ab\r"));
    EditorFixture file;
    // With this off, a carriage return is neither an end nor text: it is skipped, the line stays
    // ab, and only the line feed ends it.
    file.editor.carriageReturnEnds = false;
    EXPECT_FALSE(file.type("ab\r"));
    EXPECT_TRUE(file.type("\n"));
    EXPECT_EQ(file.editor.line, "ab");
}

// Piped bytes taken many at a time keep, echo and send what they do one by one: a run of
// printable ASCII is echoed in one piece, cut at the row's end and where the output is sent.
TEST(LineEditor, BytesTakenTogetherEchoAsOneByOne) {
    struct BatchCase {
        const char* label;
        std::string keys;
        std::size_t pendingBefore;  // collected output already waiting, to reach the send size
        bool sendFails = false;     // the send, to a descriptor that takes nothing, fails
    };
    const BatchCase cases[] = {
        {"a plain answer and what follows it", "Student Bet\n8343000\n", 0},
        {"erasures, accents and a combining mark",
         "ab\bc\xc3\xa9"
         "e\xcc\x81\x7f\x7fz\n",
         0},
        {"a run of one letter, erased",
         "a\x7f"
         "b\n",
         0},
        {"a combining mark on the end of a run, erased with it", "xab\xcc\x81\x7f\x7fz\n", 0},
        {"an unfinished character before ASCII", "x\xe2\x82yz\n", 0},
        {"wrapped at the row's end", std::string(200, 'w') + "\xe4\xb8\xad" + "\n", 0},
        {"past the length limit", std::string(kMaxLineLength + 30, 'q') + "\bk\n", 0},
        {"sent where the output fills", std::string(40, 's') + "\n", kOutputSendSize - 10, true},
    };
    for (const BatchCase& c : cases) {
        EditorFixture single;
        EditorFixture batch;
        for (EditorFixture* f : {&single, &batch}) {
            f->editor.carriageReturnEnds = false;
            f->screen.fd = -1;  // a send fails, and ends the run where the output filled
            f->screen.pending.append(std::string(c.pendingBefore, '.').data(), c.pendingBefore);
        }
        std::size_t singleTaken = 0;
        while (singleTaken < c.keys.size() && !single.screen.sendFailed) {
            const std::string_view key = std::string_view(c.keys).substr(singleTaken++, 1);
            if (editLine(single.editor, {false, KeyKind::kByte, key})) break;
        }
        bool ended = false;
        const std::size_t batchTaken = editBytes(batch.editor, c.keys, ended);
        EXPECT_EQ(batchTaken, singleTaken) << c.label;
        EXPECT_EQ(ended, !single.screen.sendFailed) << c.label;
        EXPECT_EQ(batch.editor.line, single.editor.line) << c.label;
        EXPECT_EQ(batch.echoed(), single.echoed()) << c.label;
        EXPECT_EQ(single.screen.sendFailed, c.sendFails) << c.label;
        EXPECT_EQ(batch.screen.sendFailed, c.sendFails) << c.label;
        EXPECT_EQ(batch.screen.column, single.screen.column) << c.label;
        EXPECT_EQ(batch.screen.row, single.screen.row) << c.label;
    }
}

// ---- at a keyboard ---------------------------------------------------------------------------

constexpr const char* kLeft = "\x1b[D";
constexpr const char* kRight = "\x1b[C";
constexpr const char* kHome = "\x1b[1~";
constexpr const char* kEnd = "\x1bOF";
constexpr const char* kWordLeft = "\x1b[1;5D";
constexpr const char* kWordRight =
    "\x1b"
    "f";
// Alt-B: a word back.
constexpr const char* kAltB =
    "\x1b"
    "b";
constexpr const char* kDelete = "\x1b[3~";
constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";
// The field limit given as maxBytes in the cases below: 19 bytes are kept and a 20th is refused
// with a bell.
constexpr std::size_t kFieldBytes = 19;

// A row of the copy of the screen, its trailing blanks left out.
std::vector<Cell> rowCells(const ScreenOutput& screen, int row) {
    const std::span<const Cell> cells = screen.cells.row(row);
    // Copies the cells, so that trimming the row leaves the screen itself untouched.
    std::vector<Cell> kept(cells.begin(), cells.end());
    // Without the trim, cells beyond the text would count. A row with nothing but blanks gives an
    // empty vector.
    while (!kept.empty() && kept.back() == kBlankCell)
        kept.pop_back();
    return kept;
}

// The rules of the console's number answers as its reads give them to the editor: a blank line
// ends, any other must be a number of the kind.
std::string_view blankOr(std::string_view line, const void* rule) {
    return line.find_first_not_of(' ') == std::string_view::npos
               ? std::string_view{}
               : hintFor(*static_cast<const AnswerRule*>(rule), line);
}
const AnswerRule kWholeNumber = wholeNumberRule();
const AnswerRule kNumber = numberRule();
const AnswerRule kText{};
const AnswerRule kInteger{blankOr, &kWholeNumber};
const AnswerRule kAverage{blankOr, &kNumber};

// An editor at a keyboard, for an answer that follows `rule`, of at most `maxBytes` (with the
// console's hint of the limit when it is below the editor's own), with a history.
struct KeyboardFixture : EditorFixture {
    std::vector<std::string> history;
    std::string limitHint;

    explicit KeyboardFixture(int width = kPlainColumns, AnswerRule rule = kText,
                             std::size_t maxBytes = kMaxLineLength,
                             std::vector<std::string> earlier = {})
        : EditorFixture(width), history(std::move(earlier)) {
        editor.atKeyboard = true;
        editor.rule = rule;
        editor.maxBytes = maxBytes;
        if (maxBytes < kMaxLineLength) limitHint = byteLimitHint(maxBytes);
        editor.limitHint = limitHint;
        editor.history = &history;
        startLine(editor);
    }

    // Counts the BEL bytes in the collected output, which is how a refused key or a refused Enter
    // shows.
    std::size_t bells() const {
        const std::string sent = echoed();
        return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), '\a'));
    }
};

struct EditCase {
    const char* label;
    std::string keys;  // ending with Enter, which must end the line
    std::string line;
    std::size_t bells = 0;
    int width = kPlainColumns;
    AnswerRule rule = kText;
    std::size_t maxBytes = kMaxLineLength;
};

// Adds the Enter that must end the line. A carriage return inside a part is therefore an Enter
// expected to be refused: "-\r" and "4" become two Enters, where the first rings and the second
// ends the line with -4.
std::string keys(std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (const std::string_view part : parts)
        joined += part;
    return joined + "\r";
}

const EditCase kEditCases[] = {
    {"a letter put in with Home and Right", keys({"Bnjamin", kHome, kRight, "e"}), "Benjamin"},
    {"Ctrl-B and Ctrl-F", keys({"ac", "\x02", "b", "\x02\x06\x06", "d"}), "abcd"},
    {"Ctrl-A, then Ctrl-E", keys({"bc", "\x01", "a", "\x05", "d"}), "abcd"},
    {"Home and End in every form",
     keys({"b", "\x1b[H", "a", "\x1b[F", "c", "\x1bOH", "<", kEnd, ">", "\x1b[7~", "[", "\x1b[8~",
           "]"}),
     "[<abc>]"},
    {"a character cut short is refused with the bell", keys({"a", "\xc3", "b"}), "ab", 1},
    {"Left and Right stop at the ends", keys({"ab", kRight, kLeft, kLeft, kLeft, "x"}), "xab"},
    {"a word back with Ctrl-Left", keys({"one two three", kWordLeft, "X"}), "one two Xthree"},
    {"two words back with Alt-B, one on with Alt-F",
     keys({"one two three", kAltB, kAltB, kWordRight, "!"}), "one two! three"},
    {"a word on with Ctrl-Right", keys({"one two", kHome, "\x1b[1;5C", "_"}), "one_ two"},
    {"Backspace before the cursor", keys({"abc", kLeft, "\x7f"}), "ac"},
    {"Backspace at the start does nothing", keys({"abc", kHome, "\x08"}), "abc"},
    {"Delete under the cursor", keys({"abc", kHome, kDelete}), "bc"},
    {"Delete at the end does nothing", keys({"abc", kDelete}), "abc"},
    {"Ctrl-D erases under the cursor, as Delete", keys({"abc", kHome, "\x04", kEnd, "\x04"}), "bc"},
    {"Ctrl-D on an empty answer that may not be withdrawn is ignored", keys({"\x04", "a"}), "a"},
    {"Ctrl-U erases to the start", keys({"hello world", kWordLeft, "\x15"}), "world"},
    {"Ctrl-K erases to the end", keys({"hello world", kWordLeft, "\x0b"}), "hello "},
    {"Ctrl-W erases the word before the cursor", keys({"hello big world", kWordLeft, "\x17"}),
     "hello world"},
    {"Ctrl-W over blanks too", keys({"hello   ", "\x17"}), ""},
    {"a wide character is one",
     keys({"a\xe4\xb8\xad"
           "b",
           kLeft, "\x7f"}),
     "ab"},
    {"a character with its mark is one", keys({"e\xcc\x81x", kHome, kRight, "\x7f"}), "x"},
    {"a mark typed joins the character before the cursor",
     keys({"ex", kLeft, "\xcc\x81", kRight, "y"}), "e\xcc\x81xy"},
    {"a four-byte character put in", keys({"ab", kLeft, "\xf0\x9f\x98\x80"}),
     "a\xf0\x9f\x98\x80"
     "b"},
    {"Esc and other sequences are ignored", keys({"ab", "\x1b\x1bOP\x1b[15~", "c"}), "abc"},
    {"a text stops at its field: the 20th byte is refused",
     keys({std::string(kFieldBytes, 'a'), "b"}), std::string(kFieldBytes, 'a'), 1, kPlainColumns,
     kText, kFieldBytes},
    {"a character that would cross the field is refused whole",
     keys({std::string(kFieldBytes - 1, 'a'), "\xc3\xa9"}), std::string(kFieldBytes - 1, 'a'), 1,
     kPlainColumns, kText, kFieldBytes},
    {"a 19-byte name ending in a four-byte character",
     keys({std::string(kFieldBytes - 4, 'a'), "\xf0\x9f\x98\x80"}),
     std::string(kFieldBytes - 4, 'a') + "\xf0\x9f\x98\x80", 0, kPlainColumns, kText, kFieldBytes},
    {"a full field takes a character again after an erasure",
     keys({std::string(kFieldBytes, 'a'), kHome, kDelete, "b"}),
     "b" + std::string(kFieldBytes - 1, 'a'), 0, kPlainColumns, kText, kFieldBytes},
    {"an integer shows letters, a point and a comma, and refuses them at Enter",
     keys({"3O1x.,\r", kLeft, kLeft, kLeft, "\x0b", kLeft, "\x7f"}), "31", 1, kPlainColumns,
     kInteger},
    {"an integer shows other characters, and refuses them at Enter",
     keys({"\xc3\xa9"
           "7\r",
           kHome, kDelete}),
     "7", 1, kPlainColumns, kInteger},
    {"an integer takes blanks and a sign", keys({" -12 "}), " -12 ", 0, kPlainColumns, kInteger},
    {"Enter on a sign alone rings and waits", keys({"-\r", "4"}), "-4", 1, kPlainColumns, kInteger},
    {"Enter on two numbers rings and waits", keys({"12 34\r", "\x17"}), "12 ", 1, kPlainColumns,
     kInteger},
    {"Enter past the 32-bit range rings", keys({"2147483648\r", "\x7f"}), "214748364", 1,
     kPlainColumns, kInteger},
    {"the 32-bit limits are numbers", keys({"-2147483648"}), "-2147483648", 0, kPlainColumns,
     kInteger},
    {"an empty Enter ends the line", keys({""}), "", 0, kPlainColumns, kInteger},
    {"an average takes a decimal comma", keys({"14,5"}), "14,5", 0, kPlainColumns, kAverage},
    {"an average takes an exponent", keys({"1.5e+2"}), "1.5e+2", 0, kPlainColumns, kAverage},
    {"an average shows letters other than e, and refuses them at Enter",
     keys({"1a7\r", kLeft, "\x7f"}), "17", 1, kPlainColumns, kAverage},
    {"Enter on two points rings and waits", keys({"1.2.\r", "\x7f"}), "1.2", 1, kPlainColumns,
     kAverage},
    {"Enter on a comma with no digit after it rings", keys({"14,\r", "5"}), "14,5", 1,
     kPlainColumns, kAverage},
    {"editing across the wrap of a narrow window", keys({"abcdefghij", kHome, kRight, kRight, "X"}),
     "abXcdefghij", 0, 10},
    {"Backspace across the wrap", keys({"abcdefghij", kLeft, kLeft, kLeft, "\x7f\x7f"}), "abcdehij",
     0, 10},
    {"a wide character pushed onto the next row", keys({"abc\xe4\xb8\xad", kHome, "x"}),
     "xabc\xe4\xb8\xad", 0, 10},
    {"Ctrl-U over the wrap", keys({"abcdefghijklm", kLeft, "\x15"}), "m", 0, 10},
};

// After Enter the row shows the final answer exactly as if it had been typed straight through,
// and the cursor stands where that would leave it.
TEST(LineEditorAtAKeyboard, EditsAsAShellLine) {
    for (const EditCase& c : kEditCases) {
        KeyboardFixture edited(c.width, c.rule, c.maxBytes);
        EXPECT_TRUE(edited.type(c.keys)) << c.label;
        EXPECT_EQ(edited.editor.line, c.line) << c.label;
        EXPECT_EQ(edited.bells(), c.bells) << c.label;
        KeyboardFixture straight(c.width, c.rule, c.maxBytes);
        EXPECT_TRUE(straight.type(c.line + "\r")) << c.label;
        for (int row = 1; row <= 3; ++row)
            EXPECT_EQ(rowCells(edited.screen, row), rowCells(straight.screen, row))
                << c.label << ", row " << row;
        EXPECT_EQ(edited.screen.column, straight.screen.column) << c.label;
        EXPECT_EQ(edited.screen.row, straight.screen.row) << c.label;
    }
}

// Typed straight through, an answer is echoed exactly as without the keyboard's editing.
TEST(LineEditorAtAKeyboard, AnAnswerTypedStraightThroughSendsTheSameBytes) {
    for (const std::string& typed :
         {std::string("Sara Ahmadi"), std::string(30, 'w'),
          std::string("Zo\xc3\xab e\xcc\x81 \xe4\xb8\xad\xe6\x96\x87")}) {
        // Four columns remain after the prompt at this width, so all three answers wrap. The two
        // erasures after each answer then work on a later row; in the last one they remove two
        // wide characters.
        EditorFixture plain(10);
        KeyboardFixture keyboard(10);
        EXPECT_TRUE(plain.type(typed + "\x7f\x7fz\r"));
        EXPECT_TRUE(keyboard.type(typed + "\x7f\x7fz\r"));
        // Compares the bytes sent and not just the resulting cells, so an extra cursor move or
        // redraw fails here even if the screen would look the same.
        EXPECT_EQ(keyboard.echoed(), plain.echoed()) << typed;
        EXPECT_EQ(keyboard.editor.line, plain.editor.line) << typed;
    }
}

struct HistoryCase {
    const char* label;
    std::string keys;
    std::string line;
    // A bell marks a step with nowhere to go: Up on the oldest answer, or Down on the line being
    // typed.
    std::size_t bells = 0;
};

// Up and Down walk the answers given before to the same question, newest first; Down past the
// newest gives back the answer being typed.
TEST(LineEditorAtAKeyboard, RecallsEarlierAnswersNewestFirst) {
    const HistoryCase cases[] = {
        {"Up: the newest", keys({kUp}), "Computer Science"},
        {"Up twice: the one before", keys({kUp, kUp}), "CS"},
        {"Up past the oldest rings", keys({kUp, kUp, kUp}), "CS", 1},
        {"Down back to what was being typed", keys({"Ma", kUp, kUp, kDown, kDown}), "Ma"},
        {"Down past it rings", keys({"Ma", kDown}), "Ma", 1},
        {"Ctrl-P and Ctrl-N", keys({"\x10\x10\x0e"}), "Computer Science"},
        {"a recalled answer edited", keys({kUp, kWordLeft, "\x17", "Data "}), "Data Science"},
    };
    for (const HistoryCase& c : cases) {
        KeyboardFixture f(kPlainColumns, kText, kMaxLineLength, {"CS", "Computer Science"});
        EXPECT_TRUE(f.type(c.keys)) << c.label;
        EXPECT_EQ(f.editor.line, c.line) << c.label;
        EXPECT_EQ(f.bells(), c.bells) << c.label;
        KeyboardFixture straight;
        straight.type(c.line + "\r");
        EXPECT_EQ(rowCells(f.screen, 1), rowCells(straight.screen, 1)) << c.label;
    }
}

// A row of the copy of the screen as text (ASCII only), its trailing blanks left out.
std::string rowText(const ScreenOutput& screen, int row) {
    std::string text;
    for (const Cell cell : rowCells(screen, row))
        text.push_back(cell == kBlankCell ? ' ' : static_cast<char>(cell));
    return text;
}

struct HintCase {
    const char* label;
    std::string typed;     // the answer as typed
    std::string refusing;  // the key that is refused
    AnswerRule rule;
    std::string hint;  // shown on the row under the answer
    int hintRow;
    std::string mend;  // keys that change the answer, then Enter
    std::string line;  // the answer taken
    std::size_t maxBytes = kMaxLineLength;
    int width = kPlainColumns;
    int promptRow = 1;  // of a window of 3 rows when not 1
};

// A refused Enter or character rings once and shows its hint under the answer, the cursor left
// where it was; a move of the cursor keeps it, the next change blanks it, and once the answer is
// taken the screen and the copy hold exactly what typing it straight through leaves, even where
// the hint wrapped or scrolled the window.
TEST(LineEditorAtAKeyboard, ShowsAHintUnderARefusedAnswerUntilItChanges) {
    const std::string full(kFieldBytes, 'a');
    const HintCase cases[] = {
        {"three-oh as a count", "3O", "\r", kInteger, "A whole number, such as 3", 2, "\x7f\r",
         "3"},
        {"one-oh as an average", "1O", "\r", kAverage, "A number, such as 17.5 or 17,5", 2,
         "\x7f"
         "5\r",
         "15"},
        {"a 20th byte of a text", full, "b", kText, "At most 19 bytes", 2, "\r", full, kFieldBytes},
        {"under an answer wrapped twice, the hint wrapped too", "0000000000001x", "\r", kInteger,
         "A whole nu", 3, "\x7f\r", "0000000000001", kMaxLineLength, 10},
        {"on the window's last row: the window scrolls", "4x", "\r", kInteger,
         "A whole number, such as 3", 4, "\x7f\r", "4", kMaxLineLength, kPlainColumns, 3},
    };
    for (const HintCase& c : cases) {
        KeyboardFixture f(c.width, c.rule, c.maxBytes);
        KeyboardFixture straight(c.width, c.rule, c.maxBytes);
        for (KeyboardFixture* fixture : {&f, &straight}) {
            if (c.promptRow == 1) continue;
            fixture->screen.height = c.promptRow;
            fixture->startOnRow(c.promptRow);
        }
        const int top = f.screen.top;
        EXPECT_FALSE(f.type(c.typed)) << c.label;
        const std::pair<int, int> cursor{f.screen.row, f.screen.column};
        EXPECT_FALSE(f.type(c.refusing)) << c.label;
        EXPECT_EQ(f.bells(), 1u) << c.label;
        EXPECT_EQ(rowText(f.screen, c.hintRow), c.hint) << c.label;
        EXPECT_EQ(std::make_pair(f.screen.row, f.screen.column), cursor) << c.label;
        if (c.promptRow > 1) {
            EXPECT_EQ(f.screen.top, top + 1) << c.label << ": scrolled";
        }
        EXPECT_FALSE(f.type(kLeft)) << c.label;
        EXPECT_EQ(rowText(f.screen, c.hintRow), c.hint) << c.label << ": kept over a move";
        EXPECT_FALSE(f.type(kRight)) << c.label;
        EXPECT_TRUE(f.type(c.mend)) << c.label;
        EXPECT_EQ(f.editor.line, c.line) << c.label;
        EXPECT_TRUE(straight.type(c.line + "\r")) << c.label;
        finishLine(f.editor);
        finishLine(straight.editor);
        for (int row = 1; row <= 6; ++row)
            EXPECT_EQ(rowCells(f.screen, row), rowCells(straight.screen, row))
                << c.label << ", row " << row;
        EXPECT_EQ(f.screen.top, straight.screen.top) << c.label;
        EXPECT_EQ(std::make_pair(f.screen.row, f.screen.column),
                  std::make_pair(straight.screen.row, straight.screen.column))
            << c.label;
    }
}

// The first change after a hint blanks it, before the change is drawn: a character that wraps
// onto the hint's row stays.
TEST(LineEditorAtAKeyboard, AChangeBlanksTheHintBeforeItIsDrawn) {
    KeyboardFixture f(10, kInteger);
    f.type("123x\r");  // "Name: 123x" fills row 1, the hint is on row 2
    ASSERT_EQ(rowText(f.screen, 2), "A whole nu");
    f.type(
        "\x7f"
        "45");
    EXPECT_EQ(rowText(f.screen, 1), "Name: 1234");
    EXPECT_EQ(rowText(f.screen, 2), "5");
    EXPECT_EQ(rowText(f.screen, 3), "");
}

// Ctrl-D on an empty answer ends it as withdrawn where the read allows it; on any other answer
// it erases, and an empty answer where it is not allowed stays.
TEST(LineEditorAtAKeyboard, CtrlDWithdrawsAnEmptyAnswerWhereAllowed) {
    KeyboardFixture allowed;
    allowed.editor.mayWithdraw = true;
    EXPECT_FALSE(
        allowed.type("a\x7f"
                     "b"));
    EXPECT_FALSE(allowed.type("\x04"));  // erases nothing: the cursor is at the end
    EXPECT_FALSE(allowed.editor.withdrawn);
    EXPECT_FALSE(allowed.type("\x1b[D\x04"));  // erases the b
    EXPECT_TRUE(allowed.type("\x04"));
    EXPECT_TRUE(allowed.editor.withdrawn);
    EXPECT_EQ(allowed.editor.line, "");

    KeyboardFixture refused;
    EXPECT_FALSE(refused.type("\x04"));
    EXPECT_FALSE(refused.editor.withdrawn);
}

}  // namespace
