#pragma once

#include "foundation/Sqlite3Sql.h"

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement. It keeps the Sqlite3Sql it was made from, because text and blob
// parameters are bound without a copy and must live as long as the statement.
class Sqlite3Stmt
{
public:
    Sqlite3Stmt();
    ~Sqlite3Stmt();
    Sqlite3Stmt(const Sqlite3Stmt&) = delete;
    Sqlite3Stmt& operator=(const Sqlite3Stmt&) = delete;

    // Prepares the first statement of the text and binds the parameters; throws Sqlite3Exception.
    void initialize(sqlite3* db, Sqlite3Sql* sql);
    sqlite3_stmt* handle() const { return m_stmt.get(); }
    sqlite3* db() const { return m_db; }
    int colCount() const { return m_colCount; }
    // Set once a step reported the end: stepping again would silently start over.
    bool atEnd() const { return m_atEnd; }
    void setAtEnd(bool atEnd) { m_atEnd = atEnd; }

private:
    struct Finalizer
    {
        void operator()(sqlite3_stmt* stmt) const;
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> m_stmt;
    sqlite3* m_db = nullptr;
    int m_colCount = 0;
    bool m_atEnd = false;
    Sqlite3Sql m_sql;
};
