// report to a FILE with every file call of the store failed in turn, in this process through the
// store's call table: it either writes the whole report, or says why, exits 2 and leaves the
// earlier FILE as it was (or, after a failed sync of its directory, the whole report), with the
// register untouched, no file left open and no temporary file left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "file_call_faults.h"
#include "in_process_run.h"
#include "report/report.h"
#include "tool_run.h"

namespace {

constexpr const char* kReportName = "class.txt";
constexpr const char* kEarlierReport = "the earlier report\n";

const std::vector<StudentRecord> kClass = {student(8343000, "Sara", "CS", "Rasht", 8.5F),
                                           student(8343005, "Mina", "EE", "Qom", 9.25F),
                                           student(8343010, "Dara", "Art", "Yazd", 12)};

class ReportFaults : public ::testing::Test {
  protected:
    void TearDown() override { fileCalls = kSystemFileCalls; }

    int reportOnce(const Injection& chosen, std::string& err) const {
        const int descriptors = openDescriptorCount();
        callCounts = {};
        injection = chosen;
        fileCalls = kInjectedCalls;
        testing::internal::CaptureStderr();
        const int status = reportRegister(
            {kDataFileName, ReportFormat::text, ExportOrder::name, "Class", kReportName});
        err = testing::internal::GetCapturedStderr();
        fileCalls = kSystemFileCalls;
        injection.active = false;
        EXPECT_EQ(dataFile, kNoDataFile);
        EXPECT_EQ(openDescriptorCount(), descriptors) << "a file was left open";
        return status;
    }

    PrivateDirectory directory;
};

TEST_F(ReportFaults, EveryCallFailedInTurn) {
    const std::string registerBytes = bytesOf(registerOf(kClass));
    std::string whole;  // the report as written without a failure
    failEveryCallInTurn([&](const Injection& chosen) {
        directory.clear();
        writeFile(kDataFileName, registerBytes);
        writeFile(kReportName, kEarlierReport);
        std::string err;
        const int status = reportOnce(chosen, err);
        EXPECT_EQ(directory.entries().size(), 2u) << "a temporary file was left";
        EXPECT_EQ(readFile(kDataFileName), registerBytes) << "the report changed the register";
        const std::string written = readFile(kReportName);
        if (!chosen.active) {
            ASSERT_EQ(status, kExitSuccess) << err;
            whole = written;
            ASSERT_NE(whole.find("Class list, by name"), std::string::npos) << whole;
            return;
        }
        if (status == kExitSuccess) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(written, whole);
            return;
        }
        EXPECT_EQ(status, kExitFailure) << err;
        const std::string reason = std::string(std::strerror(kCalls[chosen.call].error)) + "\n";
        EXPECT_TRUE(err == std::string("studentdb-file: ") + kDataFileName + ": " + reason ||
                    err == std::string("studentdb-file: ") + kReportName + ": " + reason)
            << err;
        EXPECT_TRUE(written == kEarlierReport || written == whole) << written;
    });
}

// The default title names the register's folder as the system resolves it; when that fails, the
// report is still written, titled "Class report" alone.
TEST_F(ReportFaults, TitleWithoutTheFolderWhenItCannotBeResolved) {
    writeFile(kDataFileName, bytesOf(registerOf(kClass)));
    for (const bool failed : {false, true}) {
        callCounts = {};
        injection = {};
        injection.active = failed;
        injection.call = kRealpath;
        injection.failAt = 1;
        fileCalls = kInjectedCalls;
        const int status = reportRegister(
            {kDataFileName, ReportFormat::text, ExportOrder::name, std::nullopt, kReportName});
        fileCalls = kSystemFileCalls;
        injection.active = false;
        EXPECT_EQ(status, kExitSuccess);
        const std::string title = readFile(kReportName).substr(0, readFile(kReportName).find('\n'));
        EXPECT_EQ(title,
                  failed ? "Class report"
                         : "Class report, " + std::filesystem::current_path().filename().string());
    }
}

}  // namespace
