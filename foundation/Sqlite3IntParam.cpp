/*
 * Binds the stored int; a refused bind throws with the connection's error.
 */
#include "foundation/Sqlite3IntParam.h"

#include <sqlcipher/sqlite3.h>

void Sqlite3IntParam::bind(sqlite3* db, sqlite3_stmt* stmt, int index)
{
    check(db, sqlite3_bind_int(stmt, index, m_val));
}
