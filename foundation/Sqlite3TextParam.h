#pragma once

#include "foundation/Sqlite3Param.h"

#include <QByteArray>
#include <QString>

// UTF-8 text, bound whole by its byte length (zero characters included).
class Sqlite3TextParam : public Sqlite3Param
{
public:
    Sqlite3TextParam() = default;
    explicit Sqlite3TextParam(const QString& text)
        : m_val(text.toUtf8())
    {}
    // Takes bytes that are already UTF-8.
    void setVal(const QByteArray& bytes) { m_val = bytes; }
    const QByteArray& val() const { return m_val; }
    void bind(sqlite3* db, sqlite3_stmt* stmt, int index) override;

private:
    QByteArray m_val;
};
