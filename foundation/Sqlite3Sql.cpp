/*
 * Builds a statement as UTF-8 text plus an ordered list of typed parameter objects, one appended
 * by each add*Param call. The text and the list sit behind shared pointers. A Sqlite3Stmt that
 * copies this object therefore keeps alive the very bytes it bound. bind() hands the whole list to
 * the prepared statement in the order the parameters were added.
 */
#include "foundation/Sqlite3Sql.h"

#include "foundation/Sqlite3BlobParam.h"
#include "foundation/Sqlite3DoubleParam.h"
#include "foundation/Sqlite3Int64Param.h"
#include "foundation/Sqlite3IntParam.h"
#include "foundation/Sqlite3NullParam.h"
#include "foundation/Sqlite3ParamList.h"
#include "foundation/Sqlite3TextParam.h"

Sqlite3Sql::Sqlite3Sql()
    : m_sql(std::make_shared<QByteArray>())
    , m_params(std::make_shared<Sqlite3ParamList>())
{}

// Copies the bytes up to the terminating zero and takes them as already UTF-8.
Sqlite3Sql::Sqlite3Sql(const char* sql)
    : m_sql(std::make_shared<QByteArray>(sql))
    , m_params(std::make_shared<Sqlite3ParamList>())
{}

Sqlite3Sql::Sqlite3Sql(const QString& sql)
    : m_sql(std::make_shared<QByteArray>(sql.toUtf8()))
    , m_params(std::make_shared<Sqlite3ParamList>())
{}

void Sqlite3Sql::appendSql(const QString& text)
{
    m_sql->append(text.toUtf8());
}

void Sqlite3Sql::addIntParam(int val)
{
    m_params->append(std::make_unique<Sqlite3IntParam>(val));
}

void Sqlite3Sql::addInt64Param(qint64 val)
{
    m_params->append(std::make_unique<Sqlite3Int64Param>(val));
}

void Sqlite3Sql::addDoubleParam(double val)
{
    m_params->append(std::make_unique<Sqlite3DoubleParam>(val));
}

void Sqlite3Sql::addNullParam()
{
    m_params->append(std::make_unique<Sqlite3NullParam>());
}

void Sqlite3Sql::addTextParam(const QString& text)
{
    m_params->append(std::make_unique<Sqlite3TextParam>(text));
}

void Sqlite3Sql::addTextBytesParam(const QByteArray& utf8)
{
    // The bytes go in as they are, skipping the QString-to-UTF-8 conversion that addTextParam
    // does.
    auto param = std::make_unique<Sqlite3TextParam>();
    param->setVal(utf8);
    m_params->append(std::move(param));
}

void Sqlite3Sql::addBlobParam(const QByteArray& bytes)
{
    m_params->append(std::make_unique<Sqlite3BlobParam>(bytes));
}

int Sqlite3Sql::paramCount() const
{
    // Counts the parameters added, not the "?" marks in the text.
    return m_params->size();
}

void Sqlite3Sql::bind(sqlite3* db, sqlite3_stmt* stmt) const
{
    m_params->bind(db, stmt);
}
