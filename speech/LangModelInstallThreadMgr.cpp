/*
 * Keeps one install thread per language id, keyed by the lower-cased id in a mutex-guarded hash,
 * and re-emits the threads' signals tagged with the id. beginInstall replaces a finished thread of
 * the same key but leaves a running one alone. The latest progress report is cached per key so
 * late callers can read it. stopAll cancels every thread and then joins them; it runs at
 * application quit and during destruction.
 */
#include "speech/LangModelInstallThreadMgr.h"

#include "speech/LangDb.h"
#include "speech/LangModelInstallThread.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

LangModelInstallThreadMgr::LangModelInstallThreadMgr(QObject* parent)
    : QObject(parent)
{}

LangModelInstallThreadMgr* LangModelInstallThreadMgr::instance()
{
    // A QPointer, so once the application deletes the manager, a later call builds and sweeps anew
    // instead of returning a dangling pointer.
    static QPointer<LangModelInstallThreadMgr> mgr;
    if (!mgr) {
        mgr = new LangModelInstallThreadMgr(QCoreApplication::instance());
        // What installs killed in an earlier run left out of sight goes at the start.
        for (const QString& folder : LangDb::instance()->modelFolders())
            LangModelInstallThread::removeLeftovers(folder);
        // The program ends without destroying the application: the installs are stopped here,
        // so none is cut off halfway with its files left behind.
        if (QCoreApplication::instance())
            connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, mgr.data(),
                    &LangModelInstallThreadMgr::stopAll);
    }
    return mgr;
}

LangModelInstallThreadMgr::~LangModelInstallThreadMgr()
{
    // Disconnected first, so signals from the threads being stopped no longer reach this object
    // while it is being destroyed.
    for (LangModelInstallThread* t : qAsConst(threads))
        disconnect(t, nullptr, this, nullptr);
    stopAll();
    QMutexLocker lock(&mutex);
    // The threads are children of this object and are deleted with it; clear only drops the
    // pointers.
    threads.clear();
}

void LangModelInstallThreadMgr::stopAll()
{
    QMutexLocker lock(&mutex);
    // Cancel all first, then wait, so the installs wind down side by side.
    for (LangModelInstallThread* t : qAsConst(threads))
        t->cancel();
    for (LangModelInstallThread* t : qAsConst(threads))
        t->wait();
}

QString LangModelInstallThreadMgr::key(const QString& lang)
{
    // "EN-S" and "en-s" are one model and must not install side by side.
    QString code;
    bool higher = false;
    // "EN-S" gives "en-s"; an id that does not parse is its own key, unchanged.
    if (LangDb::parseLang(lang, &code, &higher))
        return code + (higher ? QStringLiteral("-h") : QStringLiteral("-s"));
    return lang;
}

void LangModelInstallThreadMgr::beginInstall(QString lang, QString url)
{
    QMutexLocker lock(&mutex);
    const QString k = key(lang);
    // A running install of the same key makes the call a no-op; a finished one is released with
    // deleteLater and replaced.
    if (LangModelInstallThread* old = threads.value(k)) {
        if (old->isRunning())
            return;
        threads.remove(k);
        old->deleteLater();
    }
    // The previous report is dropped, so progress() and status() give 0 and "" until the new
    // thread reports.
    reports.remove(k);
    auto* t = new LangModelInstallThread(lang, url, this);
    connect(t, &LangModelInstallThread::progressUpdate, this, &LangModelInstallThreadMgr::tdProgressUpdate);
    connect(t, &QThread::finished, this, &LangModelInstallThreadMgr::tdFinished);
    threads.insert(k, t);
    t->start(QThread::InheritPriority);
}

bool LangModelInstallThreadMgr::isRunning(QString lang)
{
    QMutexLocker lock(&mutex);
    LangModelInstallThread* t = threads.value(key(lang));
    return t && t->isRunning();
}

QString LangModelInstallThreadMgr::lastErr(QString lang)
{
    QMutexLocker lock(&mutex);
    LangModelInstallThread* t = threads.value(key(lang));
    // A running thread, or one that ended without error, gives "".
    return t && t->getHasErr() ? t->getLastErr() : QString();
}

void LangModelInstallThreadMgr::tdProgressUpdate(int progress, QString status)
{
    auto* t = qobject_cast<LangModelInstallThread*>(sender());
    if (!t)
        return;
    // Clamped again here: a report of 130 is stored and emitted as 100.
    const int bounded = qBound(0, progress, 100);
    reports.insert(key(t->lang()), qMakePair(bounded, status));
    emit progressUpdate(t->lang(), bounded, status);
}

int LangModelInstallThreadMgr::progress(QString lang)
{
    // No lock is taken because reports is touched only on the GUI thread; an unknown key gives the
    // default pair (0, "").
    return reports.value(key(lang)).first;
}

QString LangModelInstallThreadMgr::status(QString lang)
{
    return reports.value(key(lang)).second;
}

void LangModelInstallThreadMgr::tdFinished()
{
    auto* t = qobject_cast<LangModelInstallThread*>(sender());
    if (!t)
        return;
    const bool failed = t->getHasErr();
    // The thread stays in the hash after finishing, so lastErr can still read its error later.
    emit finished(t->lang(), !failed, failed ? t->getLastErr() : QString());
}
