#include "foundation/Sqlite3TextParam.h"

#include <sqlcipher/sqlite3.h>

void Sqlite3TextParam::bind(sqlite3* db, sqlite3_stmt* stmt, int index)
{
    // Bound by length, so a zero character inside the text is kept with what follows it.
    // constData() is never null, so an empty text binds as empty text rather than NULL.
    check(db, sqlite3_bind_text(stmt, index, m_val.constData(), m_val.size(), SQLITE_STATIC));
}
