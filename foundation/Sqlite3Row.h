#pragma once

#include "foundation/Sqlite3Sql.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVariant>

// A record of lower-cased column names to values; names are case-insensitive.
class Sqlite3Row
{
public:
    // A row value of this type is written as text made of these bytes.
    struct _TypeTextBytes
    {
        QByteArray bytes;
    };
    using TypeTextBytes = _TypeTextBytes;

    void setVal(const QString& name, const QVariant& value);
    QVariant val(const QString& name) const;
    QVariant& operator[](const QString& name);
    const QHash<QString, QVariant>& map() const { return m_vals; }

    // "<verb> <table>([col],...) VALUES(?,...)" with one parameter per value not in `excluded`.
    Sqlite3Sql insertSql(const QString& table, const QSet<QString>& excluded = {},
                         const QString& verb = QStringLiteral("insert into")) const;

private:
    QHash<QString, QVariant> m_vals;
};

Q_DECLARE_METATYPE(Sqlite3Row::TypeTextBytes)
