/*
 * The shared helper that turns any bind result other than SQLITE_OK into Sqlite3Exception.
 */
#include "foundation/Sqlite3Param.h"

#include "foundation/Sqlite3Exception.h"

#include <sqlcipher/sqlite3.h>

Sqlite3Param::~Sqlite3Param() = default;

void Sqlite3Param::check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK)
        throw Sqlite3Exception(db);
}
