// What happens to the program in the middle of a screen: a signal that ends it during the entry
// form, a stop and continue, a resize, and a second copy entering students into the same
// register at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "store/student_record.h"
#include "table_screen.h"

namespace {

using Cursor = std::pair<int, int>;

constexpr int kColumns = 80;
constexpr int kScreenRows = 24;
constexpr std::size_t kRegisterSize = 57600;

const std::string kDataFile = kDataFileName;
const std::string kBlankRegister = registerBytes(kSlotCount, {});
const std::string kFreeSlot(kRecordSize, '\0');

const std::string kFormTitle = "Enter New Student's Information:";
const std::string kFormUnderline(32, '-');
const std::string kCountPrompt = " How many student? ";
constexpr std::size_t kFieldCount = 5;
const std::array<std::string, kFieldCount> kFieldPrompts = {
    "Name: ", "ID: ", "Major: ", "City: ", "Avrage: "};

// ---- screens -------------------------------------------------------------------------------

std::string showScreen(const Rows& rows, Cursor cursor) {
    std::ostringstream out;
    for (const auto& row : rows)
        out << "|" << row << "\n";
    out << "cursor at column " << cursor.first << ", row " << cursor.second << "\n";
    return out.str();
}

// Waits until the screen and the cursor are exactly these; on time-out shows what is there.
testing::AssertionResult waitForScreenAndCursor(const MultiplexerSession& session, const Rows& rows,
                                                Cursor cursor) {
    if (session.waitFor([&](const Rows& now) { return now == rows && session.cursor() == cursor; }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected:\n"
                                       << showScreen(rows, cursor) << "actual:\n"
                                       << showScreen(session.screen(), session.cursor());
}

// ---- the register --------------------------------------------------------------------------

// One student's five answers in the order the form asks for them.
using Answers = std::array<std::string, kFieldCount>;

int slotOf(const Answers& student) { return std::stoi(student[1]) - kFirstStudentId; }

std::string recordOf(const Answers& student) {
    return recordBytes(std::stoi(student[1]), student[0], student[2], student[3],
                       std::stof(student[4]));
}

// The file must be a whole register holding exactly these students, every other slot free.
// A failure names the slots that differ instead of printing 57,600 bytes.
testing::AssertionResult holdsExactly(const std::string& file, const std::vector<Answers>& stored) {
    if (file.size() != kRegisterSize)
        return testing::AssertionFailure() << "the file has " << file.size() << " bytes";
    std::map<int, std::string> expected;
    for (const auto& student : stored)
        expected[slotOf(student)] = recordOf(student);
    std::ostringstream wrong;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto found = expected.find(slot);
        const std::string& want = found == expected.end() ? kFreeSlot : found->second;
        const std::string got =
            file.substr(static_cast<std::size_t>(slot) * kRecordSize, kRecordSize);
        if (got != want) {
            wrong << "slot " << slot << " (offset " << slot * kRecordSize << ") holds "
                  << testing::PrintToString(got) << ", not " << testing::PrintToString(want)
                  << "\n";
        }
    }
    if (!wrong.str().empty()) return testing::AssertionFailure() << wrong.str();
    return testing::AssertionSuccess();
}

bool showsMenu(const Rows& rows) { return padRows(rows, menuScreen().size()) == menuScreen(); }

// Writes a blank register and starts a copy of the program on it, at its menu.
testing::AssertionResult startOnBlankRegister(MultiplexerSession& session) {
    writeFileBytes(session.path(kDataFile), kBlankRegister);
    session.start();
    return session.waitForScreen(menuScreen());
}

// ---- the entry form ------------------------------------------------------------------------

// Menu key 1 on an existing register, driven answer by answer in one copy of the program. It
// knows the screen the form must show after every answer, so each step waits for the program to
// have taken the answer before the test goes on.
class EntryForm {
  public:
    EntryForm(MultiplexerSession& session, int run, int count)
        : session_(session), run_(run), count_(count) {
        rows_ = {"", kFormTitle, kFormUnderline, kCountPrompt + std::to_string(count)};
    }

    // Opens the form from the menu and answers the count.
    testing::AssertionResult open() {
        session_.switchTo(run_);
        session_.type("1");
        if (auto asked =
                session_.waitForScreen({"", kFormTitle, kFormUnderline, shown(kCountPrompt)});
            !asked) {
            return asked;
        }
        session_.type(std::to_string(count_));
        session_.key("Enter");
        nextStudent();
        return session_.waitForScreen(screen());
    }

    // Types the part of an answer that is not on the screen yet, then Enter.
    testing::AssertionResult answer(const std::string& whole, std::size_t alreadyTyped = 0) {
        session_.switchTo(run_);
        session_.type(whole.substr(alreadyTyped));
        session_.key("Enter");
        rows_.push_back(shown(kFieldPrompts[field_] + whole));
        if (++field_ == kFieldCount) {
            rows_.push_back("");
            ++student_;
            nextStudent();
        }
        return session_.waitForScreen(screen());
    }

    testing::AssertionResult answerStudent(const Answers& student) {
        for (const auto& text : student) {
            if (auto taken = answer(text); !taken) return taken;
        }
        return testing::AssertionSuccess();
    }

    // Types the start of the current answer, without Enter.
    testing::AssertionResult typeHalf(const std::string& start) {
        session_.switchTo(run_);
        session_.type(start);
        return session_.waitForScreen(screen(start));
    }

    // The visible rows now, with `pending` typed after the current question.
    Rows screen(const std::string& pending = "") const {
        Rows rows = rows_;
        if (student_ <= count_) rows.push_back(shown(kFieldPrompts[field_] + pending));
        if (rows.size() > static_cast<std::size_t>(kScreenRows))
            rows.erase(rows.begin(), rows.end() - kScreenRows);
        return rows;
    }

  private:
    // The next student's number, or the count line once the batch is done (every student of
    // these tests is stored).
    void nextStudent() {
        field_ = 0;
        if (student_ <= count_) {
            rows_.push_back(std::to_string(student_) + ")");
        } else {
            rows_.push_back("");
            rows_.push_back(std::to_string(count_) + " New entry.");
        }
    }

    MultiplexerSession& session_;
    int run_;
    int count_;
    int student_ = 1;
    std::size_t field_ = 0;
    Rows rows_;
};

const std::vector<Answers> kStudents = {
    {"Sara", "8343000", "CS", "Rasht", "17.5"},
    {"Reza", "8343001", "Math", "Tabriz", "15.25"},
    {"Mina", "8343799", "Physics", "Shiraz", "19"},
};

// ---- signals in the middle of the entry form -----------------------------------------------

struct SignalCase {
    const char* label;
    int signal;
    std::size_t stored;    // students answered in full before the signal
    std::size_t answered;  // answers of the next student given before the signal
    std::string halfTyped;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.label; }

const SignalCase kSignalCases[] = {
    {"SigIntInTheSecondName", SIGINT, 1, 0, "Re"},
    {"SigTermInTheThirdMajor", SIGTERM, 2, 2, "Phy"},
    // Every answer but the last: the second student is still not stored.
    {"SigHupInTheSecondAverage", SIGHUP, 1, 4, "15."},
};

class SignalInTheForm : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalInTheForm, KeepsEveryStoredStudentAndNothingElse) {
    const SignalCase& c = GetParam();
    MultiplexerSession session;
    ASSERT_TRUE(startOnBlankRegister(session));
    EntryForm form(session, 1, static_cast<int>(kStudents.size()));
    ASSERT_TRUE(form.open());
    for (std::size_t i = 0; i < c.stored; ++i)
        ASSERT_TRUE(form.answerStudent(kStudents[i]));
    for (std::size_t k = 0; k < c.answered; ++k)
        ASSERT_TRUE(form.answer(kStudents[c.stored][k]));
    ASSERT_TRUE(form.typeHalf(c.halfTyped));
    const Rows before = session.screen();

