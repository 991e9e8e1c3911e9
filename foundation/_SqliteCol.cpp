/*
 * Classifies a column's declared type by matching its normalised spelling exactly against fixed
 * lists of type names. A type found in no list answers false to every test.
 */
#include "foundation/_SqliteCol.h"

#include <QStringList>

QString _SqliteCol::normalisedType() const
{
    const QString upper = type.toUpper();
    QString out;
    out.reserve(upper.size());
    for (const QChar c : upper) {
        // Digits, brackets and punctuation are dropped, so "varchar(255)" becomes "VARCHAR";
        // blanks stay, which keeps "DOUBLE PRECISION" as two words.
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char(' '))
            out.append(c);
    }
    return out;
}

bool _SqliteCol::isInteger() const
{
    static const QStringList names = {"INT",       "INTEGER", "TINYINT",          "SMALLINT",
                                      "MEDIUMINT", "BIGINT",  "UNSIGNED BIG INT", "INT2",
                                      "INT8",      "INT64",   "LARGEINT"};
    // This is a whole-string match: a type that only contains one of these names does not count.
    return names.contains(normalisedType());
}

bool _SqliteCol::isText() const
{
    static const QStringList names = {"CHAR",     "CHARACTER", "VARCHAR",          "VARCHAR2", "VARYING CHARACTER",
                                      "DATETEXT", "NCHAR",     "NATIVE CHARACTER", "NVARCHAR", "TEXT",
                                      "CLOB",     "GUID"};
    return names.contains(normalisedType());
}

bool _SqliteCol::isBlob() const
{
    static const QStringList names = {"BINARY", "BLOB",  "BLOB_TEXT", "GRAPHIC", "IMAGE",
                                      "MEMO",   "PHOTO", "PICTURE",   "RAW",     "VARBINARY"};
    return names.contains(normalisedType());
}

bool _SqliteCol::isReal() const
{
    static const QStringList names = {"REAL",    "DOUBLE", "DOUBLE PRECISION", "FLOAT", "CURRENCY", "DEC",
                                      "DECIMAL", "MONEY",  "SMALLMONEY"};
    return names.contains(normalisedType());
}

bool _SqliteCol::isNumeric() const
{
    // DECIMAL is also in the isReal list, so a DECIMAL column passes both tests.
    static const QStringList names = {"NUMERIC", "DECIMAL", "BOOLEAN", "BOOL", "DATE", "DATETIME", "TIME", "TIMESTAMP"};
    return names.contains(normalisedType());
}
