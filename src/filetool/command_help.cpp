#include "filetool/command_help.h"

const std::string_view kUsage =
    "Usage: studentdb-file COMMAND [OPTIONS]\n"
    "Exports, imports, checks and edits the register of studentdb (stud.dat), and undoes\n"
    "its changes.\n"
    "\n"
    "Commands:\n"
    "  export [--format csv|json|xlsx|ods] [--order id|name|average]\n"
    "         [--separator ';'|tab] [--decimal-comma] [--raw] [FILE]\n"
    "                     write every student to FILE or standard output (-)\n"
    "  import [--replace] [--separator ','|';'|tab] [--encoding NAME] FILE|-\n"
    "                     store the students of a CSV, xlsx or ods file (- for standard\n"
    "                     input)\n"
    "  report [--order id|name|average] [--format html|text] [--title TEXT] [FILE]\n"
    "                     a class report with its figures, to print or to read\n"
    "  find TEXT [--field name|major|city]\n"
    "                     the students whose name, major or city holds TEXT\n"
    "  check              report what is unusual in the register\n"
    "  edit ID [--name TEXT] [--major TEXT] [--city TEXT] [--average X]\n"
    "                     change these fields of one student\n"
    "  remove ID...       remove the students of these IDs\n"
    "  history [--forget] the versions kept before the last changes, newest first\n"
    "  undo               put back the register as it was before its last change\n"
    "  restore N          put back version N of the history\n"
    "\n"
    "Options:\n"
    "  --register PATH    the register (default: stud.dat in the current directory)\n"
    "  --help             this help; after a command, that command's help\n"
    "  --version          the program's version\n"
    "\n"
    "Exit status: 0 success, 1 a problem in the data (for find: no student found),\n"
    "2 bad usage or a file that cannot be read or written.\n";

const std::string_view kExportHelp =
    "Usage: studentdb-file export [--format csv|json|xlsx|ods] [--order id|name|average]\n"
    "                             [--separator ';'|tab] [--decimal-comma] [--raw]\n"
    "                             [FILE]\n"
    "Writes every student of the register to FILE, or to standard output (no FILE, or -).\n"
    "\n"
    "  --format csv     CSV with the header id,name,major,city,average (the default)\n"
    "  --format json    one JSON array of objects with those keys\n"
    "  --format xlsx    a workbook of one sheet with those columns, the header frozen\n"
    "                   (to a FILE or a pipe: never to a terminal)\n"
    "  --format ods     an OpenDocument spreadsheet of one sheet with those columns\n"
    "  --order id       by ID, as the listing by ID (the default)\n"
    "  --order name     by name, letter case ignored, as the listing by name\n"
    "  --order average  from the highest average down, as the listing by average\n"
    "  --separator SEP  the CSV's fields separated by ',' (the default), ';' or tab\n"
    "  --decimal-comma  the CSV's averages with a decimal comma (13,5)\n"
    "  --raw            the CSV's texts as stored: no apostrophe before a text that a\n"
    "                   spreadsheet would take for a formula (=1+1, +A, -x, @x)\n"
    "  --register PATH  the register (default: stud.dat)\n";

const std::string_view kImportHelp =
    "Usage: studentdb-file import [--replace] [--separator SEP] [--encoding NAME] FILE|-\n"
    "Stores the students of a CSV file (- for standard input) in the register.\n"
    "An xlsx workbook or an OpenDocument spreadsheet (.ods) is read too (its first\n"
    "sheet), told by its content.\n"
    "The header names the columns id, name, major, city and average, in any order;\n"
    "other columns are ignored; blanks at the ends of every field are dropped. Every row\n"
    "is checked first; when any is wrong, nothing is stored. Says how many students were\n"
    "added, changed and unchanged, and names those of the register the file does not hold.\n"
    "\n"
    "  --replace        the register afterwards holds exactly the file's students\n"
    "                   (without it, only the students of the file's IDs change)\n"
    "  --separator SEP  ',', ';' or tab (default: the one the header line uses)\n"
    "  --encoding NAME  utf-8 (the default), windows-1252 or iso-8859-1\n"
    "  --register PATH  the register (default: stud.dat)\n";

