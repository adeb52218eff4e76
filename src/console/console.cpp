// The console's public services: the output, the input, the line editor and the terminal tied
// together, and the end of input noticed in one place.
#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/answer_rules.h"
#include "console/console_screen.h"
#include "console/input_source.h"
#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "console/numbers.h"
#include "console/passing_text.h"
#include "console/screen_output.h"
#include "console/screen_sending.h"
#include "console/terminal.h"
#include "store/register_file.h"

namespace {

constexpr std::size_t kNumberSize = 16;
// The blank columns between an answer and the note beside it.
constexpr int kNoteGap = 2;
// The waits, as the register's lock rule names them (registerBeforeWait).
constexpr const char* kInputWait = "input";
constexpr const char* kOutputWait = "output";
constexpr const char* kStopWait = "a stop";

// The console's whole state: the output, the input, and what ties them.
struct Console {
    ScreenOutput screen;
    InputSource input;
    bool raw = false;         // the terminal is in the program's own mode
    bool inputEnded = false;  // a read found the input at its end
    std::string lineBytes;    // readLine's buffers, reused from line to line
    std::vector<ShownUnit> lineUnits;
    // The answers typed at the keyboard to each question, oldest first.
    std::vector<std::pair<std::string, std::vector<std::string>>> histories;
    std::string limitHint;     // the hint of the byte limit of the answer being read
    LinePosition answerEnd{};  // just after the last answer read at the keyboard
    PassingText note;          // the note beside it, while it is shown
};

Console console;
// Set by consoleDecodeKeySequences; kept from one consoleOpen to the next.
bool alwaysDecodeKeys = false;
// Set by consoleSendTerminalSequences; kept from one consoleOpen to the next.
bool alwaysSendSequences = false;
// Set by consoleSetWaitHook and consoleSetSendHook.
ConsoleHook waitHook;
ConsoleHook sendHook;

// Before the console sends output or stops, either of which can block: the register is let go
// of (registerBeforeWait), the program's hook runs, and then a stop asked for meanwhile is made.
void beforeBlocking(const char* wait) {
    registerBeforeWait(wait);
    if (sendHook.call != nullptr) sendHook.call(sendHook.context);
    terminalStopIfAsked();
}

void beforeSend() { beforeBlocking(kOutputWait); }

// Makes a stop asked for, once the register and the program's hook have let go of what they
// hold.
void stopIfAsked() {
    if (terminalStopAsked()) beforeBlocking(kStopWait);
}

// Reacts to what the signal handlers noted: a stop, a resize or a continue after a stop. A
// resize while the program was stopped told the shell, not the program, so a continue reads the
// size again and takes it as a resize when it has changed.
void handleTerminalEvents() {
    stopIfAsked();
    const bool resized = terminalTakeResize();
    const bool continued = terminalTakeContinue();
    if (!resized && !continued) return;
    int width = console.screen.width;
    int height = console.screen.height;
    terminalSize(console.screen.fd, console.input.fd, width, height);
    if (resized || width != console.screen.width || height != console.screen.height) {
        takeWindowSize(console.screen, width, height);
    }
    redrawScreen(console.screen);
    placeCursor(console.screen);
    sendOutput(console.screen);
}

// Ends every read once the input has ended or nobody can see the screen any more.
void throwIfEnded() {
    if (console.inputEnded || console.screen.sendFailed) throw ConsoleEnded{};
}

// Everything written reaches the screen, with the cursor where the text ends.
void sendWithCursor() {
    placeCursor(console.screen);
    sendOutput(console.screen);
}

// Before the console blocks for input: the screen is brought up to date, the register is let go
// of, then the program's own hook runs, and whatever it wrote is sent as well.
void prepareForWait() {
    handleTerminalEvents();
    sendWithCursor();
    throwIfEnded();
    registerBeforeWait(kInputWait);
    if (waitHook.call == nullptr) return;
    waitHook.call(waitHook.context);
    if (console.screen.pending.size() > 0) sendWithCursor();
    throwIfEnded();
}

Key readKeyOrEnd() {
    const Key key = readKey(console.input);
    if (key.ended) {
        placeCursor(console.screen);
        console.inputEnded = true;
        throw ConsoleEnded{};
    }
    return key;
}

// Takes what has arrived of the line: every byte already there when each is a key of its own,
// else one key. True when the line has ended; false with inputEnded when the input has.
bool takeTyped(LineEditor& editor, bool& inputEnded) {
    if (!console.input.decodeKeys) {
        const std::string_view bytes = waitingBytes(console.input);
        inputEnded = bytes.empty();
        bool lineEnded = false;
        takeBytes(console.input, editBytes(editor, bytes, lineEnded));
        return lineEnded;
    }
    const Key key = readKey(console.input);
    inputEnded = key.ended;
    return !key.ended && editLine(editor, key);
}

// The line read, its buffers kept for the next line.
std::string keepLineBuffers(LineEditor& editor) {
    std::string line = editor.line;
    console.lineBytes = std::move(editor.line);
    console.lineUnits = std::move(editor.units);
    return line;
}

// The earlier answers to a question; null for none (an empty question).
std::vector<std::string>* historyOf(std::string_view question) {
    if (question.empty()) return nullptr;
    for (auto& [asked, answers] : console.histories) {
        if (asked == question) return &answers;
    }
    return &console.histories.emplace_back(std::string(question), std::vector<std::string>{})
                .second;
}

// A line typed at the keyboard joins its question's history, unless it is blank or repeats the
// newest answer.
void remember(std::vector<std::string>* history, const std::string& line) {
    if (history == nullptr || isBlankLine(line)) return;
    if (history->empty() || history->back() != line) history->push_back(line);
}

// How an answer is read at a keyboard: the rule it must follow, its most bytes, and whether
// Ctrl-D may withdraw it.
struct AnswerForm {
    AnswerRule rule;
    std::size_t keyboardLimit;
    Withdrawal withdrawal;
};

// Sets the editor up for an answer of this form at the keyboard.
void takeForm(LineEditor& editor, const AnswerForm& form) {
    editor.rule = form.rule;
    editor.maxBytes = std::min(form.keyboardLimit, kMaxLineLength);
    if (form.keyboardLimit < kMaxLineLength) {
        console.limitHint = byteLimitHint(editor.maxBytes);
        editor.limitHint = console.limitHint;
    }
    editor.mayWithdraw = form.withdrawal == Withdrawal::kAllowed;
}

// Reads one edited line; at a keyboard as an answer of this form to `question`.
std::string readAnswer(std::string_view question, const AnswerForm& form) {
    // The editor's buffers are kept from one line to the next.
    LineEditor editor{console.screen, console.input.decodeKeys};
    editor.line = std::move(console.lineBytes);
    editor.units = std::move(console.lineUnits);
    editor.atKeyboard = console.input.decodeKeys;
    std::vector<std::string>* const history = editor.atKeyboard ? historyOf(question) : nullptr;
    if (editor.atKeyboard) {
        takeForm(editor, form);
        editor.history = history;
    }
    startLine(editor);
    for (;;) {
        throwIfEnded();
        bool inputEnded = false;
        if (takeTyped(editor, inputEnded)) break;
        if (!inputEnded) continue;
        placeCursor(console.screen);
        // A last line without its line end still counts; nothing at all is the end. Either way
        // the cursor goes to the next row, as after a line end.
        finishLine(editor);
        if (editor.tookAny) return keepLineBuffers(editor);
        console.inputEnded = true;
        throw ConsoleEnded{};
    }
    console.answerEnd = {console.screen.row, console.screen.column};
    finishLine(editor);
    if (editor.withdrawn) {
        keepLineBuffers(editor);
        throw AnswerWithdrawn{};
    }
    remember(history, editor.line);
    return keepLineBuffers(editor);
}

// A number's rule as the editor applies it: a blank line ends (and the read waits on the next
// row), any other is for the number's own rule to judge.
std::string_view blankOrNumber(std::string_view line, const void* numberRule) {
    if (isBlankLine(line)) return {};
    return hintFor(*static_cast<const AnswerRule*>(numberRule), line);
}

// Reads answers until one is not blank.
std::string readNonBlankAnswer(std::string_view question, AnswerRule rule, Withdrawal withdrawal) {
    const AnswerForm form{{blankOrNumber, &rule}, kMaxLineLength, withdrawal};
    for (;;) {
        std::string line = readAnswer(question, form);
        if (!isBlankLine(line)) return line;
    }
}

}  // namespace

