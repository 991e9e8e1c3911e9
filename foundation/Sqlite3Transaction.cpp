/*
 * Wraps BEGIN IMMEDIATE, COMMIT and ROLLBACK on one Sqlite3DB around a scope.
 */
#include "foundation/Sqlite3Transaction.h"

#include "foundation/Sqlite3DB.h"

Sqlite3Transaction::Sqlite3Transaction(Sqlite3DB& db)
    : m_db(db)
{
    m_db.executeThrow(Sqlite3Sql("BEGIN IMMEDIATE"));
}

Sqlite3Transaction::~Sqlite3Transaction()
{
    if (m_done)
        return;
    QString ignored;
    m_db.exec(QStringLiteral("ROLLBACK"), ignored);
}

void Sqlite3Transaction::commit()
{
    m_db.executeThrow(Sqlite3Sql("COMMIT"));
    // Set only after COMMIT succeeds, so a failed commit still rolls back in the destructor.
    m_done = true;
}
