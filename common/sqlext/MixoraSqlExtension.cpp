// The program's SQL functions and text collation as a SQLite loadable extension, so a
// library file opens in the sqlite3 shell and other SQLite tools:
//   sqlite3 mixora.db
//   sqlite> .load /usr/lib/mixora/mixorasql
// Without it every ordered read of a text column fails with "no such collation sequence",
// and a write through an index on Lower() would use SQLite's ASCII-only lower().
#include "SqlFunctions.h"

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

extern "C" {
// SQLite derives this name from the file name "mixorasql".
__attribute__((visibility("default"))) int sqlite3_mixorasql_init(sqlite3* db, char** errorMessage,
                                                                  const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    const int rc = RegisterSqlFunctions(db);
    if (rc != SQLITE_OK && errorMessage)
        *errorMessage = sqlite3_mprintf("mixorasql: registering the functions failed (%d)", rc);
    return rc;
}
}