const std::string_view kReportHelp =
    "Usage: studentdb-file report [--order id|name|average] [--format html|text] [--title TEXT]\n"
    "                             [FILE]\n"
    "Writes a class report to FILE, or to standard output (no FILE, or -): the title, the date\n"
    "and the number of students; the figures of the averages (count, mean, median, lowest,\n"
    "highest, the standard deviation of the class) with a histogram; the count and mean average\n"
    "of each major and city; and the class list.\n"
    "Exit status 1 when slots of the register are damaged (the report is still written).\n"
    "\n"
    "  --order name     the class list by name, in the order of the user's locale\n"
    "                   (LC_ALL, LC_COLLATE or LANG; C keeps the listing's; the default)\n"
    "  --order id       by ID; --order average from the highest average down\n"
    "  --format html    one HTML page to view or print, histogram included (the default)\n"
    "  --format text    plain text of at most 80 columns, for a terminal or a mail\n"
    "  --title TEXT     the report's title (default: Class report, and the register's\n"
    "                   folder name)\n"
    "  --register PATH  the register (default: stud.dat)\n";

const std::string_view kCheckHelp =
    "Usage: studentdb-file check\n"
    "Reports what is unusual in the register, one line each (damage, an empty name, blanks\n"
    "at a name's ends, a negative average); changes nothing.\n"
    "Exit status 0 when there is nothing to report, 1 otherwise.\n"
    "\n"
    "  --register PATH  the register (default: stud.dat)\n";

const std::string_view kEditHelp =
    "Usage: studentdb-file edit ID [--name TEXT] [--major TEXT] [--city TEXT] [--average X]\n"
    "Changes only the given fields of the student of this ID; says what changed.\n"
    "A text keeps at most 19 bytes, as in the entry form; a name is never empty. Exit\n"
    "status 1 when there is no such student.\n"
    "\n"
    "  --register PATH  the register (default: stud.dat)\n";

const std::string_view kRemoveHelp =
    "Usage: studentdb-file remove ID...\n"
    "Removes the students of these IDs from the register.\n"
    "Exit status 1 when any of them was not there (the others are still removed).\n"
    "\n"
    "  --register PATH  the register (default: stud.dat)\n";

const std::string_view kHistoryHelp =
    "Usage: studentdb-file history [--forget]\n"
    "Lists the versions of the register, newest first: a copy of the register is kept\n"
    "before every change (the menu's reset and entry form, import, edit, remove, undo,\n"
    "restore), the last 20 of them. Each line gives the number that restore takes, when\n"
    "the version was kept, the change that replaced it, and the students it holds.\n"
    "A version cut short (by a crash) is not listed.\n"
    "\n"
    "  --forget         remove every version, and their folder (REGISTER.versions)\n"
    "  --register PATH  the register (default: stud.dat)\n";

const std::string_view kUndoHelp =
    "Usage: studentdb-file undo\n"
    "Puts back the register as it was before its last change (version 1 of the history)\n"
    "and says what was put back. The register is replaced whole, as a reset replaces it;\n"
    "the register as it was is kept as a version first, so that an undo can be undone.\n"
    "When no copy of it can be kept, nothing is changed. Exit status 1 when there is no\n"
    "version.\n"
    "\n"
    "  --register PATH  the register (default: stud.dat)\n";

const std::string_view kRestoreHelp =
    "Usage: studentdb-file restore N\n"
    "Puts back version N of the history (1 is the newest) as undo puts back the newest;\n"
    "the register as it was is kept as a version first. Exit status 1 when there is no\n"
    "version N.\n"
    "\n"
    "  --register PATH  the register (default: stud.dat)\n";
