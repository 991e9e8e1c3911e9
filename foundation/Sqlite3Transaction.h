#pragma once

class Sqlite3DB;

// A write transaction as a scope: begun at construction, rolled back at the end of the scope
// unless committed. Begin and commit throw Sqlite3Exception; the roll-back never throws.
class Sqlite3Transaction
{
public:
    // BEGIN IMMEDIATE: the write lock is taken now, so a busy writer is waited for here.
    explicit Sqlite3Transaction(Sqlite3DB& db);
    ~Sqlite3Transaction();
    Sqlite3Transaction(const Sqlite3Transaction&) = delete;
    Sqlite3Transaction& operator=(const Sqlite3Transaction&) = delete;

    void commit();

private:
    Sqlite3DB& m_db;
    bool m_done = false;
};