    session.sendSignal(c.signal);
    EXPECT_EQ(session.waitForExit(), 128 + c.signal);
    EXPECT_EQ(session.ttyAfter(), session.ttyBefore());
    EXPECT_EQ(session.screen(), before) << "the program wrote on its way out";
    const std::vector<Answers> stored(kStudents.begin(),
                                      kStudents.begin() + static_cast<std::ptrdiff_t>(c.stored));
    EXPECT_TRUE(holdsExactly(readFileBytes(session.path(kDataFile)), stored));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalInTheForm, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Ctrl-Z and fg -------------------------------------------------------------------------

// Stops the program with Ctrl-Z and brings it back with fg: while stopped the terminal has its
// settings from before the program; afterwards the whole screen, cursor included, is as it was
// and stays so, and the program's own settings are back.
void stopAndContinue(MultiplexerSession& session) {
    const Rows before = session.screen();
    const Cursor cursor = session.cursor();
    const std::string running = session.ttyNow();
    ASSERT_NE(running, session.ttyBefore());
    session.key("C-z");
    ASSERT_TRUE(session.waitForStop());
    EXPECT_EQ(session.ttyNow(), session.ttyBefore()) << "a stopped program gives the terminal back";
    session.resume();
    EXPECT_TRUE(waitForScreenAndCursor(session, before, cursor));
    EXPECT_TRUE(session.waitFor([&](const Rows&) { return session.ttyNow() == running; }));
    EXPECT_TRUE(session.staysUnchanged());
    EXPECT_EQ(session.cursor(), cursor);
    EXPECT_EQ(session.waitForExit(std::chrono::milliseconds(0)), -1);
}

// Three names that "Mi" begins; only Minoo agrees with "Mino" over the shorter of the two, and
// none with "no".
const std::vector<std::pair<int, std::string>> kMiRegister = {
    {0, recordBytes(8343000, "Mina", "CS", "Rasht", 17.5f)},
    {1, recordBytes(8343001, "Minoo", "Math", "Qom", 18.0f)},
    {2, recordBytes(8343002, "Milad", "Art", "Yazd", 12.25f)},
};
const std::string kMinooRow = tableRow(8343001, "Minoo", "18", "Math", "Qom");

Rows byNameQuestion(const std::string& typed) {
    return {"", kByNameTitle, kByNameUnderline, shown(kByNamePrompt + typed)};
}

Rows minooFound() {
    Rows rows = byNameQuestion("Mino");
    rows.insert(rows.end(), {"", kHeaderRow, "", kMinooRow, "1 item(s) found."});
    return rows;
}

// Key 6 with "Mi" typed as the name, waiting for the rest.
testing::AssertionResult halfTypedLookup(MultiplexerSession& session) {
    writeRegister(session, kMiRegister);
    if (auto menu = startAtMenu(session); !menu) return menu;
    session.type("6");
    if (auto asked = session.waitForScreen(byNameQuestion("")); !asked) return asked;
    session.type("Mi");
    return session.waitForScreen(byNameQuestion("Mi"));
}

// Types the rest of the name and checks that the lookup used the whole of it.
void finishLookup(MultiplexerSession& session) {
    session.type("no");
    EXPECT_TRUE(session.waitForScreen(byNameQuestion("Mino"))) << "the echo of the rest";
    session.key("Enter");
    // The count tells whether the whole name was the query, wherever the rows stand.
    EXPECT_TRUE(session.waitForText("1 item(s) found."));
    ASSERT_TRUE(session.waitForScreen(minooFound()));
    EXPECT_TRUE(session.staysUnchanged());
    session.type("k");
    EXPECT_TRUE(session.waitForScreen(menuScreen()));
    session.type("7");
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.ttyAfter(), session.ttyBefore());
}

TEST(StopAndContinue, KeepsTheHalfTypedNameOfALookup) {
    MultiplexerSession session;
    ASSERT_TRUE(halfTypedLookup(session));
    ASSERT_NO_FATAL_FAILURE(stopAndContinue(session));
    finishLookup(session);
}

// A second Ctrl-Z gives the terminal back as the first did.
TEST(StopAndContinue, TwiceInARow) {
    MultiplexerSession session;
    ASSERT_TRUE(halfTypedLookup(session));
    ASSERT_NO_FATAL_FAILURE(stopAndContinue(session));
    ASSERT_NO_FATAL_FAILURE(stopAndContinue(session));
    finishLookup(session);
}

// Started with SIGCONT blocked (a parent's mask of signals is inherited), the program never runs
// its handler of the continue: the stop itself gives it its own mode back after fg.
TEST(StopAndContinue, WithTheContinueBlockedFromTheStart) {
    SessionOptions options;
    options.launcher =
        "python3 -c 'import os, signal, sys; signal.pthread_sigmask(signal.SIG_BLOCK, "
        "{signal.SIGCONT}); os.execv(sys.argv[1], sys.argv[1:])'";
    MultiplexerSession session(options);
    ASSERT_TRUE(halfTypedLookup(session));
    ASSERT_NO_FATAL_FAILURE(stopAndContinue(session));
    finishLookup(session);
}

TEST(StopAndContinue, KeepsTheHalfTypedNameOfTheEntryForm) {
    MultiplexerSession session;
    ASSERT_TRUE(startOnBlankRegister(session));
    EntryForm form(session, 1, 1);
    ASSERT_TRUE(form.open());
    const Answers& sara = kStudents[0];
    ASSERT_TRUE(form.typeHalf("Sa"));
    ASSERT_NO_FATAL_FAILURE(stopAndContinue(session));
    ASSERT_TRUE(form.answer(sara[0], 2));
    for (std::size_t k = 1; k < kFieldCount; ++k)
        ASSERT_TRUE(form.answer(sara[k]));
    EXPECT_TRUE(session.staysUnchanged());
    EXPECT_TRUE(holdsExactly(readFileBytes(session.path(kDataFile)), {sara}));
}

// ---- resizes -------------------------------------------------------------------------------

struct SmallerSize {
    const char* label;
    int columns;
    int rows;
};

void PrintTo(const SmallerSize& size, std::ostream* out) { *out << size.label; }

// What the program must show at a smaller size: the rows that fit, each cut at the right edge,
// the first ones dropped when the cursor's row would fall below the last.
std::pair<Rows, Cursor> fitted(const Rows& screen, Cursor cursor, int columns, int rows) {
    const int drop = std::max(cursor.second - rows, 0);
    Rows fit;
    for (int r = 0; r < rows; ++r) {
        const auto row = static_cast<std::size_t>(drop) + static_cast<std::size_t>(r);
        fit.push_back(row < screen.size()
                          ? shown(screen[row].substr(0, static_cast<std::size_t>(columns)))
                          : "");
    }
    return {fit, {std::min(cursor.first, columns), cursor.second - drop}};
}

// Makes the pane smaller, then gives it back its first size: each time the program draws its
// screen again and goes on waiting.
void resizeAndBack(MultiplexerSession& session, const SmallerSize& size) {
    const Rows before = session.screen();
    const Cursor cursor = session.cursor();
    session.resize(size.columns, size.rows);
    const auto [fit, fitCursor] = fitted(before, cursor, size.columns, size.rows);
    EXPECT_TRUE(waitForScreenAndCursor(session, fit, fitCursor)) << "at " << size.label;
    EXPECT_TRUE(session.staysUnchanged());

    session.resize(kColumns, kScreenRows);
    EXPECT_TRUE(waitForScreenAndCursor(session, before, cursor)) << "back at 80x24";
    EXPECT_TRUE(session.staysUnchanged());
    EXPECT_EQ(session.waitForExit(std::chrono::milliseconds(0)), -1);
}

const SmallerSize kSmallerSizes[] = {
    {"Narrower", 40, kScreenRows},
    {"Shorter", kColumns, 10},
    {"NarrowerAndShorter", 16, 3},
};

// Twelve students: the table fills rows 6 to 17 and the cursor waits after the last city.
std::vector<std::pair<int, std::string>> twelveStudents() {
    std::vector<std::pair<int, std::string>> placed;
    for (int slot = 0; slot < 12; ++slot) {
        placed.emplace_back(
            slot, recordBytes(kFirstStudentId + slot, "Student" + std::to_string(slot),
                              "Engineering", "Kermanshah", 10.0f + static_cast<float>(slot)));
    }
    return placed;
}

// Lists the twelve students by ID and waits until the listing stands still.
void listTwelveStudents(MultiplexerSession& session) {
    writeRegister(session, twelveStudents());
    ASSERT_TRUE(startAtMenu(session));
    session.type("2");
    ASSERT_TRUE(
        session.waitForText(tableRow(8343011, "Student11", "21", "Engineering", "Kermanshah")));
    ASSERT_TRUE(session.staysUnchanged());
}

class ResizeWhileListing : public ::testing::TestWithParam<SmallerSize> {};

TEST_P(ResizeWhileListing, DrawsTheListingAgainAndWaitsForItsKey) {
    MultiplexerSession session;
    listTwelveStudents(session);
    if (HasFatalFailure()) return;
    ASSERT_EQ(session.cursor(), std::make_pair(59, 17));
    resizeAndBack(session, GetParam());
    session.type("k");
    EXPECT_TRUE(session.waitForScreen(menuScreen()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeWhileListing, ::testing::ValuesIn(kSmallerSizes),
                         [](const auto& info) { return std::string(info.param.label); });

// A resize while the program is stopped reaches the shell, not the program: on fg the program
// reads the size itself and draws the listing for the window as it now is, then for the first
// size again.
class ResizeWhileStopped : public ::testing::TestWithParam<SmallerSize> {};

TEST_P(ResizeWhileStopped, DrawsTheListingForTheNewSizeOnContinue) {
    MultiplexerSession session;
    listTwelveStudents(session);
    if (HasFatalFailure()) return;
    const Rows before = session.screen();
    const Cursor cursor = session.cursor();
    const SmallerSize& size = GetParam();
    session.key("C-z");
    ASSERT_TRUE(session.waitForStop());
    session.resizeWhileStopped(size.columns, size.rows);
    session.resume();
    const auto [fit, fitCursor] = fitted(before, cursor, size.columns, size.rows);
    EXPECT_TRUE(waitForScreenAndCursor(session, fit, fitCursor)) << "at " << size.label;
    EXPECT_TRUE(session.staysUnchanged());
    session.resize(kColumns, kScreenRows);
    EXPECT_TRUE(waitForScreenAndCursor(session, before, cursor)) << "back at 80x24";
    session.type("k");
    EXPECT_TRUE(session.waitForScreen(menuScreen()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeWhileStopped, ::testing::ValuesIn(kSmallerSizes),
                         [](const auto& info) { return std::string(info.param.label); });

class ResizeWhileAnswering : public ::testing::TestWithParam<SmallerSize> {};

TEST_P(ResizeWhileAnswering, KeepsTheHalfTypedName) {
    MultiplexerSession session;
    ASSERT_TRUE(halfTypedLookup(session));
    resizeAndBack(session, GetParam());
    finishLookup(session);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeWhileAnswering, ::testing::ValuesIn(kSmallerSizes),
                         [](const auto& info) { return std::string(info.param.label); });

// Backspace over characters that a narrower window has cut off erases them out of sight and
// never walks into the prompt: the answer and the screen stay true to each other.
TEST(ResizeWhileAnswering, BackspaceAfterNarrowingErasesOnlyTheAnswer) {
    MultiplexerSession session;
    ASSERT_TRUE(halfTypedLookup(session));
    // The query's whole 19 bytes, cut by the narrower window.
    const std::string extra(17, 'x');
    session.type(extra);
    ASSERT_TRUE(session.waitForScreen(byNameQuestion("Mi" + extra)));
    session.resize(30, 24);
    ASSERT_TRUE(session.waitForScreen(byNameQuestion("Mixxxxxxxx")));
    for (std::size_t i = 0; i < extra.size(); ++i)
        session.key("BSpace");
    EXPECT_TRUE(session.waitForScreen(byNameQuestion("Mi")));
    session.resize(80, 24);
    EXPECT_TRUE(session.waitForScreen(byNameQuestion("Mi")));
    finishLookup(session);
}

// ---- two copies at once --------------------------------------------------------------------

// Two copies in two windows of the same directory, each with a batch of two, answering in turn:
// their students lie in neighbouring slots of the same part of the file, and one far away.
TEST(TwoCopies, InterleavedBatchesKeepEveryStudent) {
    const std::vector<Answers> first = {
        {"Ali", "8343001", "CS", "Rasht", "17.5"},
        {"Bita", "8343003", "Math", "Tabriz", "15.25"},
    };
    const std::vector<Answers> second = {
        {"Cyrus", "8343002", "Art", "Qom", "12"},
        {"Dara", "8343799", "Law", "Yazd", "19.75"},
    };
    MultiplexerSession session;
    ASSERT_TRUE(startOnBlankRegister(session));
    session.start();
    ASSERT_TRUE(session.waitForScreen(menuScreen()));

    EntryForm a(session, 1, 2);
    EntryForm b(session, 2, 2);
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    for (std::size_t student = 0; student < 2; ++student) {
        SCOPED_TRACE("student " + std::to_string(student + 1) + " of each");
        for (std::size_t k = 0; k < kFieldCount; ++k) {
            ASSERT_TRUE(a.answer(first[student][k])) << "first copy";
            ASSERT_TRUE(b.answer(second[student][k])) << "second copy";
        }
        // Each copy has reported its student stored: both are in the file.
        std::vector<Answers> stored;
        for (std::size_t s = 0; s <= student; ++s)
            stored.insert(stored.end(), {first[s], second[s]});
        EXPECT_TRUE(holdsExactly(readFileBytes(session.path(kDataFile)), stored));
    }
    for (int run : {1, 2}) {
        SCOPED_TRACE("copy " + std::to_string(run));
        session.switchTo(run);
        EXPECT_TRUE(session.staysUnchanged());
        session.type("k");
        EXPECT_TRUE(session.waitFor(showsMenu));
        session.type("7");
        EXPECT_EQ(session.waitForExit(), 0);
        EXPECT_EQ(session.ttyAfter(), session.ttyBefore());
    }
    EXPECT_TRUE(holdsExactly(readFileBytes(session.path(kDataFile)),
                             {first[0], second[0], first[1], second[1]}));
}

}  // namespace