ScreenOutput& consoleScreen() { return console.screen; }

void consoleOpen(int inputFd, int outputFd) {
    console = Console{};
    console.input.fd = inputFd;
    console.input.onInterrupt = handleTerminalEvents;
    console.input.beforeWait = prepareForWait;
    console.raw = terminalEnterRaw(inputFd);
    terminalCatchStops();
    console.input.decodeKeys = console.raw || alwaysDecodeKeys;
    ignoreWriteSignals();
    int width = 0;
    int height = 0;
    terminalSize(outputFd, inputFd, width, height);
    startOutput(console.screen, outputFd, !alwaysSendSequences && !terminalIs(outputFd), width,
                height);
    console.screen.beforeSend = beforeSend;
}

void consoleClose() {
    finishOutput(console.screen);
    if (console.raw) terminalRestore();
    console.raw = false;
    terminalReleaseStops();
    restoreWriteSignals();
}

void consoleDecodeKeySequences(bool decode) {
    alwaysDecodeKeys = decode;
    console.input.decodeKeys = console.raw || decode;
}

void consoleSendTerminalSequences(bool send) { alwaysSendSequences = send; }

bool consoleInputArrived() { return inputArrived(console.input); }

void clrscr() {
    console.note = {};
    clearScreen(console.screen);
}

