/*
 * Test-controlled doubles for the objects the QML pages read: a batch model whose rows and per-row
 * state the test writes, an install manager whose running set, errors and signals the test drives,
 * and a BaseUtil subclass that reports a memory size the test picks. Each one exposes its inputs
 * as MEMBER properties or Q_INVOKABLE methods, so QML test code can set them and read back
 * counters such as initCalls, waitCalls and calls. The batch model's init reads fileUrls, so
 * fileUrls must be set before init is called, and setRow acts only on rows that already exist.
 */
#pragma once
// Stand-ins for the objects behind the pages where the real ones would need long conversions or
// a network: a batch model driven by the test, an install manager driven by the test, and a
// BaseUtil whose memory size the test chooses.

#include "foundation/BaseUtil.h"
#include "projects/BatchHandlingItemModel.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <memory>

class FakeBatchModel : public BatchHandlingItemModel
{
    Q_OBJECT
    Q_PROPERTY(QVariantList fileUrls MEMBER fileUrls)
    Q_PROPERTY(QString rootUrl MEMBER rootUrl)
    Q_PROPERTY(QString lang MEMBER lang)
    Q_PROPERTY(double speechRate MEMBER speechRate)
    Q_PROPERTY(bool showSpeaker MEMBER showSpeaker)
    Q_PROPERTY(int initCalls MEMBER initCalls)
    Q_PROPERTY(int waitCalls MEMBER waitCalls)
public:
    using BatchHandlingItemModel::BatchHandlingItemModel;

    // Input to init: each entry is read as a URL string, and only its file name reaches the row.
    QVariantList fileUrls;
    QString rootUrl;
    // lang, speechRate and showSpeaker are plain MEMBER properties that pages write and tests read
    // back; nothing in this class acts on them.
    QString lang;
    double speechRate = 0;
    bool showSpeaker = false;
    // These counters let a test check how many times the page called init and wait.
    int initCalls = 0;
    int waitCalls = 0;

    // As the conversion model does: one waiting row per file.
    Q_INVOKABLE void init()
    {
        // Each call appends rows rather than replacing them, so two init calls with two files give
        // four rows.
        ++initCalls;
        for (const QVariant& v : qAsConst(fileUrls))
            addRow(QStringLiteral("File: ") + QUrl(v.toString()).fileName());
        // The total is the whole row count, including rows added earlier by addRow or a previous
        // init.
        setTotal(rows());
    }
    Q_INVOKABLE void addRow(const QString& name)
    {
        // The new row goes at the end, so its index equals the current count: with 3 rows the
        // insert range is 3..3.
        const int r = rows();
        beginInsertRows(QModelIndex(), r, r);
        // The row is appended between beginInsertRows and endInsertRows, so attached views learn
        // of it in the order the model API requires.
        auto row = std::make_unique<Row>();
        row->name = name;
        appendRow(std::move(row));
        endInsertRows();
    }
    Q_INVOKABLE void setRow(int row, int status, int progress, const QString& err)
    {
        // Precondition: row must already exist, created by addRow or init.
        Row& r = rowAs<Row>(row);
        r.err = err;
        r.status = status;
        r.progress = progress;
        // Only the single cell at column 0 is reported changed, which is enough for views reading
        // this row's status, progress or err.
        emit dataChanged(index(row, 0), index(row, 0));
    }

    // Counts the call and returns at once, so a page that waits on the model does not block the
    // test.
    void wait() override { ++waitCalls; }
};

class FakeInstallMgr : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls MEMBER calls)
public:
    using QObject::QObject;

    // Each beginInstall is logged as "lang url", in call order, for QML to compare.
    QStringList calls;
    // Languages reported as installing: beginInstall and setRunning(true) add, setRunning(false)
    // and end remove.
    QSet<QString> running;
    // Last error per language; beginInstall clears it, and a failed end or setLastErr sets it.
    QHash<QString, QString> errs;

    Q_INVOKABLE void beginInstall(QString lang, QString url)
    {
        calls << lang + QStringLiteral(" ") + url;
        running.insert(lang);
        // Clearing the old error on start means lastErr gives a null QString until this run fails.
        errs.remove(lang);
    }
    Q_INVOKABLE bool isRunning(QString lang) { return running.contains(lang); }
    Q_INVOKABLE QString lastErr(QString lang) { return errs.value(lang); }
    // progress and status always return fixed values; progress reaches pages only through report's
    // progressUpdate signal.
    Q_INVOKABLE int progress(QString) { return 0; }
    Q_INVOKABLE QString status(QString) { return QString(); }

    Q_INVOKABLE void setRunning(QString lang, bool on)
    {
        if (on)
            running.insert(lang);
        else
            running.remove(lang);
    }
    // Replaces any earlier error for the language without touching running.
    Q_INVOKABLE void setLastErr(QString lang, QString err) { errs.insert(lang, err); }
    // Forwards the test's values unchanged; running and errs stay as they were.
    Q_INVOKABLE void report(QString lang, int progress, QString status) { emit progressUpdate(lang, progress, status); }
    // As the real manager: the thread has ended before `finished` arrives.
    Q_INVOKABLE void end(QString lang, bool suc, QString err)
    {
        // On success errs keeps whatever it held while the signal carries an empty err; on failure
        // both carry err.
        running.remove(lang);
        if (!suc)
            errs.insert(lang, err);
        emit finished(lang, suc, suc ? QString() : err);
    }

signals:
    void progressUpdate(QString lang, int progress, QString status);
    void finished(QString lang, bool suc, QString err);
};

class TestBaseUtil : public BaseUtil
{
    Q_OBJECT
    Q_PROPERTY(double memory MEMBER memory)
public:
    using BaseUtil::BaseUtil;
    // Defaults to 16e9 bytes; QML can set memory to simulate a smaller or larger machine.
    double memory = 16e9;
    // The cast drops any fraction, so a memory of 2.7 reports 2.
    Q_INVOKABLE quint64 totalMemory() const { return quint64(memory); }
};
