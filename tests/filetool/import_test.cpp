// import: every bad input is reported as FILE:LINE and leaves the register as it was; good input
// is stored whole, merged into the register or replacing it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

// Each test writes a register and an input into the fixture's directory, runs import through
// tool(), and compares exit status, messages and the register's bytes with what it expects. Status
// 0 means the rows were stored, 1 that the input's contents were rejected, 2 that a file could not
// be read or the register could not be written. Most tests read the register before the run,
// because a refused import has to leave it identical to the byte. Two tables drive the
// parameterised tests, one of malformed inputs and one of registers with odd lengths; the
// remaining tests each set up one situation in the file system or the input.
constexpr const char* kHeader = "id,name,major,city,average\n";
// Closes the error output of each rejected input, after the messages for its rows; the table below
// leaves it out and the test appends it.
constexpr const char* kNothingImported = "in.csv: nothing imported\n";

// One malformed input with the exact complaints it must cause. The input is rejected as a whole,
// so a case may also hold good rows, and none of them may reach the register.
struct BadInput {
    // Also becomes the test's name once its punctuation is replaced, so two cases must not differ
    // in punctuation alone.
    const char* what;
    std::string csv;
    std::string messages;  // everything on standard error before "nothing imported"
};

const BadInput kBadInputs[] = {
    {"missing column", "id,name,major,average\n8343001,Ann,Math,1\n",
     "in.csv:1: no column \"city\"\n"},
    {"column twice", "id,name,major,city,Name,average\n",
     "in.csv:1: column \"Name\" appears twice\n"},
    {"short row", std::string(kHeader) + "8343001,Ann,Math\n",
     "in.csv:2: 3 fields, the header has 5\n"},
    {"long row", std::string(kHeader) + "8343001,Ann,Math,Oslo,1,2\n",
     "in.csv:2: 6 fields, the header has 5\n"},
    {"ID above the register", std::string(kHeader) + "8343800,Ann,Math,Oslo,1\n",
     "in.csv:2: ID 8343800 is outside the register (8343000 to 8343799)\n"},
    {"ID below the register", std::string(kHeader) + "8342999,Ann,Math,Oslo,1\n",
     "in.csv:2: ID 8342999 is outside the register (8343000 to 8343799)\n"},
    {"ID not a whole number", std::string(kHeader) + "8343001.0,Ann,Math,Oslo,1\n",
     "in.csv:2: ID \"8343001.0\" is not a whole number\n"},
    {"abc as average", std::string(kHeader) + "8343001,Ann,Math,Oslo,abc\n",
     "in.csv:2: average \"abc\" is not a decimal number\n"},
    {"inf as average", std::string(kHeader) + "8343001,Ann,Math,Oslo,inf\n",
     "in.csv:2: average \"inf\" is not a decimal number\n"},
    {"empty average", std::string(kHeader) + "8343001,Ann,Math,Oslo,\n",
     "in.csv:2: average \"\" is not a decimal number\n"},
    {"average beyond a float", std::string(kHeader) + "8343001,Ann,Math,Oslo,1e39\n",
     "in.csv:2: average 1e39 is out of range for the register\n"},
    {"empty file", "", "in.csv: empty, no header row\n"},
    {"only blank lines", "\r\n\n", "in.csv: empty, no header row\n"},
    {"binary file",
     std::string("\x7f"
                 "ELF\x02\x01\x01\0\0\0",
                 10),
     "in.csv: not a text file (it holds a zero byte)\n"},
    {"line end inside a quoted text",
     std::string(kHeader) + "8343001,\"Ann\r\nLee\",Math,Oslo,1\n8343002,Bob,Art,Rome,x\n",
     "in.csv:2: name holds a control character\n"
     "in.csv:4: average \"x\" is not a decimal number\n"},
    {"tab in a text", std::string(kHeader) + "8343001,Ann,Ma\tth,Oslo,1\n",
     "in.csv:2: major holds a control character\n"},
    // The last character of a text, and the last code of each range of control characters.
    {"control characters at the ends of texts",
     std::string(kHeader) + "8343001,Ann\x1f,Math,Oslo\xc2\x9f,1\n8343002,Bob,Art\x7f,Rome,2\n",
     "in.csv:2: name holds a control character\n"
     "in.csv:2: city holds a control character\n"
     "in.csv:3: major holds a control character\n"},
    {"text not valid UTF-8", std::string(kHeader) + "8343001,Ann,Math,Oslo\xff,1\n",
     "in.csv:2: not valid UTF-8 (if the file came from a spreadsheet on Windows, use "
     "--encoding windows-1252)\n"},
    {"duplicate ID",
     std::string(kHeader) + "8343001,Ann,Math,Oslo,1\n8343002,Bob,Art,Rome,2\n"
                            "8343001,Cid,Law,Bonn,3\n",
     "in.csv:4: ID 8343001 is on line 2 as well\n"},
    {"repeated ID whose first row has a bad average",
     std::string(kHeader) + "8343001,Ann,Math,Oslo,abc\n8343001,Cid,Law,Bonn,3\n"
                            "8343001,Dan,Art,Rome,\n",
     "in.csv:2: average \"abc\" is not a decimal number\n"
     "in.csv:3: ID 8343001 is on line 2 as well\n"
     "in.csv:4: average \"\" is not a decimal number\n"
     "in.csv:4: ID 8343001 is on line 2 as well\n"},
    {"quote not closed", std::string(kHeader) + "8343001,\"Ann,Math,Oslo,1\n8343002,B,C,D,2\n",
     "in.csv:2: quoted text not closed\n"},
    {"text after a closing quote", std::string(kHeader) + "8343001,\"Ann\"x,Math,Oslo,1\n",
     "in.csv:2: text after a closing quote\n"},
    {"every bad row of the file",
     std::string(kHeader) + "1,Ann,Math,Oslo,1\n"
                            "8343002,Bob,Art,Rome,2\n"
                            "8343003,Cid,Law,Bonn,1,5\n",
     "in.csv:2: ID 1 is outside the register (8343000 to 8343799)\n"
     "in.csv:4: 6 fields, the header has 5\n"},
};

