// Menu key 0: the blank-register question, its answers, and a register that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "harness.h"

namespace {

using std::chrono::milliseconds;
namespace fs = std::filesystem;

constexpr std::size_t kScreenRows = 24;
// The store's kRegisterBytes as a size.
constexpr auto kRegisterLength = static_cast<std::size_t>(kRegisterBytes);
constexpr std::size_t kInUseOffset = 68;
constexpr int kTabColumn = 9;  // where "\t" at the start of a row leads
constexpr std::string_view kQuestion = " Do you want to create blank data file ? (Y/N) ";
constexpr std::string_view kCreated = " New data file created.";
constexpr milliseconds kPromptExit{3000};

std::string tabbed(std::string_view text) {
    return std::string(kTabColumn - 1, ' ') + std::string(text);
}

// The question's screen; `answer` is what follows the question on its row, `note` the row under
// it.
Rows questionScreen(std::string_view answer = "", std::string_view note = "") {
    std::string row = tabbed(kQuestion) + std::string(answer);
    row.erase(row.find_last_not_of(' ') + 1);
    Rows rows = {"Student's DataBase", "------------------", "", row};
    if (!note.empty()) rows.emplace_back(note);
    return rows;
}

const std::pair<int, int> kQuestionCursor{kTabColumn + static_cast<int>(kQuestion.size()), 4};

std::int32_t inUseOfSlot(const std::string& bytes, std::size_t slot) {
    std::int32_t inUse = 0;
    std::memcpy(&inUse, bytes.data() + slot * kRecordSize + kInUseOffset, sizeof inUse);
    return inUse;
}

// The note under the question at a keyboard: how many students the register holds and that
// undo brings them back; none for a register without students.
std::string holdsNote(const std::optional<std::string>& bytes) {
    if (!bytes) return "";
    int students = 0;
    for (std::size_t slot = 0; (slot + 1) * kRecordSize <= bytes->size(); ++slot)
        students += inUseOfSlot(*bytes, slot) == 1 ? 1 : 0;
    if (students == 0) return "";
    if (students == 1) return "It holds 1 student; studentdb-file undo brings it back.";
    return "It holds " + std::to_string(students) +
           " students; studentdb-file undo brings them back.";
}

// A register with students in its first, a middle and its last slot.
std::string registerWithStudents(int slots = kSlotCount) {
    return registerBytes(
        slots, {{0, recordBytes(8343000, "Sara", "CS", "Rasht", 17.5f)},
                {5, recordBytes(8343005, "Ali", "EE", "Tehran", 19.25f)},
                {slots - 1, recordBytes(8343000 + slots - 1, "Last", "Math", "Tabriz", 12.0f)}});
}

// Every check of a blank register made from a fresh program, whose record buffer is all zero.
void expectBlankRegister(const std::string& path) {
    const std::string bytes = readFileBytes(path);
    ASSERT_EQ(bytes.size(), kRegisterLength);
    for (std::size_t slot = 0; slot < static_cast<std::size_t>(kSlotCount); ++slot) {
        ASSERT_EQ(inUseOfSlot(bytes, slot), 0) << "slot " << slot;
    }
    EXPECT_EQ(bytes, std::string(kRegisterLength, '\0'))
        << "the free slots repeat the record buffer, all zero at start";
}

class ResetTest : public ::testing::Test {
  protected:
    std::optional<MultiplexerSession> session;

    void SetUp() override { session.emplace(); }

    // Starts the program, opens the question from the menu and checks its screen, with the note
    // under it that a register of students gets.
    void openQuestion(const std::string& note = "") {
        session->start();
        ASSERT_TRUE(session->waitForScreen(menuScreen()));
        session->type("0");
        ASSERT_TRUE(session->waitForScreen(questionScreen("", note)));
        EXPECT_EQ(session->cursor(), kQuestionCursor);
    }

