/*
 * Walks the qml folder under the source directory recursively and returns each .qml file's path
 * paired with its UTF-8 text. A file that cannot be opened is still listed, with an empty text.
 */
#pragma once

#include <QDirIterator>
#include <QFile>
#include <QPair>
#include <QVector>

// Every QML file of the program's sources, with its text.
inline QVector<QPair<QString, QString>> qmlSources()
{
    QVector<QPair<QString, QString>> out;
    QDirIterator it(QStringLiteral(SONAVERT_SOURCE_DIR "/qml"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        out.append({path, f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString()});
    }
    return out;
}
