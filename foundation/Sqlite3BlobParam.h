/*
 * One blob parameter. bind passes m_val's own bytes with SQLITE_STATIC, so this object must
 * outlive every step of its statement.
 */
#pragma once

#include "foundation/Sqlite3Param.h"

#include <QByteArray>

class Sqlite3BlobParam : public Sqlite3Param
{
public:
    explicit Sqlite3BlobParam(const QByteArray& bytes = QByteArray())
        : m_val(bytes)
    {}
    // The bytes are copied in.
    Sqlite3BlobParam(const void* data, int len)
        : m_val(static_cast<const char*>(data), len)
    {}
    const QByteArray& val() const { return m_val; }
    void bind(sqlite3* db, sqlite3_stmt* stmt, int index) override;

private:
    QByteArray m_val;
};
