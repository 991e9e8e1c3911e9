/*
 * Binds the stored 64-bit integer; a refused bind throws with the connection's error.
 */
#include "foundation/Sqlite3Int64Param.h"

#include <sqlcipher/sqlite3.h>

void Sqlite3Int64Param::bind(sqlite3* db, sqlite3_stmt* stmt, int index)
{
    check(db, sqlite3_bind_int64(stmt, index, m_val));
}
