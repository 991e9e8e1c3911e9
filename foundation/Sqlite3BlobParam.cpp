#include "foundation/Sqlite3BlobParam.h"

#include <sqlcipher/sqlite3.h>

void Sqlite3BlobParam::bind(sqlite3* db, sqlite3_stmt* stmt, int index)
{
    // A zero-length blob bound through a pointer could come out as NULL; bind it explicitly.
    if (m_val.isEmpty())
        check(db, sqlite3_bind_zeroblob(stmt, index, 0));
    else
        check(db, sqlite3_bind_blob(stmt, index, m_val.constData(), m_val.size(), SQLITE_STATIC));
}