// MissingFileIsAFailureToRead uses this fixture through TEST_F, where there is no parameter, so
// GetParam() must not be called there or in any set-up added here.
class ImportErrorsTest : public ToolTest, public ::testing::WithParamInterface<BadInput> {};

// The register starts with a student under 8343001, the ID most of the bad inputs use as well. A
// row stored in spite of the error would overwrite that slot, and --replace would clear it, so
// either slip shows in the byte comparison.
TEST_P(ImportErrorsTest, ReportsEveryBadRowAndWritesNothing) {
    writeRegister(registerOf({student(8343001, "Old", "Kept", "Here", 12.5F)}));
    const std::string before = registerBytes();
    writeFile(path("in.csv"), GetParam().csv);
    // A bare -- only ends the options, so the second pass is a plain merge with as many arguments
    // as the first. Both passes share one register, which works because the first must leave it
    // unchanged.
    for (const char* mode : {"--replace", "--"}) {
        const RunResult result = tool({"import", mode, "in.csv"});
        EXPECT_EQ(result.status, 1) << mode;
        // Compared whole and not searched for a part, so a missing, additional or reordered
        // message fails too.
        EXPECT_EQ(result.err, GetParam().messages + kNothingImported) << mode;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(registerBytes(), before) << mode;
    }
    // Nothing was left beside the register either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
}

// GoogleTest takes only letters, digits and underscores in a parameter's name and needs each name
// to be unique. "text not valid UTF-8" becomes "text_not_valid_UTF_8".
INSTANTIATE_TEST_SUITE_P(BadCsv, ImportErrorsTest, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
                             return name;
                         });

