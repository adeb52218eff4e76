// The key decoder: which bytes make one key, with the input still coming and after it paused,
// and which of those keys edit a typed line.
#include <string>

#include <gtest/gtest.h>

#include "console/key_decoder.h"

namespace {

// The length scanKey gives when the bytes at hand do not yet settle a key. Zero cannot be mistaken
// for a key, since each settled row below takes at least one byte.
constexpr std::size_t kNeedMore = 0;

// One input for scanKey and the key expected at its front.
struct KeyCase {
    const char* label;
    // May run on past the key, to show where the key stops: "ab" is one key of length 1, and the b
    // is left for the next scan. The text comes from a plain literal, so a NUL byte in a row would
    // cut it short there.
    std::string bytes;
    // Passed to scanKey: true means that no more bytes are coming for now, so an unfinished key
    // has to be settled from what is there.
    bool paused;
    // Checked even where the length is kNeedMore, so a waiting row must name the kind known so
    // far: ESC [ 1 ; is already kSpecial before its final byte arrives.
    KeyKind kind;
    // Counted in bytes, not characters, and including the ESC: the OSC row ESC ] 0 ; title BEL
    // takes 1+1+2+5+1 = 10, leaving the x.
    std::size_t length;
};

// Rows with the same bytes but another `paused` show what a pause settles: ESC [ 1 ; gives
// kNeedMore, then 4. A byte that cannot continue a key ends it and stays unread, so ESC [ 1 ; CR b
// gives 4 and Enter remains a key of its own. Inside a control string Enter is swallowed instead:
// ESC ] 0 ; CR 7 BEL is one key of 7 bytes.
const KeyCase kKeyCases[] = {
    {"letter", "ab", false, KeyKind::kByte, 1},
    {"control byte", "\x01z", false, KeyKind::kByte, 1},
    {"Delete byte", "\x7f", false, KeyKind::kByte, 1},
    {"lone Esc, more may come", "\x1b", false, KeyKind::kEscape, kNeedMore},
    {"lone Esc after a pause", "\x1b", true, KeyKind::kEscape, 1},
    {"Esc then Enter", "\x1b\r", false, KeyKind::kEscape, 1},
    {"Esc then Backspace", "\x1b\x7f", false, KeyKind::kEscape, 1},
    {"Esc then Esc", "\x1b\x1b[A", false, KeyKind::kEscape, 1},
    {"Esc then Ctrl-_", "\x1b\x1f", false, KeyKind::kEscape, 1},
    {"Alt with a space", "\x1b ", false, KeyKind::kSpecial, 2},
    {"Alt with a letter", "\x1bxy", false, KeyKind::kSpecial, 2},
    {"arrow", "\x1b[Ax", false, KeyKind::kSpecial, 3},
    {"Delete key", "\x1b[3~x", false, KeyKind::kSpecial, 4},
    {"Ctrl-Right", "\x1b[1;5C", false, KeyKind::kSpecial, 6},
    {"first final byte", "\x1b[1@", false, KeyKind::kSpecial, 4},
    {"last final byte", "\x1b[1~", false, KeyKind::kSpecial, 4},
    {"intermediate byte", "\x1b[ q", false, KeyKind::kSpecial, 4},
    {"last parameter byte", "\x1b[?1h", false, KeyKind::kSpecial, 5},
    {"sequence waiting for its final byte", "\x1b[1;", false, KeyKind::kSpecial, kNeedMore},
    {"sequence cut by a pause", "\x1b[1;", true, KeyKind::kSpecial, 4},
    {"introducer alone, more may come", "\x1b[", false, KeyKind::kSpecial, kNeedMore},
    {"introducer alone after a pause", "\x1b[", true, KeyKind::kSpecial, 2},
    {"sequence cut by Enter", "\x1b[1;\rb", false, KeyKind::kSpecial, 4},
    {"sequence cut by Delete", "\x1b[1\x7f", false, KeyKind::kSpecial, 3},
    {"sequence cut by a character", "\x1b[1\xc3\xa9", false, KeyKind::kSpecial, 3},
    {"F1", "\x1bOPx", false, KeyKind::kSpecial, 3},
    {"ESC O, more may come", "\x1bO", false, KeyKind::kSpecial, kNeedMore},
    {"ESC O after a pause", "\x1bO", true, KeyKind::kSpecial, 2},
    {"ESC O then Enter", "\x1bO\r", false, KeyKind::kSpecial, 2},
    {"two-byte character", "\xc3\xa9x", false, KeyKind::kCharacter, 2},
    {"three-byte character", "\xe2\x82\xac", false, KeyKind::kCharacter, 3},
    {"four-byte character", "\xf0\x9f\x98\x80z", false, KeyKind::kCharacter, 4},
    {"last lead byte", "\xf4\x8f\xbf\xbf", false, KeyKind::kCharacter, 4},
    {"character waiting for its rest", "\xe2\x82", false, KeyKind::kCharacter, kNeedMore},
    {"character cut by a pause", "\xe2\x82", true, KeyKind::kCharacter, 2},
    {"character cut by a letter", "\xe2x", false, KeyKind::kCharacter, 1},
    {"character cut by a lead byte", "\xc3\xc3\xa9", false, KeyKind::kCharacter, 1},
    {"C1 control typed", "\xc2\x9f", false, KeyKind::kCharacter, 2},
    {"C0 is no lead byte", "\xc0\x80", false, KeyKind::kByte, 1},
    {"C1 is no lead byte", "\xc1\xbf", false, KeyKind::kByte, 1},
    {"F5 is no lead byte", "\xf5\x80\x80\x80", false, KeyKind::kByte, 1},
    {"FF is no lead byte", "\xff\x80", false, KeyKind::kByte, 1},
    {"lone continuation byte", "\x80\x80", false, KeyKind::kByte, 1},
    // A pasted control string is one key whole: none of its bytes is typed.
    {"OSC ended by BEL", "\x1b]0;title\x07x", false, KeyKind::kSpecial, 10},
    {"OSC ended by ST", "\x1b]52;c;MA==\x1b\\x", false, KeyKind::kSpecial, 13},
    {"DCS", "\x1bP1$r0m\x1b\\", false, KeyKind::kSpecial, 9},
    {"APC", "\x1b_Gf=24;\x07", false, KeyKind::kSpecial, 9},
    {"PM", "\x1b^private\x07", false, KeyKind::kSpecial, 10},
    {"SOS", "\x1bXstring\x07", false, KeyKind::kSpecial, 9},
    {"empty OSC ended by BEL", "\x1b]\x07x", false, KeyKind::kSpecial, 3},
    {"empty DCS ended by ST", "\x1bP\x1b\\x", false, KeyKind::kSpecial, 4},
    {"control string holding Enter and a menu key", "\x1b]0;\r7\x07", false, KeyKind::kSpecial, 7},
    {"control string waiting for its end", "\x1b]0;ti", false, KeyKind::kSpecial, kNeedMore},
    {"control string cut by a pause", "\x1b]0;ti", true, KeyKind::kSpecial, 6},
    {"control string, ESC waiting for what follows", "\x1b]0;t\x1b", false, KeyKind::kSpecial,
     kNeedMore},
    {"control string cut by a pause after an ESC", "\x1b]0;t\x1b", true, KeyKind::kSpecial, 6},
    {"control string ended by another sequence", "\x1b]0;t\x1b[A", false, KeyKind::kSpecial, 5},
    {"Alt-Shift-P after a pause", "\x1bP", true, KeyKind::kSpecial, 2},
};

// `paused` is a parameter of its own, and c.paused is not read here, so that a row can also be
// scanned with a pause it does not ask for.
void expectKey(const KeyCase& c, bool paused) {
    const KeyScan scan = scanKey(c.bytes, paused);
    EXPECT_EQ(scan.length, c.length) << c.label;
    // Compared as integers so that a failure prints plain numbers; the label tells which row of
    // the table failed.
    EXPECT_EQ(static_cast<int>(scan.kind), static_cast<int>(c.kind)) << c.label;
}

TEST(ScanKey, SplitsTheKeyboardsBytesIntoKeys) {
    for (const KeyCase& c : kKeyCases)
        expectKey(c, c.paused);
}

// A key decided before the pause is the same key after it: waiting changes nothing.
TEST(ScanKey, AKeyDecidedWithoutAPauseStaysTheSameAfterOne) {
    for (const KeyCase& c : kKeyCases) {
        // Rows already scanned with a pause would only repeat the test above, and kNeedMore rows
        // are meant to change: a lone Esc goes from 0 to 1. The others must give the same length
        // and kind again.
        if (!c.paused && c.length != kNeedMore) expectKey(c, true);
    }
}

// A control string that never ends is taken in bounded keys, so the input holding it stays small.
TEST(ScanKey, AControlStringThatNeverEndsIsCutIntoBoundedKeys) {
    // 200002 bytes, about three times the bound checked below, so taking the whole string as one
    // key would fail.
    const std::string endless = "\x1b]" + std::string(200000, 'x');
    // No pause is reported, so without a bound the scan would have to keep asking for more.
    const KeyScan scan = scanKey(endless, false);
    EXPECT_EQ(static_cast<int>(scan.kind), static_cast<int>(KeyKind::kSpecial));
    // More than the two bytes of ESC ] rules out both kNeedMore and a key made of the introducer
    // alone.
    EXPECT_GT(scan.length, 2U);
    // Only the upper bound is fixed, not the exact place of the cut.
    EXPECT_LE(scan.length, 65536U);
}

// One key and the edit that editingKeyOf must read from it; kNone stands for a key that edits
// nothing.
struct EditingCase {
    const char* label;
    std::string key;  // one whole key
    EditingKey editing;
};

// Case and modifier matter: ESC [ d is Left but ESC O d is a word left, and ESC [ 1;2C is Right
// while ESC [ 1;5C is a word right. Near misses must give kNone, such as ESC [ 2;5D or the
// ten-digit 0000000003 before ~. The literals for Alt-B and Alt-F are split because b and f are
// hex digits and would be read as part of the \x1b escape.
const EditingCase kEditingCases[] = {
    {"CR", "\r", EditingKey::kEnter},
    {"LF", "\n", EditingKey::kEnter},
    {"Left, CSI", "\x1b[D", EditingKey::kLeft},
    {"Left, SS3", "\x1bOD", EditingKey::kLeft},
    {"Ctrl-B", "\x02", EditingKey::kLeft},
    {"Right, CSI", "\x1b[C", EditingKey::kRight},
    {"Right, SS3", "\x1bOC", EditingKey::kRight},
    {"Ctrl-F", "\x06", EditingKey::kRight},
    {"Shift-Right, xterm", "\x1b[1;2C", EditingKey::kRight},
    {"Shift-Left, rxvt", "\x1b[d", EditingKey::kLeft},
    {"Home, CSI", "\x1b[H", EditingKey::kHome},
    {"Home, SS3", "\x1bOH", EditingKey::kHome},
    {"Home, ESC [ 1 ~ (tmux, screen, Linux console)", "\x1b[1~", EditingKey::kHome},
    {"Home, ESC [ 7 ~ (rxvt)", "\x1b[7~", EditingKey::kHome},
    {"Ctrl-Home, rxvt", "\x1b[7^", EditingKey::kHome},
    {"Ctrl-Home, xterm", "\x1b[1;5H", EditingKey::kHome},
    {"Ctrl-A", "\x01", EditingKey::kHome},
    {"End, CSI", "\x1b[F", EditingKey::kEnd},
    {"End, SS3", "\x1bOF", EditingKey::kEnd},
    {"End, ESC [ 4 ~", "\x1b[4~", EditingKey::kEnd},
    {"End, ESC [ 8 ~ (rxvt)", "\x1b[8~", EditingKey::kEnd},
    {"Ctrl-E", "\x05", EditingKey::kEnd},
    {"Ctrl-Left", "\x1b[1;5D", EditingKey::kWordLeft},
    {"Alt-Left", "\x1b[1;3D", EditingKey::kWordLeft},
    {"Ctrl-Shift-Left", "\x1b[1;6D", EditingKey::kWordLeft},
    {"Ctrl-Left, rxvt", "\x1bOd", EditingKey::kWordLeft},
    {"Alt-B",
     "\x1b"
     "b",
     EditingKey::kWordLeft},
    {"Ctrl-Right", "\x1b[1;5C", EditingKey::kWordRight},
    {"Ctrl-Right, rxvt", "\x1bOc", EditingKey::kWordRight},
    {"Alt-F",
     "\x1b"
     "f",
     EditingKey::kWordRight},
    {"Backspace, DEL", "\x7f", EditingKey::kBackspace},
    {"Backspace, Ctrl-H", "\x08", EditingKey::kBackspace},
    {"Delete", "\x1b[3~", EditingKey::kDelete},
    {"Ctrl-Delete", "\x1b[3;5~", EditingKey::kDelete},
    {"Ctrl-U", "\x15", EditingKey::kEraseToStart},
    {"Ctrl-K", "\x0b", EditingKey::kEraseToEnd},
    {"Ctrl-W", "\x17", EditingKey::kEraseWord},
    {"Up", "\x1b[A", EditingKey::kOlder},
    {"Up, SS3", "\x1bOA", EditingKey::kOlder},
    {"Ctrl-P", "\x10", EditingKey::kOlder},
    {"Down", "\x1b[B", EditingKey::kNewer},
    {"Ctrl-N", "\x0e", EditingKey::kNewer},
    {"a letter", "a", EditingKey::kNone},
    {"a character", "\xc3\xa9", EditingKey::kNone},
    {"a lone Esc", "\x1b", EditingKey::kNone},
    {"Tab", "\t", EditingKey::kNone},
    {"Alt with another letter", "\x1bx", EditingKey::kNone},
    {"F1", "\x1bOP", EditingKey::kNone},
    {"Insert", "\x1b[2~", EditingKey::kNone},
    {"F5", "\x1b[15~", EditingKey::kNone},
    {"a private sequence", "\x1b[?1C", EditingKey::kNone},
    {"a parameter other than 1 before an arrow", "\x1b[2;5D", EditingKey::kNone},
    {"three parameters", "\x1b[1;5;5D", EditingKey::kNone},
    {"a sequence cut short", "\x1b[1;", EditingKey::kNone},
    {"an introducer alone", "\x1b[", EditingKey::kNone},
    {"ESC O alone", "\x1bO", EditingKey::kNone},
    {"a long number", "\x1b[0000000003~", EditingKey::kNone},
};

TEST(EditingKeyOf, TellsTheEditingKeysOfEveryTerminal) {
    for (const EditingCase& c : kEditingCases) {
        // Scanned as after a pause, since rows such as a lone Esc, ESC O or ESC [ 1 ; become whole
        // keys only then; without it their length would be kNeedMore.
        const KeyScan scan = scanKey(c.key, true);
        // The kind passed on below must describe all of c.key, so the test stops if the scan took
        // only part of it.
        ASSERT_EQ(scan.length, c.key.size()) << c.label << ": not one key";
        // The bytes are needed beside the kind: Left, Home and F1 are all kSpecial.
        EXPECT_EQ(static_cast<int>(editingKeyOf(scan.kind, c.key)), static_cast<int>(c.editing))
            << c.label;
    }
}

}  // namespace
