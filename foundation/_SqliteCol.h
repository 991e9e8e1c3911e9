#pragma once

#include <QString>

// One column of a table as the table_info pragma describes it.
class _SqliteCol
{
public:
    QString name;
    QString type; // the declared type
    bool notNull = false;
    bool hasDefault = false;
    bool primaryKey = false;

    // Affinity tests on the declared type, upper-cased and reduced to the letters A-Z and blanks.
    bool isInteger() const;
    bool isText() const;
    bool isBlob() const;
    bool isReal() const;
    bool isNumeric() const;

private:
    QString normalisedType() const;
};
