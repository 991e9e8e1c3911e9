/*
 * Binds the parameters in list order, the first at index 1, since SQLite numbers parameters from
 * 1.
 */
#include "foundation/Sqlite3ParamList.h"

void Sqlite3ParamList::bind(sqlite3* db, sqlite3_stmt* stmt) const
{
    int index = 1;
    for (const auto& param : m_params)
        param->bind(db, stmt, index++);
}
