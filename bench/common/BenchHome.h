#pragma once
// Points HOME and the XDG folders into a bench's own temporary folder before the application
// starts, so that nothing of the user's own settings, models or recent projects is read or touched.

#include <QDir>
#include <QString>
#include <QtGlobal>

namespace benchhome {

inline void use(const QString& dir)
{
    const QDir d(dir);
    qputenv("HOME", dir.toUtf8());
    qputenv("XDG_CONFIG_HOME", d.filePath(QStringLiteral(".config")).toUtf8());
    qputenv("XDG_DATA_HOME", d.filePath(QStringLiteral(".local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", d.filePath(QStringLiteral(".cache")).toUtf8());
}

} // namespace benchhome
