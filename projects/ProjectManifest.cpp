/*
 * Reads, writes and checks a project folder's manifest, a single JSON object.
 * projectInfoFromManifest and readsAsObject both parse the file: the first turns any failure into
 * an empty map, the second only reports whether the parse gave an object. saveProjectManifest
 * writes through QSaveFile, so the old manifest is replaced only on commit. manifestPath and
 * isProjectDir find the manifest inside a folder.
 */
#include "projects/ProjectManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

QVariantMap ProjectManifest::projectInfoFromManifest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    f.close();
    // No error object is passed, so a parse failure gives a null document. That is not an object,
    // so a damaged file reads as an empty map, the same as an unreadable one.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return {};
    return doc.object().toVariantMap();
}

bool ProjectManifest::saveProjectManifest(const QString& path, const QVariantMap& map)
{
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented);
    QSaveFile f(path);
    // Unbuffered: a buffered write fails only inside commit(), which then still puts the short
    // temporary file in place of the manifest (a full disk would empty it).
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // A short write or a device error cancels the save file, so the existing manifest stays
    // untouched and false is returned.
    if (f.write(bytes) != bytes.size() || f.error() != QFileDevice::NoError) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

QString ProjectManifest::manifestPath(const QString& dir)
{
    return QDir(dir).filePath(ProjectFiles::kManifest);
}

bool ProjectManifest::isProjectDir(const QString& dir)
{
    // Only the presence of a file is checked, not its content; a directory named "manifest" does
    // not count.
    return QFileInfo(manifestPath(dir)).isFile();
}

bool ProjectManifest::readsAsObject(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    // An empty or cut-off file fails the parse, and a well-formed top-level array passes it but
    // fails isObject, so both read as false.
    return err.error == QJsonParseError::NoError && doc.isObject();
}
