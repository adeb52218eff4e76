// Console services: the only way the program draws a screen or reads the keyboard.
//
// Output is collected and sent when the program is about to wait for input (a read served from
// input that has already arrived sends nothing), and in pieces when a lot has gathered. The layer
// keeps its own cursor and a copy of the visible cells, so that output below the last visible row
// scrolls the terminal (earlier rows go to its scrollback) and the screen can be drawn again after
// a resize or a stop and continue.
//
// The parts, one job each: screen_output with screen_state, screen_cells and screen_rows (what
// is written, the copy of the screen), screen_cursor (the scrolling), screen_redraw (a resize,
// a redraw), screen_sending and output_buffer (the bytes sent), plain_screen (plain text);
// input_source (bytes in), key_decoder (bytes to keys), line_editor (readLine's editing),
// answer_rules (what a typed answer must be), passing_text (a hint or a note shown for a
// while), numbers and average_text (number forms), student_row (the table row), terminal (the
// mode and the signals). The UTF-8 rules and how data text shows are in text/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The code that getch delivers for a special key (arrows, function keys, Home, Delete, ...):
// none of the menu's keys and not 0.
inline constexpr std::int8_t kSpecialKey = -1;

// Starts the console on these descriptors. When inputFd is a terminal, switches off echo and line
// buffering (the interrupt keys keep working) until consoleClose, and restores the terminal on
// every signal that stops or ends the program; an ending signal ignored at start (nohup,
// `trap '' INT`) stays ignored. A stop (Ctrl-Z), terminal or not, is made only before the console
// sends or waits, once the register has been let go of (registerBeforeWait, store/register_file.h,
// called before every wait of the console) and the send hook has run. SIGPIPE and SIGXFSZ are
// ignored while it is open, so that a reader that goes away or a file-size limit makes a write fail
// instead. When outputFd is not a terminal, the output is plain text: rows of an 80 by 25 screen
// written as lines once they can no longer change, a line holding only a form feed after each
// screen, no sequences.
void consoleOpen(int inputFd = 0, int outputFd = 1);

// Flushes the output and gives the terminal and the signal handlers back exactly as consoleOpen
// found them. Idempotent.
void consoleClose();

// Thrown by getch, readLine, readInteger and readAverage when the input has ended (closed
// terminal, end of a pipe or file) or the terminal can no longer be written to. Once thrown,
// every later read throws it again at once.
struct ConsoleEnded {};

// Makes key reads decode terminal key sequences even when the input is not a terminal, from now
// on and in every later consoleOpen (the fuzz targets drive the keyboard path from memory).
void consoleDecodeKeySequences(bool decode);

// Makes the output drawn with the terminal's sequences even when it is not a terminal (it is
// plain text otherwise), from the next consoleOpen on (the tests and the fuzz targets check the
// terminal's output from memory).
void consoleSendTerminalSequences(bool send);
// A function of the program's that the console calls at a given moment, with the program's own
// context as its argument. A hook without a function does nothing.
struct ConsoleHook {
    void (*call)(void* context) = nullptr;
    void* context = nullptr;
};
// Sets the hook called each time the console is about to block for input, after the output has
// been sent ({} for none); whatever it writes is sent before the wait too. Reads served from
// input that has already arrived do not call it. Kept from one consoleOpen to the next.
void consoleSetWaitHook(ConsoleHook beforeWait);
// Sets the hook called each time the console is about to send output, which can block (a
// terminal stopped by Ctrl-S, a full pipe), or to stop the program (Ctrl-Z); {} for none. It
// must write nothing. Kept from one consoleOpen to the next.
void consoleSetSendHook(ConsoleHook hook);

// True when input has arrived that no read has taken yet (as in a piped script): the next read
// would not wait for the user.
bool consoleInputArrived();

// Blanks the whole window and puts the cursor at column 1, row 1.
void clrscr();

// Moves the cursor to a 1-based column and row; the next output starts there.
void gotoxy(int column, int row);

// Waits for one key and returns its code: no echo, no Enter needed. A special key arrives as
// kSpecialKey, a UTF-8 character as its lead byte. Throws ConsoleEnded at end of input.
std::int8_t getch();

// No limit of readLine's own (the editor keeps at most its own longest line).
inline constexpr std::size_t kAnyLength = SIZE_MAX;

// What a typed answer must be to end at its Enter at a keyboard: `hint` is given the line and
// returns the hint, in plain words, that says why it cannot be taken, or an empty view when it
// can. The hint's text must stay valid while the read lasts. A rule without a function takes any
// line. From a pipe no rule is applied.
struct AnswerRule {
    std::string_view (*hint)(std::string_view line, const void* context) = nullptr;
    const void* context = nullptr;
};

