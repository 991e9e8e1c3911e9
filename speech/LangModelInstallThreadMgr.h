#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>

class LangModelInstallThread;

// What QML talks to for installing language models: one install thread per language id,
// their progress and their end passed on tagged with the id. Slots and signals run on the
// GUI thread. Destroying the manager cancels every running install and waits for it to end.
// The program has one (instance()), so every dialog sees the same installs.
class LangModelInstallThreadMgr : public QObject
{
    Q_OBJECT

public:
    explicit LangModelInstallThreadMgr(QObject* parent = nullptr);
    ~LangModelInstallThreadMgr() override;

    // The process-wide manager, a child of the application; its installs are stopped and joined
    // when the application quits.
    static LangModelInstallThreadMgr* instance();

    // Cancels every running install and waits for each to end; a cancelled one leaves nothing.
    void stopAll();

    // `url`: the folder URL to install into, or the URL of an archive file. Ignored while an
    // install of the same id runs.
    Q_INVOKABLE void beginInstall(QString lang, QString url);
    Q_INVOKABLE bool isRunning(QString lang);
    // The error of the last install of the id when it failed, else "".
    Q_INVOKABLE QString lastErr(QString lang);
    // The last report of the running or last install of the id: a dialog opened meanwhile
    // shows it at once. 0 and "" before the first.
    Q_INVOKABLE int progress(QString lang);
    Q_INVOKABLE QString status(QString lang);

signals:
    void progressUpdate(QString lang, int progress, QString status);
    void finished(QString lang, bool suc, QString err);

private slots:
    void tdProgressUpdate(int progress, QString status);
    void tdFinished();

private:
    static QString key(const QString& lang);

    QMutex mutex; // guards threads
    QHash<QString, LangModelInstallThread*> threads;
    QHash<QString, QPair<int, QString>> reports; // GUI thread only
};
