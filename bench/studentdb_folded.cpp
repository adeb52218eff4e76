// The studentdb_folded variant: the program as built from src/, except that the listing by name
// inserts through insertByFoldedName (linked with --wrap for insertByName, see CMakeLists.txt).

#include "folded_name_insertion.h"

// The listings keep one table at a time and fill it from position 0, so one set of folded names
// serves every table in turn.
extern "C" bool __wrap__Z12insertByNameR11SortedTableRK13StudentRecord(
    SortedTable& table, const StudentRecord& record) {
    static FoldedNames folded;
    return insertByFoldedName(table, folded, record);
}
