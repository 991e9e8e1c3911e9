#pragma once

#include <QByteArray>
#include <exception>

struct sqlite3;

// A failure of the SQLite library: the connection's message and code at the moment of the failure.
class Sqlite3Exception : public std::exception
{
public:
    // Takes the current error message and code of the connection (a null handle reads as out of memory).
    explicit Sqlite3Exception(sqlite3* db);
    Sqlite3Exception(int code, const QByteArray& msg);
    ~Sqlite3Exception() override;

    const char* what() const noexcept override;
    int errCode() const noexcept { return m_code; }

private:
    QByteArray m_msg;
    int m_code = 0;
};
