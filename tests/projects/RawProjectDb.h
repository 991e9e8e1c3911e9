#pragma once
// A connection of the test's own to a project database, for what the program never does itself:
// checking integrity, or leaving a project as a killed process would.

#include "foundation/Sqlite3DB.h"

#include <QByteArray>
#include <QString>

#include <sqlcipher/sqlite3.h>

namespace fixture {

inline void openRawProjectDb(Sqlite3DB& db, const QString& file)
{
    db.openThrow(file, QByteArray::fromBase64(QByteArray(SONAVERT_PRODB_KEY)), SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(db.handle, 5000);
}

inline QString rawText(Sqlite3DB& db, const char* sql)
{
    Sqlite3Cursor cur = db.queryThrow(Sqlite3Sql(sql));
    return cur.moveNext() ? cur.getText(0) : QString();
}

} // namespace fixture
