// The command line, check, remove and the export's own output: formats, orders, damaged values.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

constexpr const char* kTryHelp = "Try 'studentdb-file --help'.\n";

struct UsageCase {
    std::vector<std::string> args;
    int status;
    std::string out;  // the start of standard output
    std::string err;  // all of standard error
};

const UsageCase kUsageCases[] = {
    {{"--help"}, 0, "Usage: studentdb-file COMMAND [OPTIONS]\n", ""},
    {{"--version"}, 0, "studentdb-file 1.0\n", ""},
    {{"export", "--help"}, 0, "Usage: studentdb-file export [--format", ""},
    {{"import", "--help"}, 0, "Usage: studentdb-file import [--replace] [--separator SEP]", ""},
    {{"edit", "--help"}, 0, "Usage: studentdb-file edit ID [--name TEXT]", ""},
    {{"check", "--help"}, 0, "Usage: studentdb-file check\n", ""},
    {{"remove", "--help"}, 0, "Usage: studentdb-file remove ID...\n", ""},
    {{},
     2,
     "",
     std::string("studentdb-file: no command (export, import, report, find, check, edit, remove, "
                 "history, undo or restore)\n") +
         kTryHelp},
    {{"list"}, 2, "", std::string("studentdb-file: unknown command 'list'\n") + kTryHelp},
    {{"export", "--format", "xml"},
     2,
     "",
     std::string("studentdb-file: export: unknown format 'xml' (csv, json, xlsx or ods)\n") +
         kTryHelp},
    {{"export", "--order=slot"},
     2,
     "",
     std::string("studentdb-file: export: unknown order 'slot' (id, name or average)\n") +
         kTryHelp},
    {{"export", "a", "b"},
     2,
     "",
     std::string("studentdb-file: export: at most one FILE\n") + kTryHelp},
    {{"export", "--replace"},
     2,
     "",
     std::string("studentdb-file: export does not take --replace\n") + kTryHelp},
    {{"import"},
     2,
     "",
     std::string("studentdb-file: import: one FILE, or - for standard input\n") + kTryHelp},
    {{"check", "extra"},
     2,
     "",
     std::string("studentdb-file: check: takes no operands\n") + kTryHelp},
    {{"remove"}, 2, "", std::string("studentdb-file: remove: at least one ID\n") + kTryHelp},
    {{"remove", "12x"},
     2,
     "",
     std::string("studentdb-file: remove: '12x' is not a student ID\n") + kTryHelp},
    {{"check", "--register"},
     2,
     "",
     std::string("studentdb-file: option '--register' needs a value\n") + kTryHelp},
    {{"check", "--verbose"},
     2,
     "",
     std::string("studentdb-file: unknown option '--verbose'\n") + kTryHelp},
    // A single dash and a letter is an option as well, never a file name; "-" alone is an
    // operand.
    {{"export", "-x"}, 2, "", std::string("studentdb-file: unknown option '-x'\n") + kTryHelp},
    {{"export", "-o", "x"}, 2, "", std::string("studentdb-file: unknown option '-o'\n") + kTryHelp},
    {{"import", "-r", "in.csv"},
     2,
     "",
     std::string("studentdb-file: unknown option '-r'\n") + kTryHelp},
    {{"remove", "-8343001"},
     2,
     "",
     std::string("studentdb-file: unknown option '-8343001'\n") + kTryHelp},
    {{"check", "-"}, 2, "", std::string("studentdb-file: check: takes no operands\n") + kTryHelp},
    {{"export", "-", "-"},
     2,
     "",
     std::string("studentdb-file: export: at most one FILE\n") + kTryHelp},
    // The report's options, and --title refused by the other commands.
    {{"report", "--help"}, 0, "Usage: studentdb-file report [--order id|name|average]", ""},
    {{"--help"}, 0, "Usage: studentdb-file COMMAND [OPTIONS]\n", ""},
    {{"report", "--format", "pdf"},
     2,
     "",
     std::string("studentdb-file: report: unknown format 'pdf' (html or text)\n") + kTryHelp},
    {{"report", "--format=csv"},
     2,
     "",
     std::string("studentdb-file: report: unknown format 'csv' (html or text)\n") + kTryHelp},
    {{"report", "--order", "slot"},
     2,
     "",
     std::string("studentdb-file: report: unknown order 'slot' (id, name or average)\n") +
         kTryHelp},
    {{"report", "a.html", "b.html"},
     2,
     "",
     std::string("studentdb-file: report: at most one FILE\n") + kTryHelp},
    {{"report", "--replace"},
     2,
     "",
     std::string("studentdb-file: report does not take --replace\n") + kTryHelp},
    {{"report", "--title"},
     2,
     "",
     std::string("studentdb-file: option '--title' needs a value\n") + kTryHelp},
    {{"export", "--title", "x"},
     2,
     "",
     std::string("studentdb-file: export does not take --title\n") + kTryHelp},
    {{"check", "--title", "x"},
     2,
     "",
     std::string("studentdb-file: check does not take --title\n") + kTryHelp},
    {{"import", "--title=x", "in.csv"},
     2,
     "",
     std::string("studentdb-file: import does not take --title\n") + kTryHelp},
    // The refusal names the first option on the line that the command does not take, wherever it
    // stands, and comes after the help but before every other check of the command; what is wrong
    // with an option itself is said before any command looks at it.
    {{"import", "--raw", "--format", "csv", "in.csv"},
     2,
     "",
     std::string("studentdb-file: import does not take --raw\n") + kTryHelp},
    {{"import", "--format", "csv", "--raw", "in.csv"},
     2,
     "",
     std::string("studentdb-file: import does not take --format\n") + kTryHelp},
    {{"--forget", "check"},
     2,
     "",
     std::string("studentdb-file: check does not take --forget\n") + kTryHelp},
    {{"report", "a", "b", "--separator", ";"},
     2,
     "",
     std::string("studentdb-file: report does not take --separator\n") + kTryHelp},
    {{"check", "extra", "--order=slot"},
     2,
     "",
     std::string("studentdb-file: check does not take --order\n") + kTryHelp},
    {{"restore", "x", "--title", "T"},
     2,
     "",
     std::string("studentdb-file: restore does not take --title\n") + kTryHelp},
    {{"export", "--encoding", "x", "--help"}, 0, "Usage: studentdb-file export", ""},
    {{"--raw", "--help"}, 0, "Usage: studentdb-file COMMAND", ""},
    {{"export", "--encoding"},
     2,
     "",
     std::string("studentdb-file: option '--encoding' needs a value\n") + kTryHelp},
    {{"check", "--forget=yes"},
     2,
     "",
     std::string("studentdb-file: option '--forget' takes no value\n") + kTryHelp},
    {{"undo", "--verbose"},
     2,
     "",
     std::string("studentdb-file: unknown option '--verbose'\n") + kTryHelp},
    {{"undo", "-H"}, 2, "", std::string("studentdb-file: unknown option '-H'\n") + kTryHelp},
};

