// studentdb-file-xlsx: the workbook reader and writer of studentdb-file, in a program of their
// own so that studentdb-file stays static while these libraries are shared ones. It knows nothing
// of the register: it turns a workbook into rows and rows into a workbook, over its standard
// streams (workbook_protocol.h).
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "filetool/workbook_protocol.h"
#include "filetool/xlsx_read.h"
#include "filetool/xlsx_write.h"

namespace {

constexpr std::size_t kReadChunk = 65536;
constexpr const char* kUsage = "usage: studentdb-file-xlsx read|write (run by studentdb-file)";

bool readAll(std::string& bytes) {
    char chunk[kReadChunk];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        bytes.append(chunk, got);
    return std::ferror(stdin) == 0;
}

int fail(int status, std::string_view words) {
    (void)std::fprintf(stderr, "%.*s\n", static_cast<int>(words.size()), words.data());
    return status;
}

// The read mode's output for the workbook; false with `failure` when it cannot be read.
bool readMode(std::string_view input, std::string& output, std::string& failure) {
    const XlsxSheet sheet = readXlsxSheet(input);
    failure = sheet.failure;
    if (failure.empty()) output = sheetText(sheet.document);
    return failure.empty();
}

bool writeMode(std::string_view input, std::string& output, std::string& failure) {
    WorkbookTable table;
    if (!tableOfText(input, table)) {
        failure = "the rows to write are not in the expected form";
        return false;
    }
    return xlsxWorkbook(table.rows, table.columns, output, failure);
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes the workbook's temporary file fail in words, not kill the helper.
    (void)std::signal(SIGXFSZ, SIG_IGN);
    const std::string_view mode = argc == 2 ? argv[1] : "";
    if (mode != kReadMode && mode != kWriteMode) return fail(kHelperBroken, kUsage);
    std::string input;
    if (!readAll(input)) return fail(kHelperBroken, "cannot read standard input");
    std::string output;
    std::string failure;
    const bool made =
        mode == kReadMode ? readMode(input, output, failure) : writeMode(input, output, failure);
    if (!made) return fail(kHelperRefused, failure);
    if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() ||
        std::fflush(stdout) != 0)
        return fail(kHelperBroken, "cannot write standard output");
    return 0;
}
