/*
 * Tests that InitablesThread calls init() of each QObject in its QVariantList on its own thread
 * and stops at the first entry that fails or is not an Initable. It reports the outcome once
 * through initFinished(bool, QString). It announces initsChanged only for a list that differs from
 * the one it holds, and deleting it waits for an init that is still running. Probe records how
 * often init ran and on which thread. Slow blocks inside init on two semaphores, so the test
 * decides when that call may return while the thread is being destroyed.
 */
#include "projects/Initable.h"
#include "projects/InitablesThread.h"

#include <QtTest>

namespace {

// A configurable Initable: init counts its calls, records the calling thread and returns m_ok,
// handing m_text back through err only when it fails.
class Probe : public QObject, public Initable
{
    Q_OBJECT
    Q_INTERFACES(Initable)
public:
    explicit Probe(bool ok, QString text = QString())
        : m_ok(ok)
        , m_text(std::move(text))
    {}
    bool init(QString& err) override
    {
        ++calls;
        onThread = QThread::currentThread();
        if (!m_ok)
            err = m_text;
        return m_ok;
    }
    int calls = 0;
    QThread* onThread = nullptr;

private:
    bool m_ok;
    QString m_text;
};

// Wraps a QObject pointer in a QVariant, the element type setInits takes; a null pointer still
// gives a variant, which the "null element" row relies on.
QVariant holding(QObject* o)
{
    return QVariant::fromValue(o);
}

} // namespace

class TestInitablesThread : public QObject
{
    Q_OBJECT
private slots:
    void runs_data();
    void runs();
    void equalListEmitsNothing();
    void destroyedWhileRunningWaits();
};

void TestInitablesThread::runs_data()
{
    QTest::addColumn<QString>("layout"); // o ok, f fails, p plain QObject, n null
    QTest::addColumn<bool>("res");
    QTest::addColumn<QString>("err");
    // '0' marks a Probe the run must not reach, and '-' an element that is not a Probe and so is
    // not checked. Example: "opo" gives "1-0": the first Probe runs, the plain QObject ends the
    // run with "invalid Initable." and the third Probe is never called.
    QTest::addColumn<QString>("called"); // 1 where init ran
    QTest::newRow("empty") << "" << true << ""
                           << "";
    QTest::newRow("all ok") << "ooo" << true << ""
                            << "111";
    QTest::newRow("plain object second") << "opo" << false << "invalid Initable."
                                         << "1-0";
    QTest::newRow("null element") << "n" << false << "invalid Initable."
                                  << "-";
    // The failing Probe itself runs, and its text becomes the reported error; the Probe after it
    // is skipped.
    QTest::newRow("failure stops") << "ofo" << false << "database broke"
                                   << "110";
}

void TestInitablesThread::runs()
{
    QFETCH(QString, layout);
    QFETCH(bool, res);
    QFETCH(QString, err);
    QFETCH(QString, called);

    std::vector<std::unique_ptr<QObject>> objects;
    QVariantList list;
    for (const QChar c : layout) {
        if (c == 'n') {
            list << holding(nullptr);
            // An empty unique_ptr keeps objects aligned with layout, so objects[i] always matches
            // the i-th character of called.
            objects.emplace_back();
            continue;
        }
        if (c == 'p')
            objects.emplace_back(new QObject);
        else
            objects.emplace_back(new Probe(c == 'o', "database broke"));
        list << holding(objects.back().get());
    }

    InitablesThread thread;
    thread.setInits(list);
    QSignalSpy spy(&thread, &InitablesThread::initFinished);
    thread.start();
    // A single emission within five seconds is expected for every row, the empty list included.
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), res);
    QCOMPARE(spy.at(0).at(1).toString(), err);

    for (int i = 0; i < called.size(); ++i) {
        // Gives null for plain QObjects and for the empty slots of null elements.
        auto* probe = dynamic_cast<Probe*>(objects[i].get());
        if (called[i] == '-')
            continue;
        QVERIFY(probe);
        QCOMPARE(probe->calls, called[i] == '1' ? 1 : 0);
        // Compares the recorded thread with the InitablesThread object, so init must have run
        // inside that thread and not on the test's thread.
        if (probe->calls)
            QCOMPARE(probe->onThread, static_cast<QThread*>(&thread));
    }
}

void TestInitablesThread::equalListEmitsNothing()
{
    Probe a(true);
    InitablesThread thread;
    QSignalSpy spy(&thread, &InitablesThread::initsChanged);
    thread.setInits({holding(&a)});
    // Setting an equal list a second time must emit nothing.
    thread.setInits({holding(&a)});
    QCOMPARE(spy.count(), 1);
    // An empty list differs from the one held, so it counts as a change.
    thread.setInits({});
    QCOMPARE(spy.count(), 2);
}

namespace {
// An Initable whose init announces that it has started on entered and then blocks until release is
// given. done is atomic because the test's thread reads it while the worker thread writes it.
class Slow : public QObject, public Initable
{
    Q_OBJECT
    Q_INTERFACES(Initable)
public:
    QSemaphore entered, release;
    std::atomic<bool> done{false};
    bool init(QString&) override
    {
        entered.release();
        release.acquire();
        done = true;
        return true;
    }
};
} // namespace

void TestInitablesThread::destroyedWhileRunningWaits()
{
    Slow slow, second;
    auto* thread = new InitablesThread;
    thread->setInits({holding(&slow), holding(&second)});
    thread->start();
    // Returns only once slow's init is blocked on the worker thread, so the delete below happens
    // during a running init.
    slow.entered.acquire();
    // The run may reach the second init before the delete asks it to stop: let that one end
    // too, or the delete would wait for it forever.
    second.release.release();
    slow.release.release();
    delete thread; // must wait for the running init
    QVERIFY(slow.done);
    // Either the second init was never entered, or it ran to its end before the delete returned.
    QVERIFY(second.entered.available() == 0 || second.done);
}

QTEST_GUILESS_MAIN(TestInitablesThread)
#include "tst_initablesthread.moc"