class UsageTest : public ToolTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, AnswersWithItsStatusAndMessages) {
    const RunResult result = tool(GetParam().args);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.out.substr(0, GetParam().out.size()), GetParam().out);
    if (GetParam().out.empty()) {
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(result.err, GetParam().err);
    // Nothing was written: no file named after an argument.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 0);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, UsageTest, ::testing::ValuesIn(kUsageCases));

class CheckTest : public ToolTest {};

TEST_F(CheckTest, CleanRegister) {
    writeRegister(registerOf({student(8343000, "Ann", "Math", "Oslo", 17.5F),
                              student(8343799, "Bob", "Art", "Rome", 0)}));
    const RunResult result = tool({"check"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "stud.dat: 800 slots, 2 students, no problems\n");
    EXPECT_EQ(result.err, "");
}

// One damaged register holding every kind of problem, each reported once; check changes nothing.
TEST_F(CheckTest, ReportsEachProblemOnALineOfItsOwn) {
    std::vector<StudentRecord> records = registerOf({student(8343001, "Ann", "Math", "Oslo", 1)});
    records[2] = student(8343010, "Moved", "Math", "Oslo", 1);
    records[3].inUse = 2;
    records[4] = student(8343004, "", "Math", "Oslo", 1);
    std::memset(records[4].name, 'x', kTextFieldSize);
    records[5] = student(8343005, "Bad \xC3(", "Math", "Oslo", 1);
    records[6] = student(8343006, "NaN", "Math", "Oslo", std::numeric_limits<float>::quiet_NaN());
    records[7] = student(8343007, "Inf", "Math", "Oslo", -std::numeric_limits<float>::infinity());
    records[8].inUse = -1;
    records[8].average =
        std::numeric_limits<float>::quiet_NaN();  // a free slot's bytes: no problem
    writeFile(path(kDataFileName), bytesOf(records) + "abc");
    const std::string before = registerBytes();
    const RunResult result = tool({"check"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "stud.dat: 57603 bytes, not 57600 (800 slots of 72 bytes); the last 3 bytes are not "
              "a whole record\n"
              "stud.dat: slot 2, ID 8343002: holds ID 8343010, not 8343002\n"
              "stud.dat: slot 3: inUse is 2, not 0 or 1\n"
              "stud.dat: slot 4, ID 8343004: name has no terminator\n"
              "stud.dat: slot 5, ID 8343005: name is not valid UTF-8\n"
              "stud.dat: slot 6, ID 8343006: average is NaN\n"
              "stud.dat: slot 7, ID 8343007: average is infinite\n"
              "stud.dat: slot 8: inUse is -1, not 0 or 1\n"
              "stud.dat: 800 slots, 6 students, 8 problems\n");
    EXPECT_EQ(registerBytes(), before);
}

TEST_F(CheckTest, ShortRegisterAndMissingRegister) {
    writeFile(path("short.dat"), bytesOf(std::vector<StudentRecord>(3)));
    RunResult result = tool({"--register", "short.dat", "check"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "short.dat: 216 bytes, not 57600 (800 slots of 72 bytes)\n"
              "short.dat: 3 slots, 0 students, 1 problem\n");
    result = tool({"check"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: stud.dat: No such file or directory\n");
}

class RemoveTest : public ToolTest {};

// Only the inUse of the removed students' slots changes; a missing one is reported, the others
// are still removed.
TEST_F(RemoveTest, FreesTheSlotsOfTheStudentsThatAreThere) {
    std::vector<StudentRecord> records = registerOf({student(8343001, "Ann", "Math", "Oslo", 1),
                                                     student(8343799, "Bob", "Art", "Rome", 2),
                                                     student(8343003, "Cid", "Law", "Bonn", 3)});
    writeRegister(records);
    const RunResult result =
        tool({"remove", "8343001", "8343002", "8343799", "8343800", "8343001"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "8343001 Ann removed\n8343799 Bob removed\n");
    EXPECT_EQ(result.err,
              "8343002: no such student\n8343800: no such student\n8343001: no such student\n");
    records[1].inUse = 0;
    records[799].inUse = 0;
    EXPECT_EQ(registerBytes(), bytesOf(records));
    EXPECT_EQ(tool({"remove", "8343003"}).status, 0);
}

TEST_F(RemoveTest, RegisterThatCannotBeOpenedForWriting) {
    RunResult result = tool({"remove", "8343001"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: stud.dat: No such file or directory\n");
    if (geteuid() != 0 || !haveProgram("setpriv")) GTEST_SKIP() << "needs root and setpriv";
    writeRegister(registerOf({student(8343001, "Ann", "Math", "Oslo", 1)}));
    const std::string before = registerBytes();
    RunOptions nobody;
    nobody.unprivileged = true;
    result = tool({"remove", "8343001"}, nobody);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: stud.dat: Permission denied\n");
    EXPECT_EQ(registerBytes(), before);
}

class ExportTest : public ToolTest {};

// The sorted orders are the listings': equal names (case ignored) and equal averages keep slot
// order, a negative average comes after 0.
TEST_F(ExportTest, OrdersAreTheListingsOrdersTiesIncluded) {
    writeRegister(
        registerOf({student(8343003, "ann", "A", "X", 0), student(8343005, "Bob", "B", "X", 20),
                    student(8343010, "ANN", "C", "X", 19.75F), student(8343011, "An", "D", "X", -2),
                    student(8343012, "bob", "E", "X", 20)}));
    const auto idsOf = [](const std::string& csv) {
        std::string ids;
        for (std::size_t line = csv.find('\n'); line + 1 < csv.size();
             line = csv.find('\n', line + 1))
            ids += csv.substr(line + 1, 7) + " ";
        return ids;
    };
    EXPECT_EQ(idsOf(tool({"export"}).out), "8343003 8343005 8343010 8343011 8343012 ");
    EXPECT_EQ(idsOf(tool({"export", "--order", "name"}).out),
              "8343011 8343003 8343010 8343005 8343012 ");
    EXPECT_EQ(idsOf(tool({"export", "--order", "average"}).out),
              "8343005 8343012 8343010 8343003 8343011 ");
}

// A damaged register: the text that is not UTF-8, the control character and the average that is
// no number are written so that every reader can take them (and import can take the CSV back),
// each with a warning naming the slot; the whole output is written and the status says 1.
TEST_F(ExportTest, DamagedValuesAreWrittenReadablyWithWarnings) {
    std::vector<StudentRecord> records =
        registerOf({student(8343000, "Ann \xFF", "Say \"hi\"", "a\\b", 17.5F),
                    student(8343001, "Bob", "Art", "Rome", std::numeric_limits<float>::infinity()),
                    student(8343002, "Cid", "Law\x7F", "Bonn\x01\x7F", 16.666666F)});
    records[0].average = -0.0F;
    records[2].average = 3.4028235e38F;
    writeRegister(records);
    RunResult result = tool({"export", "damaged.csv"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFile(path("damaged.csv")),
              "id,name,major,city,average\r\n"
              "8343000,Ann \xEF\xBF\xBD,\"Say \"\"hi\"\"\",a\\b,0\r\n"
              "8343001,Bob,Art,Rome,\r\n"
              "8343002,Cid,Law\xEF\xBF\xBD,Bonn\xEF\xBF\xBD\xEF\xBF\xBD,3.4028235e+38\r\n");
    EXPECT_EQ(result.err,
              "stud.dat: slot 0: name is not valid UTF-8; written with U+FFFD\n"
              "stud.dat: slot 1: average is infinite; written as empty\n"
              "stud.dat: slot 2: major holds a control character; written with U+FFFD\n"
              "stud.dat: slot 2: city holds a control character; written with U+FFFD\n");
    // The texts import takes back; the average that was no number it refuses, as it must.
    result = tool({"--register", "copy.dat", "import", "damaged.csv"});
    EXPECT_EQ(result.err,
              "damaged.csv:3: average \"\" is not a decimal number\n"
              "damaged.csv: nothing imported\n");
    result = tool({"export", "--format=json"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "[\n"
              "  {\"id\": 8343000, \"name\": \"Ann \xEF\xBF\xBD\", \"major\": \"Say \\\"hi\\\"\", "
              "\"city\": \"a\\\\b\", \"average\": 0},\n"
              "  {\"id\": 8343001, \"name\": \"Bob\", \"major\": \"Art\", \"city\": \"Rome\", "
              "\"average\": null},\n"
              "  {\"id\": 8343002, \"name\": \"Cid\", \"major\": \"Law\xEF\xBF\xBD\", \"city\": "
              "\"Bonn\xEF\xBF\xBD\xEF\xBF\xBD\", \"average\": 3.4028235e+38}\n"
              "]\n");
    EXPECT_EQ(result.err,
              "stud.dat: slot 0: name is not valid UTF-8; written with U+FFFD\n"
              "stud.dat: slot 1: average is infinite; written as null\n"
              "stud.dat: slot 2: major holds a control character; written with U+FFFD\n"
              "stud.dat: slot 2: city holds a control character; written with U+FFFD\n");
}

// A blank register gives the header alone, or an empty array; a trailing fragment is not a
// record; an output file that cannot be made is a failure.
TEST_F(ExportTest, BlankShortAndUnwritable) {
    writeFile(path(kDataFileName),
              bytesOf({student(8343000, "Ann", "M", "C", 1)}) + std::string(71, '\x01'));
    EXPECT_EQ(tool({"export"}).out, "id,name,major,city,average\r\n8343000,Ann,M,C,1\r\n");
    writeRegister(registerOf({}));
    EXPECT_EQ(tool({"export"}).out, "id,name,major,city,average\r\n");
    EXPECT_EQ(tool({"export", "--format", "json"}).out, "[]\n");
    const RunResult result = tool({"export", "no/such/dir.csv"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: no/such/dir.csv: No such file or directory\n");
    EXPECT_EQ(tool({"--register", "missing.dat", "export"}).status, 2);
}

// A file-size limit below the export's size is a write error, not the end of the program: the
// limit is set with SIGXFSZ at its default, which would kill a program that does not ignore it.
// The export that fails part-way leaves no partial file, and an earlier file whole.
TEST_F(ExportTest, FileSizeLimitIsAWriteError) {
    writeRegister(registerOf(studentsInEverySlot()));
    RunOptions smallDisk;
    smallDisk.fileSizeLimit = 4096;
    RunResult result = tool({"export", "out.csv"}, smallDisk);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: out.csv: File too large\n");
    EXPECT_FALSE(std::filesystem::exists(path("out.csv")));
    const std::string earlier = "id,name,major,city,average\r\n8343000,Old,Math,Oslo,1\r\n";
    writeFile(path("out.csv"), earlier);
    result = tool({"export", "out.csv"}, smallDisk);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(readFile(path("out.csv")), earlier);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
    result = tool({"export", "out.csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(path("out.csv")), tool({"export"}).out);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
}

// "-" is standard output; after "--" a name that starts with a dash is a file like any other.
TEST_F(ExportTest, DashIsStandardOutputAndDoubleDashEndsTheOptions) {
    writeRegister(registerOf({student(8343000, "Ann", "M", "C", 1)}));
    const std::string csv = "id,name,major,city,average\r\n8343000,Ann,M,C,1\r\n";
    RunResult result = tool({"export", "-"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, csv);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    result = tool({"export", "--", "-x"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(path("-x")), csv);
}

// Standard output that cannot be written (a full disk) is a failure of every command, reported
// with its reason; what the command did to the register stands.
struct FullOutputCase {
    std::vector<std::string> args;
    std::string err;
    std::vector<StudentRecord> after;  // the register's students afterwards
};

const StudentRecord kAnn = student(8343001, "Ann", "Math", "Oslo", 1);
const StudentRecord kBob = student(8343002, "Bob", "Art", "Rome", 2);
// Ann's slot once she is removed: every byte kept but inUse.
const StudentRecord kAnnRemoved = [] {
    StudentRecord record = kAnn;
    record.inUse = 0;
    return record;
}();
constexpr const char* kOutputFull = "studentdb-file: standard output: No space left on device";

const FullOutputCase kFullOutputCases[] = {
    {{"--help"}, std::string(kOutputFull) + "\n", {kAnn}},
    {{"remove", "--help"}, std::string(kOutputFull) + "\n", {kAnn}},
    {{"export"}, std::string(kOutputFull) + "\n", {kAnn}},
    {{"export", "--format", "json", "-"}, std::string(kOutputFull) + "\n", {kAnn}},
    {{"check"}, std::string(kOutputFull) + "\n", {kAnn}},
    {{"import", "in.csv"}, std::string(kOutputFull) + "\n", {kAnn, kBob}},
    {{"remove", "8343001"},
     std::string(kOutputFull) + " (the students were removed all the same)\n",
     {kAnnRemoved}},
};

class FullOutputTest : public ToolTest, public ::testing::WithParamInterface<FullOutputCase> {};

TEST_P(FullOutputTest, IsAFailureWithItsReason) {
    writeRegister(registerOf({kAnn}));
    writeFile(path("in.csv"), "id,name,major,city,average\n8343002,Bob,Art,Rome,2\n");
    RunOptions full;
    full.outputPath = "/dev/full";
    const RunResult result = tool(GetParam().args, full);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_TRUE(registerBytes() == bytesOf(registerOf(GetParam().after)));
}

INSTANTIATE_TEST_SUITE_P(DevFull, FullOutputTest, ::testing::ValuesIn(kFullOutputCases));

}  // namespace

// A device is written as it is, never replaced: a user who may not create files in /dev still
// exports to /dev/null, and to /dev/full with the device's own error.
TEST_F(ExportTest, DeviceIsWrittenInPlace) {
    if (geteuid() == 0 && !haveProgram("setpriv")) GTEST_SKIP() << "needs setpriv as root";
    writeRegister(registerOf({kAnn}));
    RunOptions user;
    user.unprivileged = geteuid() == 0;
    RunResult result = tool({"export", "/dev/null"}, user);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    result = tool({"export", "--format", "json", "/dev/full"}, user);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: /dev/full: No space left on device\n");
    // A FIFO the user may not write: the reason is the open's.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0444), 0);
    result = tool({"export", "fifo"}, user);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: fifo: Permission denied\n");
}

// What has no offsets is written in order, whole: /dev/stdout when standard output is a pipe
// (a link the kernel follows to a pipe that has no name), and a FIFO that another program reads.
TEST_F(ExportTest, PipeAndFifoGetTheWholeExport) {
    writeRegister(registerOf({kAnn}));
    const RunResult plain = tool({"export"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const RunResult piped = runProgram(
        {"sh", "-c", std::string("'") + STUDENTDB_FILE_PROGRAM + "' export /dev/stdout | cat"},
        dir);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, plain.out);

    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::future<std::string> reader =
        std::async(std::launch::async, [&] { return readFile(fifo); });
    const RunResult written = tool({"export", "fifo"});
    // A reader still waiting for a writer (the export failed before it opened the FIFO) is let go.
    while (reader.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) close(fd);
    }
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(reader.get(), plain.out);
}