// An input that cannot be opened ends with status 2, unlike one that is read and found bad, which
// ends with 1; scripts can tell the two apart.
TEST_F(ImportErrorsTest, MissingFileIsAFailureToRead) {
    writeRegister(registerOf({}));
    const std::string before = registerBytes();
    const RunResult result = tool({"import", "nothere.csv"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: nothere.csv: No such file or directory\n");
    EXPECT_EQ(registerBytes(), before);
}

class ImportTest : public ToolTest {};

// A BOM, CRLF line ends, columns in another order and in capitals are all read.
TEST_F(ImportTest, MergesRowsIntoTheRegisterAndReplacesWithReplace) {
    // The one student the CSV does not mention: the merge has to keep this record and --replace
    // has to drop it.
    const StudentRecord kept = student(8343005, "Kept", "Math", "Oslo", 1.5F);
    writeRegister(registerOf({kept, student(8343001, "Old", "Art", "Rome", 2)}));
    writeFile(path("in.csv"),
              "\xEF\xBB\xBF"
              "City,AVERAGE,Name,ID,major\r\n"
              "Bonn,17.5,\"Lee, Ann\",8343001,Law\r\n"
              "\"Say \"\"hi\"\"\",-0.25,Bob,8343799,\r\n");
    // The same two rows as they should be stored: values follow the header's names and not their
    // position, a comma inside quotes belongs to the name, a doubled quote is one quote, and an
    // empty major and a negative average are accepted. 8343799 is the last ID the register holds.
    const std::vector<StudentRecord> rows = {student(8343001, "Lee, Ann", "Law", "Bonn", 17.5F),
                                             student(8343799, "Bob", "", "Say \"hi\"", -0.25F)};

    RunResult result = tool({"import", "in.csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "stud.dat: 1 added, 1 changed, 0 unchanged\n"
              "stud.dat: 1 student of the register is not in the file (8343005 Kept) and was kept; "
              "--replace drops it\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(registerBytes(), bytesOf(registerOf({kept, rows[0], rows[1]})));

    // Runs on the result of the merge above, so both rows already match their slots and count as
    // unchanged; only the student left out of the file makes a difference.
    result = tool({"import", "--replace", "in.csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "stud.dat: 0 added, 0 changed, 2 unchanged\n"
              "stud.dat: 1 student of the register was not in the file (8343005 Kept) and was "
              "dropped\n");
    EXPECT_EQ(registerBytes(), bytesOf(registerOf(rows)));
}

TEST_F(ImportTest, CreatesTheRegisterFromStandardInputAndCutsLongTexts) {
    // 19 bytes kept; "é" would be split at byte 19, so the cut falls before it.
    const std::string longName = "Abcdefghijklmnopqrstuvwxyz";
    const std::string splitCity = "Saint-Rémy-de-Proé";  // 19 bytes, é at bytes 18 and 19
    // new.dat does not exist yet, so the import has to create it, at full length, from the rows
    // alone. Cutting a text is a warning and not an error: the row is stored and the status stays
    // 0.
    const RunResult result = tool(
        {"--register", "new.dat", "import", "-"},
        {.input = std::string(kHeader) + "8343000," + longName + ",Math," + splitCity + "x,3\n"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err,
              "(standard input):2: name cut to 19 bytes\n"
              "(standard input):2: city cut to 18 bytes\n");
    const std::vector<StudentRecord> records = recordsOf(readFile(path("new.dat")));
    // Stops the test here if the file is too short, since the checks below index the first record.
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kSlotCount));
    EXPECT_EQ(fieldText(records[0].name), longName.substr(0, 19));
    // "Saint-Rémy-de-Pro" is 18 bytes, its é counting as two. The next é would need bytes 19 and
    // 20, but a field keeps 19, so the whole character goes and the message says 18 where the
    // name's says 19.
    EXPECT_EQ(fieldText(records[0].city), "Saint-Rémy-de-Pro");
    // 8343000 is the register's first ID, so its student is in slot 0.
    EXPECT_EQ(records[0].inUse, 1);
}

// The header alone with --replace empties the register.
TEST_F(ImportTest, HeaderAloneWithReplaceLeavesEverySlotFree) {
    // The student stored here makes the result meaningful: an import that did nothing would leave
    // the slot taken.
    writeRegister(registerOf({student(8343001, "Old", "Art", "Rome", 2)}));
    writeFile(path("in.csv"), kHeader);
    const RunResult result = tool({"import", "--replace", "in.csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(registerBytes(), bytesOf(registerOf({})));
}

// A symbolic link to the register stays a link; its target gets the new contents.
TEST_F(ImportTest, ReplacesTheTargetOfASymbolicLink) {
    std::filesystem::create_directory(path("data"));
    writeFile(path("data/real.dat"), bytesOf(registerOf({})));
    // A relative target is resolved from the link's own directory, so this points to the file made
    // above whatever the current directory is.
    std::filesystem::create_symlink("data/real.dat", path(kDataFileName));
    writeFile(path("in.csv"), std::string(kHeader) + "8343002,Ann,Math,Oslo,1\n");
    const RunResult result = tool({"import", "in.csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Renaming a new file onto the link's path would put a regular file in place of the link and
    // leave real.dat as it was. This check and the next catch that from both sides.
    EXPECT_TRUE(std::filesystem::is_symlink(path(kDataFileName)));
    EXPECT_EQ(readFile(path("data/real.dat")),
              bytesOf(registerOf({student(8343002, "Ann", "Math", "Oslo", 1)})));
}

// The unprivileged user may read the register and the CSV, but write neither the register nor
// its directory.
TEST_F(ImportTest, RegisterThatCannotBeWrittenStaysAsItWas) {
    // Root passes the permission checks these tests rely on, so the tool has to run as another
    // user, and only root can switch to one.
    if (geteuid() != 0 || !haveProgram("setpriv")) GTEST_SKIP() << "needs root and setpriv";
    writeRegister(registerOf({student(8343001, "Old", "Art", "Rome", 2)}));
    const std::string before = registerBytes();
    writeFile(path("in.csv"), std::string(kHeader) + "8343002,Ann,Math,Oslo,1\n");
    RunOptions nobody;
    nobody.unprivileged = true;
    for (const char* mode : {"--replace", "--"}) {
        const RunResult result = tool({"import", mode, "in.csv"}, nobody);
        EXPECT_EQ(result.status, 2) << mode;
        EXPECT_EQ(result.err, "studentdb-file: stud.dat: Permission denied\n") << mode;
        EXPECT_EQ(registerBytes(), before);
    }
    // A register made read-only in a writable directory is refused as well, not renamed over.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    // Renaming over a file needs write permission on its directory, not on the file. With the
    // directory now open to everybody, a rename would succeed, so the refusal has to come from
    // looking at the register's own mode.
    ASSERT_EQ(chmod(path(kDataFileName).c_str(), 0444), 0);
    const RunResult result = tool({"import", "in.csv"}, nobody);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: stud.dat: Permission denied\n");
    EXPECT_EQ(registerBytes(), before);
}

// A directory that nobody may write, holding a register that anybody may: the refused step is
// the new file beside the register, and the message names the directory.
TEST_F(ImportTest, DirectoryThatCannotBeWrittenIsNamed) {
    if (geteuid() != 0 || !haveProgram("setpriv")) GTEST_SKIP() << "needs root and setpriv";
    writeRegister(registerOf({student(8343001, "Old", "Art", "Rome", 2)}));
    // Leaves the directory as the only obstacle; with the register itself read-only the message
    // would be the one of the test above.
    ASSERT_EQ(chmod(path(kDataFileName).c_str(), 0666), 0);
    const std::string before = registerBytes();
    writeFile(path("in.csv"), std::string(kHeader) + "8343002,Ann,Math,Oslo,1\n");
    RunOptions nobody;
    nobody.unprivileged = true;
    // The message gives the directory as an absolute path with symbolic links resolved, so the
    // expected text is built from the canonical path.
    const std::string expected = "studentdb-file: cannot create the new register in " +
                                 std::filesystem::canonical(dir).string() + ": Permission denied\n";
    for (const char* mode : {"--replace", "--"}) {
        const RunResult result = tool({"import", mode, "in.csv"}, nobody);
        EXPECT_EQ(result.status, 2) << mode;
        EXPECT_EQ(result.err, expected) << mode;
        EXPECT_EQ(registerBytes(), before);
    }
    // The directory of a relative register path, named from the current directory.
    std::filesystem::create_directory(path("class"));
    writeFile(path("class/stud.dat"), before);
    ASSERT_EQ(chmod(path("class/stud.dat").c_str(), 0666), 0);
    const RunResult result = tool({"--register", "class/stud.dat", "import", "in.csv"}, nobody);
    EXPECT_EQ(result.err, "studentdb-file: cannot create the new register in " +
                              std::filesystem::canonical(path("class")).string() +
                              ": Permission denied\n");
}

// A register of another length than 800 slots is made 800 slots long, whole records kept, and
// the import says how many bytes that dropped or added.
struct DamagedLength {
    // Whole records in the file before the import; 800 is the proper count.
    std::size_t records;
    std::string trailing;  // bytes after the last whole record
    bool replace;
    // All of standard error; empty where the length was right and nothing has to be told.
    std::string warning;
};

class DamagedRegisterTest : public ToolTest, public ::testing::WithParamInterface<DamagedLength> {};

// A wrong length is repaired and not refused, so the status is 0 even with a warning.
TEST_P(DamagedRegisterTest, IsMadeWholeWithAWarning) {
    const StudentRecord old = student(8343001, "Old", "Art", "Rome", 2);
    std::vector<StudentRecord> records = registerOf({old});
    // Growing appends copies of the old student past the last slot, which must vanish; shrinking
    // to 3 still keeps slot 1, where 8343001 belongs, so a merge finds that student in either
    // case.
    records.resize(GetParam().records, old);
    writeFile(path(kDataFileName), bytesOf(records) + GetParam().trailing);
    const StudentRecord added = student(8343002, "Ann", "Math", "Oslo", 1);
    writeFile(path("in.csv"), std::string(kHeader) + "8343002,Ann,Math,Oslo,1\n");
    const RunResult result =
        GetParam().replace ? tool({"import", "--replace", "in.csv"}) : tool({"import", "in.csv"});
    EXPECT_EQ(result.status, 0);
    // The students of the register left as they were are told after this line.
    EXPECT_EQ(result.out.rfind("stud.dat: 1 added, 0 changed, 0 unchanged\n", 0), 0U) << result.out;
    EXPECT_EQ(result.err, GetParam().warning);
    const std::vector<StudentRecord> kept = GetParam().replace
                                                ? std::vector<StudentRecord>{added}
                                                : std::vector<StudentRecord>{old, added};
    EXPECT_TRUE(registerBytes() == bytesOf(registerOf(kept)));
}

// A record is 72 bytes, and 800 of them make 57600. 803 records are 3 * 72 = 216 bytes too many; 3
// records and one stray byte are 217 bytes, so 57600 - 217 = 57383 are added. The stray byte is no
// whole record and is not kept. The last case has the right length and must give no warning.
const DamagedLength kDamagedLengths[] = {
    {800, "abc", false, "stud.dat: the register's length was made 57600 bytes (3 bytes dropped)\n"},
    {803, "", false, "stud.dat: the register's length was made 57600 bytes (216 bytes dropped)\n"},
    {3, "x", false, "stud.dat: the register's length was made 57600 bytes (57383 bytes added)\n"},
    {0, "", true, "stud.dat: the register's length was made 57600 bytes (57600 bytes added)\n"},
    {800, "", false, ""},
};

INSTANTIATE_TEST_SUITE_P(Lengths, DamagedRegisterTest, ::testing::ValuesIn(kDamagedLengths));

// A full disk, made by a file-size limit below the register's size: the new file cannot be
// written, the old register stays and the half-written file is removed.
TEST_F(ImportTest, FullDiskLeavesTheOldRegister) {
    writeRegister(registerOf({student(8343001, "Old", "Art", "Rome", 2)}));
    const std::string before = registerBytes();
    writeFile(path("in.csv"), std::string(kHeader) + "8343002,Ann,Math,Oslo,1\n");
    RunOptions smallDisk;
    // Far below the 57600 bytes of a register but above the size of the CSV, so it is writing the
    // new register that fails.
    smallDisk.fileSizeLimit = 4096;
    const RunResult result = tool({"import", "--replace", "in.csv"}, smallDisk);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: stud.dat: File too large\n");
    EXPECT_EQ(registerBytes(), before);
    // The register and in.csv; a half-written file left behind would be a third entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
}

TEST_F(ImportTest, RegisterThatIsNotARegularFileIsRefused) {
    // Opening a FIFO normally waits until its other end is opened, and nothing here does that. The
    // refusal therefore has to come without such a wait, or the test would hang.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    writeFile(path("in.csv"), kHeader);
    const RunResult result = tool({"--register", "fifo", "import", "in.csv"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: fifo: Not a regular file\n");
}

// The characters just outside the control ranges are texts like any other.
TEST_F(ImportTest, CharactersBesideTheControlRangesAreKept) {
    // A no-break space is no blank: it stays at the start of the major.
    writeFile(path("in.csv"), std::string(kHeader) + "8343001,Ann~,\xc2\xa0Law,Os lo,1\n");
    // The tilde comes just before 0x7F, the no-break space U+00A0 just after U+009F, and the blank
    // inside the city just after 0x1F. A range check off by one at one of these ends would reject
    // the row.
    const RunResult result = tool({"import", "in.csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(registerBytes(),
              bytesOf(registerOf({student(8343001, "Ann~", "\xc2\xa0Law", "Os lo", 1)})));
}

// An input longer than one read of the file, by one byte: the last byte is read as well.
TEST_F(ImportTest, InputReadInChunksLosesNoByte) {
    // The average is the very end of the input, with no line end after it. If the last byte were
    // lost, 12 would become 1, still a valid number, so only the comparison of the stored bytes
    // would show it.
    const std::string row = "8343001,Ann,Math,Oslo,12";
    std::string csv = kHeader;
    // Pads with blank lines, which the import skips, up to 65537 - 24 = 65513 bytes; the 24 bytes
    // of the row then bring the input to 65537, one more than 65536.
    csv.resize(std::size_t{65536} + 1 - row.size(), '\n');
    csv += row;
    writeFile(path("in.csv"), csv);
    for (const bool standardInput : {false, true}) {
        // Standard input and a named file are both tried, since each has to deliver the last byte.
        const RunResult result = standardInput ? tool({"import", "--replace", "-"}, {.input = csv})
                                               : tool({"import", "--replace", "in.csv"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(registerBytes(),
                  bytesOf(registerOf({student(8343001, "Ann", "Math", "Oslo", 12)})))
            << (standardInput ? "standard input" : "a file");
    }
}

}  // namespace
