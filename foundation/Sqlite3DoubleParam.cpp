/*
 * Binds the stored double; a refused bind throws with the connection's error.
 */
#include "foundation/Sqlite3DoubleParam.h"

#include <sqlcipher/sqlite3.h>

void Sqlite3DoubleParam::bind(sqlite3* db, sqlite3_stmt* stmt, int index)
{
    check(db, sqlite3_bind_double(stmt, index, m_val));
}
