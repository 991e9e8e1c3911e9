/*
 * Keeps the preferences as one process-wide map. get and put read it lazily from settings.json on
 * first access, and put writes the whole map back after each change. resetForTest clears both the
 * map and the loaded flag, so the file is read again.
 */
#include "app/MainSettings.h"

#include "foundation/pathutil.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QVariantMap>

namespace {

struct Store
{
    QVariantMap values;
    bool loaded = false;
};

Store& store()
{
    static Store s;
    return s;
}

QString settingsPath()
{
    return appDataDir().filePath(QStringLiteral("settings.json"));
}

void load()
{
    Store& s = store();
    if (s.loaded)
        return;
    // Marked as loaded before reading, so a missing, unreadable or invalid file is tried only once
    // and leaves an empty map.
    s.loaded = true;
    QFile file(settingsPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    file.close();
    s.values = QJsonDocument::fromJson(data).object().toVariantMap();
}

} // namespace

MainSettings::MainSettings(QObject* parent)
    : QObject(parent)
{}

QVariant MainSettings::get(QString k)
{
    load();
    return store().values.value(k);
}

void MainSettings::put(QString k, QVariant v)
{
    load();
    Store& s = store();
    s.values.insert(k, v);
    // Written aside and renamed over, so a crash never leaves a truncated file.
    QSaveFile file(settingsPath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(QJsonObject::fromVariantMap(s.values)).toJson(QJsonDocument::Indented));
    // The result of commit is ignored: a failed write leaves the old file in place and keeps the
    // change in memory only.
    file.commit();
}

void MainSettings::resetForTest()
{
    store() = Store();
}
