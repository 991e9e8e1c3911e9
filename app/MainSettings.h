#pragma once

#include <QObject>
#include <QVariant>

// The user's lasting preferences in "settings.json" of the per-user data folder.
// All instances share one map, read from the file on first use. GUI thread only.
class MainSettings : public QObject
{
    Q_OBJECT
public:
    explicit MainSettings(QObject* parent = nullptr);

    Q_INVOKABLE QVariant get(QString k);
    Q_INVOKABLE void put(QString k, QVariant v);

    // Forgets what was read, so the next access reads the file again (tests).
    static void resetForTest();
};