// The console's rules: a whole number within the signed 32-bit range ("A whole number, such as
// 3"), and a number as readAverage reads it ("A number, such as 17.5 or 17,5").
AnswerRule wholeNumberRule();
AnswerRule numberRule();

// True when the line is a whole number and nothing else (optional blanks, an optional sign,
// decimal digits within the signed 32-bit range, then only blanks), with its value; for rules of
// the program's own.
bool wholeNumberOf(std::string_view line, std::int32_t& value);

// Whether Ctrl-D at a keyboard on an empty answer withdraws it: the read then throws
// AnswerWithdrawn (the cursor at column 1 of the next row, as after Enter). Otherwise Ctrl-D on
// an empty answer is ignored. On an answer that is not empty Ctrl-D erases the character under
// the cursor, as Delete does.
enum class Withdrawal { kNotAllowed, kAllowed };
struct AnswerWithdrawn {};

// Reads one edited line, echoing what is typed; Backspace erases the last character. The line end
// is not part of the result; the cursor ends at column 1 of the next row. A last line without its
// line end still counts; end of input before any key throws ConsoleEnded.
//
// At a keyboard the line is edited as a shell's: the cursor keys, Home, End, words, Delete,
// Ctrl-U, Ctrl-K, Ctrl-W; Up and Down recall the earlier answers to the same `question` (its
// prompt, say; none when empty) in this run, newest first. A character that would take the line
// past keyboardLimit bytes is refused whole with the bell, and the hint "At most 19 bytes" (with
// the limit) shows on the row under the answer until the next change to it. Enter on a line that
// `rule` refuses rings the bell and shows its hint there, the line left for editing with the
// cursor where it was; the hint goes at the next change to the line, and once the line ends the
// screen is as if it had never been shown.
std::string readLine(std::string_view question = {}, std::size_t keyboardLimit = kAnyLength,
                     Withdrawal withdrawal = Withdrawal::kNotAllowed, AnswerRule rule = {});

// At a keyboard only, after a read: writes a note on the row where the answer just read ended,
// two columns after it (the program's `text`, then `data` as writeData shows it, cut at the
// window's edge), until clearNote blanks it again (the screen then as without it) or the
// screen is cleared. Nothing from a pipe.
void showAnswerNote(std::string_view text, std::string_view data);

// At a keyboard only: a note of the program's own on the row under the cursor (a question that
// waits for a key, say), from its first column, cut at the window's edge; the cursor stays where
// it is. Written only where that row is in the window, so that nothing scrolls for it; shown
// until clearNote or the screen is cleared. Nothing from a pipe.
void writeNoteBelow(std::string_view text);

// Blanks the note shown (showAnswerNote's or writeNoteBelow's), as if it had never been there;
// nothing when there is none.
void clearNote();

// True when the answers are typed at a keyboard: they are edited, checked at their Enter, and
// the notes beside them are shown.
bool consoleAtKeyboard();

// Writes the program's own text: "\n" goes to column 1 of the next row, "\t" to the next tab stop.
void writeText(std::string_view text);

// Writes text that comes from data (a file's field, a typed answer): every control byte and every
// byte that is not part of a well-formed UTF-8 character is shown as '?'.
void writeData(std::string_view text);

// A message of the program's own (a failure and its reason): written as writeText and
// writeData write, but what does not fit on its row continues on the next row, as a typed answer
// does, so that the whole message can be read in any window. Table rows and the screens' fixed
// texts are cut at the window's edge instead.
void writeMessage(std::string_view text);
void writeMessageData(std::string_view text);

// As "\n"; the line end is part of the output at once (a screen that scrolls, scrolls here).
void writeLineEnd();

// Decimal digits with a leading "-" for negative values.
void writeInteger(std::int32_t value);

// The %g form: 6 significant digits, trailing zeros dropped.
void writeAverage(float value);

// Skips blank lines, then reads a signed 32-bit integer from the start of the next line (clamped
// to the nearest limit); the rest of that line is discarded. Not a number reads as 0. Throws
// ConsoleEnded when the input ends first. At a keyboard, edited as readLine's with the history of
// `question`: every printable key is taken, and Enter on a line that is not blank and that `rule`
// refuses rings the bell and shows its hint; an empty Enter moves to the next row and waits on.
std::int32_t readInteger(std::string_view question = {}, AnswerRule rule = wholeNumberRule(),
                         Withdrawal withdrawal = Withdrawal::kNotAllowed);

// As readInteger, for a decimal number with optional fraction and exponent, as a float clamped to
// the largest float of its sign; a point, or a comma that digits follow, is its decimal point
// (text/decimal_number.h).
float readAverage(std::string_view question = {}, AnswerRule rule = numberRule(),
                  Withdrawal withdrawal = Withdrawal::kNotAllowed);