void gotoxy(int column, int row) { moveCursor(console.screen, column, row); }

void consoleSetWaitHook(ConsoleHook beforeWait) { waitHook = beforeWait; }

void consoleSetSendHook(ConsoleHook hook) { sendHook = hook; }

std::int8_t getch() {
    throwIfEnded();
    const Key key = readKeyOrEnd();
    switch (key.kind) {
        case KeyKind::kEscape:
            return static_cast<std::int8_t>(kEscapeByte);
        case KeyKind::kSpecial:
            return kSpecialKey;
        case KeyKind::kByte:
        case KeyKind::kCharacter:
            break;
    }
    return static_cast<std::int8_t>(key.bytes[0]);
}

std::string readLine(std::string_view question, std::size_t keyboardLimit, Withdrawal withdrawal,
                     AnswerRule rule) {
    return readAnswer(question, {rule, keyboardLimit, withdrawal});
}

bool consoleAtKeyboard() { return console.input.decodeKeys; }

void showAnswerNote(std::string_view text, std::string_view data) {
    if (!consoleAtKeyboard()) return;
    const LinePosition at{console.answerEnd.row, console.answerEnd.column + kNoteGap};
    showPassingText(console.screen, console.note, at, text, data, PassingLayout::kCut);
}

void writeNoteBelow(std::string_view text) {
    const ScreenOutput& screen = console.screen;
    if (!consoleAtKeyboard() || screen.row + 1 > screen.top + screen.height - 1) return;
    showPassingText(console.screen, console.note, {screen.row + 1, 1}, text, {},
                    PassingLayout::kCut);
}

void clearNote() { blankPassingText(console.screen, console.note); }

void writeText(std::string_view text) { writeProgramText(console.screen, text); }

void writeData(std::string_view text) { writeDataText(console.screen, text); }

void writeMessage(std::string_view text) { writeWrappedText(console.screen, text); }

void writeMessageData(std::string_view text) { echoDataText(console.screen, text); }

void writeLineEnd() {
    endLine(console.screen);
    placeCursor(console.screen);  // the line end itself is written now, scrolling at the last row
}

void writeInteger(std::int32_t value) {
    char digits[kNumberSize];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    writeDataText(console.screen,
                  std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void writeAverage(float value) {
    char text[kFastAverageTextSize];
    writeDataText(console.screen, formatAverage(value, text));
}

std::int32_t readInteger(std::string_view question, AnswerRule rule, Withdrawal withdrawal) {
    return parseInteger(readNonBlankAnswer(question, rule, withdrawal));
}

float readAverage(std::string_view question, AnswerRule rule, Withdrawal withdrawal) {
    return parseAverage(readNonBlankAnswer(question, rule, withdrawal));
}
