#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

class Sqlite3ParamList;
struct sqlite3;
struct sqlite3_stmt;

// SQL text (UTF-8) with positional "?" parameters. Copies share the text and the parameters:
// whatever is appended or added through one copy is seen by all of them.
class Sqlite3Sql
{
public:
    Sqlite3Sql();
    Sqlite3Sql(const char* sql);
    Sqlite3Sql(const QString& sql);

    void appendSql(const QString& text);
    const QByteArray& sql() const { return *m_sql; }

    // The k-th parameter added binds to the k-th placeholder.
    void addIntParam(int val);
    void addInt64Param(qint64 val);
    void addDoubleParam(double val);
    void addNullParam();
    void addTextParam(const QString& text);
    void addTextBytesParam(const QByteArray& utf8);
    void addBlobParam(const QByteArray& bytes);
    int paramCount() const;

    void bind(sqlite3* db, sqlite3_stmt* stmt) const;

private:
    std::shared_ptr<QByteArray> m_sql;
    std::shared_ptr<Sqlite3ParamList> m_params;
};
