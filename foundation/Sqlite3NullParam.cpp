/*
 * Binds SQL NULL at the index; a refused bind throws with the connection's error.
 */
#include "foundation/Sqlite3NullParam.h"

#include <sqlcipher/sqlite3.h>

void Sqlite3NullParam::bind(sqlite3* db, sqlite3_stmt* stmt, int index)
{
    check(db, sqlite3_bind_null(stmt, index));
}
