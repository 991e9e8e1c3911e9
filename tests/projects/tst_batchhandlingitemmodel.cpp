/*
 * Tests BatchHandlingItemModel through Rows, a subclass that holds one finished row and one failed
 * row and records calls to wait(). The role cases read role 1 ("idx"), role 2 ("d", the row as a
 * map) and indexes outside the rows. Further cases check that the setters emit only on a real
 * change and that cancel() emits canceled before it calls wait().
 */
#include "projects/BatchHandlingItemModel.h"

#include <QtTest>

namespace {
class Rows : public BatchHandlingItemModel
{
    Q_OBJECT
public:
    Rows()
    {
        add(QStringLiteral("file0"), QString(), 1, 100);
        add(QStringLiteral("file1"), QStringLiteral("bad"), -1, 40);
    }
    // Logged so that cancelEmitsBeforeWait can see wait() in order with the canceled handler's own
    // entry.
    void wait() override { log << QStringLiteral("wait"); }
    QStringList log;

private:
    void add(const QString& name, const QString& err, int status, int progress)
    {
        auto row = std::make_unique<Row>();
        row->name = name;
        row->err = err;
        row->status = status;
        row->progress = progress;
        appendRow(std::move(row));
    }
};
} // namespace

class TestBatchHandlingItemModel : public QObject
{
    Q_OBJECT
private slots:
    void roles_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        // Role 1 gives the row number, here 1 for the second row.
        QTest::newRow("idx") << 1 << 1 << QVariant(1);
        QTest::newRow("d ok") << 0 << 2
                              << QVariant(
                                     QVariantMap{{"name", "file0"}, {"err", ""}, {"status", 1}, {"progress", 100}});
        QTest::newRow("d failed") << 1 << 2
                                  << QVariant(QVariantMap{
                                         {"name", "file1"}, {"err", "bad"}, {"status", -1}, {"progress", 40}});
        // A row past the end, a negative row and an unknown role each give an invalid QVariant.
        QTest::newRow("row past end") << 2 << 1 << QVariant();
        QTest::newRow("negative row") << -1 << 2 << QVariant();
        QTest::newRow("unknown role") << 0 << 3 << QVariant();
    }
    void roles()
    {
        QFETCH(int, row);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        Rows m;
        QCOMPARE(m.data(m.index(row, 0), role), expected);
        QCOMPARE(m.columnCount(), 0);
        QVERIFY(!m.parent(m.index(0, 0)).isValid());
        QCOMPARE(m.roleNames().value(1), QByteArray("idx"));
        QCOMPARE(m.roleNames().value(2), QByteArray("d"));
    }

    void settersEmitOnChange()
    {
        Rows m;
        QSignalSpy f(&m, &BatchHandlingItemModel::finishedChanged);
        QSignalSpy t(&m, &BatchHandlingItemModel::totalChanged);
        QSignalSpy tf(&m, &BatchHandlingItemModel::totalFinishedChanged);
        // Setting 0 emits nothing, so the starting value is 0; the first 1 emits, the repeated 1
        // does not, giving one signal per property.
        m.setFinished(0);
        m.setFinished(1);
        m.setFinished(1);
        m.setTotal(3);
        // false emits nothing, so the starting value is false; only the change to true emits.
        m.setTotalFinished(false);
        m.setTotalFinished(true);
        QCOMPARE(f.count(), 1);
        QCOMPARE(t.count(), 1);
        QCOMPARE(tf.count(), 1);
    }

    void cancelEmitsBeforeWait()
    {
        Rows m;
        connect(&m, &BatchHandlingItemModel::canceled, [&m] { m.log << QStringLiteral("canceled"); });
        QVERIFY(!m.isCanceled());
        m.cancel();
        QVERIFY(m.isCanceled());
        QCOMPARE(m.log, QStringList({"canceled", "wait"}));
    }
};

QTEST_GUILESS_MAIN(TestBatchHandlingItemModel)
#include "tst_batchhandlingitemmodel.moc"
