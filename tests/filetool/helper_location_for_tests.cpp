// The tests' place of the workbook helper, linked in place of the program's own: the commands run
// in the tests' process, whose executable is not beside the helper.
#include "workbook/workbook_helper.h"

std::string workbookHelperPath() { return STUDENTDB_WORKBOOK_HELPER; }
