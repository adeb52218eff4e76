// The line editor on an output of its own: what it keeps of the typed keys and what it echoes.
#include <algorithm>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "console/screen_output.h"

namespace {

// Where the cursor waits after a prompt such as "Name: ".
constexpr int kPromptEnd = 7;

// An editor on an output that is never sent, after a prompt on row 1.
struct EditorFixture {
    ScreenOutput screen;
    LineEditor editor{screen, true};

    EditorFixture() {
        clearScreen(screen);
        writeProgramText(screen, "Name: ");
        placeCursor(screen);
        screen.pending.clear();
    }

    // Types the bytes key by key, as the keyboard's decoder splits them; true when a key ended
    // the line.
    bool type(std::string_view bytes) {
        while (!bytes.empty()) {
            const KeyScan scan = scanKey(bytes, true);
            if (editLine(editor, {false, scan.kind, bytes.substr(0, scan.length)})) return true;
            bytes.remove_prefix(scan.length);
        }
        return false;
    }

    std::string echoed() const { return {screen.pending.data(), screen.pending.size()}; }
};

TEST(LineEditor, BackspaceOnAnEmptyAnswerLeavesThePromptAlone) {
    for (const char* keys : {"\b", "\x7f", "\b\b\x7f", "a\b\b"}) {
        EditorFixture f;
        EXPECT_TRUE(f.type(std::string(keys) + "\r")) << keys;
        EXPECT_EQ(f.editor.line, "");
        // After "a": its echo and its erasure, then nothing more.
        EXPECT_EQ(f.echoed(), keys[0] == 'a' ? "a\x1b[1;7H " : "") << keys;
        EXPECT_EQ(f.screen.column, kPromptEnd) << keys;
    }
}

TEST(LineEditor, KeepsAtMostTheLimitAndEchoesOnlyWhatItKeeps) {
    EditorFixture f;
    EXPECT_FALSE(f.type(std::string(kMaxLineLength + 5, 'x')));
    EXPECT_EQ(f.editor.line, std::string(kMaxLineLength, 'x'));
    const std::string echoed = f.echoed();
    EXPECT_EQ(std::count(echoed.begin(), echoed.end(), 'x'),
              static_cast<std::ptrdiff_t>(kMaxLineLength));
    // Room again after a Backspace, for one byte.
    EXPECT_TRUE(f.type("\byz\r"));
    EXPECT_EQ(f.editor.line, std::string(kMaxLineLength - 1, 'x') + "y");
}

TEST(LineEditor, ACharacterThatWouldCrossTheLimitKeepsOnlyItsFirstBytes) {
    EditorFixture f;
    f.type(std::string(kMaxLineLength - 1, 'x') + "\xc3\xa9");
    EXPECT_EQ(f.editor.line, std::string(kMaxLineLength - 1, 'x') + "\xc3");
    finishLine(f.editor);
    EXPECT_EQ(f.echoed().substr(f.echoed().size() - 1), "?");
}

TEST(LineEditor, AnUnfinishedCharacterAtEnterShowsAsQuestionMarks) {
    struct UnfinishedCase {
        const char* keys;
        const char* line;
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
        const std::size_t before = f.echoed().size();
        finishLine(f.editor);
        EXPECT_EQ(f.editor.line, c.line) << c.keys;
        EXPECT_EQ(f.echoed().substr(before), c.echoedAtEnd) << c.keys;
        EXPECT_EQ(f.screen.column, 1);
        EXPECT_EQ(f.screen.row, 2);
    }
}

TEST(LineEditor, KeepsPrintableBytesAndIgnoresOtherControls) {
    struct ByteCase {
        const char* label;
        std::string keys;
        const char* line;
    };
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

}  // namespace
