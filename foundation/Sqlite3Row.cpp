/*
 * Keeps a row as a hash of lower-cased column names to QVariant values and turns it into a
 * parameterised INSERT-style statement. insertSql walks the hash once. For each kept value it
 * appends the bracketed column name, a "?" mark and a bound parameter that addParam picks from the
 * value's type. Names, marks and parameters therefore stay in the same order, even though the hash
 * order itself is arbitrary.
 */
#include "foundation/Sqlite3Row.h"

#include "foundation/Sqlite3DB.h"

#include <QStringList>

void Sqlite3Row::setVal(const QString& name, const QVariant& value)
{
    // Lower-casing on every write and read makes "Name" and "NAME" the same entry; a second set
    // replaces the first.
    m_vals.insert(name.toLower(), value);
}

QVariant Sqlite3Row::val(const QString& name) const
{
    // A name never set gives an invalid QVariant.
    return m_vals.value(name.toLower());
}

QVariant& Sqlite3Row::operator[](const QString& name)
{
    // Unlike val(), this creates an empty entry when the name is missing.
    return m_vals[name.toLower()];
}

namespace {

void addParam(Sqlite3Sql& sql, const QVariant& v)
{
    static const int textBytesType = qMetaTypeId<Sqlite3Row::TypeTextBytes>();
    const int type = v.userType();
    // Types not listed here fall through, and so does an invalid QVariant; of those, only
    // TypeTextBytes is still written as a value, and everything else binds NULL.
    switch (type) {
    case QMetaType::Bool:
        sql.addIntParam(v.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
        // Signed values round-trip through the unsigned conversion: -5 becomes 4294967291 and
        // casts back to -5.
        sql.addIntParam(static_cast<int>(v.toUInt()));
        return;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        sql.addInt64Param(static_cast<qint64>(v.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float: // a float is a number too, never NULL
        sql.addDoubleParam(v.toDouble());
        return;
    case QMetaType::QChar: {
        const ushort code = v.toChar().unicode();
        sql.addIntParam(code > 255 ? 0 : static_cast<int>(static_cast<signed char>(code)));
        return;
    }
    case QMetaType::QString:
        sql.addTextParam(v.toString());
        return;
    case QMetaType::QByteArray:
        sql.addBlobParam(v.toByteArray());
        return;
    default:
        break;
    }
    if (type == textBytesType)
        sql.addTextBytesParam(v.value<Sqlite3Row::TypeTextBytes>().bytes);
    else
        sql.addNullParam();
}

} // namespace

Sqlite3Sql Sqlite3Row::insertSql(const QString& table, const QSet<QString>& excluded, const QString& verb) const
{
    QSet<QString> skip;
    // Lower-cased to match the stored keys, so exclusion ignores case as well.
    for (const QString& name : excluded)
        skip.insert(name.toLower());

    Sqlite3Sql sql;
    QStringList cols;
    QStringList marks;
    for (auto it = m_vals.constBegin(); it != m_vals.constEnd(); ++it) {
        if (skip.contains(it.key()))
            continue;
        cols.append(QStringLiteral("[%1]").arg(it.key()));
        marks.append(QStringLiteral("?"));
        addParam(sql, it.value());
    }
    sql.appendSql(
        QStringLiteral("%1 %2(%3) VALUES(%4)")
            .arg(verb, Sqlite3DB::quoteName(table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    return sql;
}
