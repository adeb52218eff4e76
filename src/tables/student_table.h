// The rows of a table (a CSV file, a spreadsheet's sheet) read into students, with every rule
// about its columns and rows. The first row is the header: it names the columns id, name, major,
// city and average (case ignored, in any order); other named columns are ignored with one
// warning, and a column with an empty header cell is ignored while no row has data in it. The
// blanks at the ends of every cell are dropped first, as a spreadsheet shows the cell (blanks
// inside a name stay); a row whose cells are all empty then is skipped. Each problem is reported as
// "NAME:LINE: what".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/student_record.h"
#include "tables/csv.h"
#include "tables/tool_support.h"

// Collects the messages of one input, each as "NAME:LINE: what".
struct InputReport {
    std::string name;
    std::size_t errors = 0;

    void message(std::size_t line, const std::string& what) const;
    void error(std::size_t line, const std::string& what);
};

// How the texts of a table were written: as they are (a workbook), or as our CSV writes them,
// a text that a spreadsheet would take for a formula after an apostrophe (csv.h), which is taken
// off.
enum class TextForm { kAsStored, kGuardedFromFormulas };

// Takes the rows one at a time, so that the input need not be held whole.
class StudentTable {
  public:
    explicit StudentTable(InputReport& report, TextForm form = TextForm::kAsStored)
        : report_(report), form_(form) {}

    // The next row; the first one is the header.
    void addRow(const CsvRecord& given);
    // A row that could not be read.
    void addError(const CsvError& error);
    // Every student of the rows, or nothing when any row (or the header) was bad.
    std::optional<std::vector<StudentRecord>> finish();

  private:
    // A row whose cells have no blanks at their ends.
    void addShownRow(const CsvRecord& row);
    std::size_t* columnNamed(const std::string& name);
    void readHeader(const CsvRecord& header);
    bool firstOfId(std::int32_t id, std::size_t line);
    void readStudent(const CsvRecord& row);

    InputReport& report_;
    TextForm form_;
    bool haveHeader_ = false;
    bool headerGood_ = false;
    std::size_t headerLine_ = 0;
    std::size_t width_ = 0;  // fields in the header
    std::size_t id_ = 0;
    std::size_t texts_[std::size(kTextFields)] = {};
    std::size_t average_ = 0;
    std::vector<std::size_t> unnamed_;  // positions of the empty header cells
    std::vector<bool> unnamedHasData_;  // for each of them, whether a row has data there
    std::vector<StudentRecord> students_;
    std::vector<std::size_t> lineOfSlot_ = std::vector<std::size_t>(kSlotCount, 0);
};

// The rows of a whole document, as StudentTable reads them; `name` is the input's name in the
// messages. Every problem of the document is reported, its own errors included.
std::optional<std::vector<StudentRecord>> studentsOf(const CsvDocument& document,
                                                     const std::string& name);

// An average as a decimal text, the whole text one number as the entry form reads it
// (text/decimal_number.h: "13,5" and ",5" are 13.5 and 0.5); `problem` says what is wrong otherwise
// ("average "abc" is not a decimal number").
std::optional<float> averageOf(const std::string& text, std::string& problem);

// Puts a text into a record's field as the entry form does: at most 19 bytes, cut before a
// character that would be split. `problem` says why a text is refused (not UTF-8, a control
// character); `note` says when it was cut ("name cut to 19 bytes").
bool takeFieldText(const std::string& text, std::size_t field, StudentRecord& record,
                   std::string& problem, std::string& note);

// A whole number inside the register; `problem` says what is wrong otherwise.
std::optional<std::int32_t> studentIdOf(const std::string& text, std::string& problem);