    // The program waits for a key: once it does (the message may still be on its way to the
    // screen when the first of its rows shows), the screen stays and the program goes on running.
    void expectKeyWait() {
        EXPECT_TRUE(session->waitsForInput());
        EXPECT_TRUE(session->staysUnchanged());
    }

    void expectBackAtMenu() {
        EXPECT_TRUE(session->waitForScreen(menuScreen()));
        EXPECT_EQ(session->cursor(), kMenuCursor);
        session->type("7");
        EXPECT_EQ(session->waitForExit(), 0);
    }
};

TEST_F(ResetTest, AsksTheQuestionAndWaitsAfterIt) {
    openQuestion();
    EXPECT_NE(session->output().find(std::string(kQuestion)), std::string::npos)
        << "the question ends with a space";
    expectKeyWait();
    EXPECT_FALSE(fs::exists(session->path(kDataFileName)));
}

// Only Y, y, N and n answer; everything else, a menu key or code 0 included, is ignored without
// any output.
TEST_F(ResetTest, IgnoresEveryOtherKey) {
    openQuestion();
    const std::string before = session->output();
    for (const char* typed : {"x", "1", "0", "7", " ", "q", "~"})
        session->type(typed);
    for (const char* key : {"Enter", "Escape", "Up", "DC", "F5", "C-Up", "BSpace", "C-@"}) {
        session->key(key);
    }
    expectKeyWait();
    EXPECT_EQ(session->screen(), padRows(questionScreen(), kScreenRows));
    EXPECT_EQ(session->cursor(), kQuestionCursor);
    EXPECT_EQ(session->output(), before);
    EXPECT_FALSE(fs::exists(session->path(kDataFileName)));

    session->type("y");
    ASSERT_TRUE(session->waitForText(kCreated));
    // The log of the output may reach its file after the window shows it: waited for too.
    EXPECT_TRUE(session->waitForOutput([](const std::string& output) {
        return output.find(std::string(kQuestion) + "Y") != std::string::npos;
    })) << "nothing was written between the question and its answer";
}

struct YesCase {
    const char* label;
    const char* key;
    std::optional<std::string> earlierFile;
};

void PrintTo(const YesCase& yes, std::ostream* out) { *out << yes.label; }

const YesCase kYesCases[] = {
    {"UpperCaseNoFile", "Y", std::nullopt},
    {"LowerCaseNoFile", "y", std::nullopt},
    {"ReplacesStudents", "y", registerWithStudents()},
    {"ReplacesOneStudent", "Y",
     registerBytes(kSlotCount, {{7, recordBytes(8343007, "Solo", "CS", "Rasht", 15.0f)}})},
    {"ReplacesABlankRegister", "y", registerBytes(kSlotCount, {})},
    {"TruncatesALongerFile", "Y", registerWithStudents(kSlotCount + 100)},
    {"ReplacesAFragment", "y", std::string(100, '\x01')},
};

class ResetYes : public ResetTest, public ::testing::WithParamInterface<YesCase> {};

TEST_P(ResetYes, ShowsCapitalYAndMakesABlankRegister) {
    if (GetParam().earlierFile)
        writeFileBytes(session->path(kDataFileName), *GetParam().earlierFile);
    openQuestion(holdsNote(GetParam().earlierFile));
    session->type(GetParam().key);
    // The note goes with the answer: the screen is the one a register without students gets.
    Rows expected = questionScreen("Y");
    expected.push_back(tabbed(kCreated));
    ASSERT_TRUE(session->waitForScreen(expected));
    EXPECT_EQ(session->cursor(),
              (std::pair<int, int>{kTabColumn + static_cast<int>(kCreated.size()), 5}));
    expectKeyWait();
    expectBlankRegister(session->path(kDataFileName));

    session->key("Enter");
    expectBackAtMenu();
}

INSTANTIATE_TEST_SUITE_P(Answers, ResetYes, ::testing::ValuesIn(kYesCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The free slots take whatever the record buffer holds: after a listing, the file's last record.
TEST_F(ResetTest, FreeSlotsRepeatTheLastRecordRead) {
    writeFileBytes(session->path(kDataFileName), registerWithStudents());
    session->start();
    ASSERT_TRUE(session->waitForScreen(menuScreen()));
    session->type("2");
    ASSERT_TRUE(session->waitForText("Sorted bt ID"));
    session->type("k");
    ASSERT_TRUE(session->waitForScreen(menuScreen()));
    session->type("0");
    ASSERT_TRUE(session->waitForScreen(questionScreen("", holdsNote(registerWithStudents()))));
    session->type("y");
    ASSERT_TRUE(session->waitForText(kCreated));

    const std::string freed = recordBytes(8343799, "Last", "Math", "Tabriz", 12.0f, 0);
    std::string expected;
    for (int slot = 0; slot < kSlotCount; ++slot)
        expected += freed;
    EXPECT_EQ(readFileBytes(session->path(kDataFileName)), expected);
}

struct NoCase {
    const char* label;
    const char* key;
    std::optional<std::string> earlierFile;
};

void PrintTo(const NoCase& no, std::ostream* out) { *out << no.label; }

const NoCase kNoCases[] = {
    {"UpperCaseKeepsRegister", "N", registerWithStudents()},
    {"LowerCaseKeepsOddFile", "n",
     registerBytes(3, {{1, recordBytes(8343001, "Odd", "CS", "Rasht", 1.0f)}}) + "tail"},
    {"UpperCaseNoFile", "N", std::nullopt},
    {"LowerCaseNoFile", "n", std::nullopt},
};

class ResetNo : public ResetTest, public ::testing::WithParamInterface<NoCase> {};

// No returns to the menu at once, without a key wait and without touching the file.
TEST_P(ResetNo, LeavesTheFileAndReturnsAtOnce) {
    const std::string path = session->path(kDataFileName);
    if (GetParam().earlierFile) writeFileBytes(path, *GetParam().earlierFile);
    openQuestion(holdsNote(GetParam().earlierFile));
    const std::string before = session->output();
    session->type(GetParam().key);
    ASSERT_TRUE(session->waitForScreen(menuScreen()));
    EXPECT_EQ(countOf(session->output().substr(before.size()), kMenuPrompt), 1u);
    EXPECT_EQ(session->output().substr(before.size()).find('Y'), std::string::npos);
    if (GetParam().earlierFile) {
        EXPECT_EQ(readFileBytes(path), *GetParam().earlierFile);
    } else {
        EXPECT_FALSE(fs::exists(path));
    }
    expectBackAtMenu();
}

INSTANTIATE_TEST_SUITE_P(Answers, ResetNo, ::testing::ValuesIn(kNoCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A register that cannot be written: the program must not claim it was created.
struct FailureCase {
    const char* label;
    bool unprivileged;
    // Prepares the directory; returns the file's bytes that must stay, if any.
    std::optional<std::string> (*prepare)(const MultiplexerSession&);
    // Checks what is left at the data file's path afterwards.
    void (*check)(const std::string& path, const std::optional<std::string>& kept);
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.label; }

std::optional<std::string> nothing(const MultiplexerSession&) { return std::nullopt; }

std::optional<std::string> rootOwnedRegister(const MultiplexerSession& session) {
    // The directory lets anyone create files, but the register itself is root's, mode 0644.
    chmod(session.dir().c_str(), 0777);
    const std::string bytes = registerWithStudents();
    writeFileBytes(session.path(kDataFileName), bytes);
    chmod(session.path(kDataFileName).c_str(), 0644);
    return bytes;
}

std::optional<std::string> registerBeyondTheLimit(const MultiplexerSession& session) {
    const std::string bytes = registerWithStudents();
    writeFileBytes(session.path(kDataFileName), bytes);
    return bytes;
}

void noFileLeft(const std::string& path, const std::optional<std::string>&) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

void fileKept(const std::string& path, const std::optional<std::string>& kept) {
    EXPECT_EQ(readFileBytes(path), *kept);
}

// The earlier register as it was, and nothing else beside it.
void onlyFileKept(const std::string& path, const std::optional<std::string>& kept) {
    fileKept(path, kept);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "a temporary file was left";
}

const FailureCase kFailures[] = {
    {"DirectoryNotWritable", true, nothing, noFileLeft},
    {"FileNotWritable", true, rootOwnedRegister, fileKept},
    {"FileSizeLimit", false, registerBeyondTheLimit, onlyFileKept},
};

class ResetFailure : public ResetTest, public ::testing::WithParamInterface<FailureCase> {
  protected:
    void SetUp() override {
        SessionOptions options;
        options.unprivileged = GetParam().unprivileged;
        // Only the file-size case reaches the limit: the others fail before any write.
        options.fileSizeLimit = kRegisterLength / 2;
        session.emplace(options);
    }
};

TEST_P(ResetFailure, SaysSoPlainlyAndWaitsForAKey) {
    const std::optional<std::string> kept = GetParam().prepare(*session);
    openQuestion(holdsNote(kept));
    session->type("y");
    // The answer shown on the question's row (the program has taken it; the row under it may be
    // the note from before), then the program at its key wait, the message drawn whole.
    const std::string answered = questionScreen("Y")[3];
    ASSERT_TRUE(session->waitFor([&](const Rows& rows) {
        return rows.size() > 4 && rows[3] == answered && !rows[4].empty();
    })) << "a message below the question";
    expectKeyWait();
    const Rows screen = session->screen();
    const Rows head(screen.begin(), screen.begin() + 4);
    EXPECT_EQ(head, questionScreen("Y"));
    for (const auto& row : screen) {
        EXPECT_EQ(row.find("New data file created."), std::string::npos) << row;
    }
    GetParam().check(session->path(kDataFileName), kept);

    session->type("k");
    expectBackAtMenu();
}

INSTANTIATE_TEST_SUITE_P(Registers, ResetFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.label); });

// Standard input from a file that ends inside the reset: the program ends at once with 0.
struct InputCase {
    const char* label;
    const char* bytes;
    bool makesRegister;
};

void PrintTo(const InputCase& input, std::ostream* out) { *out << input.label; }

const InputCase kInputs[] = {
    {"AtTheQuestion", "0", false},
    {"AfterIgnoredKeys", "0x1\x1b[3~", false},
    {"AtTheKeyWaitAfterYes", "0y", true},
    {"AfterNo", "0n", false},
};

class ResetInputEnd : public ::testing::TestWithParam<InputCase> {};

TEST_P(ResetInputEnd, EndsTheProgramWithZero) {
    SessionOptions options;
    options.stdinPath = "keys";
    MultiplexerSession session(options);
    writeFileBytes(session.path("keys"), GetParam().bytes);
    session.start();
    EXPECT_EQ(session.waitForExit(kPromptExit), 0);
    if (GetParam().makesRegister) {
        expectBlankRegister(session.path(kDataFileName));
    } else {
        EXPECT_FALSE(fs::exists(session.path(kDataFileName)));
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ResetInputEnd, ::testing::ValuesIn(kInputs),
                         [](const auto& info) { return std::string(info.param.label); });

// From a pipe the question stands alone, as a script expects, whatever the register holds.
TEST(ResetFromAPipe, AddsNoNoteUnderTheQuestion) {
    SessionOptions options;
    options.stdinPath = "keys";
    MultiplexerSession session(options);
    writeFileBytes(session.path(kDataFileName), registerWithStudents());
    writeFileBytes(session.path("keys"), "0");
    session.start();
    EXPECT_EQ(session.waitForExit(kPromptExit), 0);
    EXPECT_TRUE(session.waitForScreen(questionScreen()));
    EXPECT_EQ(session.output().find("It holds"), std::string::npos);
}

}  // namespace
