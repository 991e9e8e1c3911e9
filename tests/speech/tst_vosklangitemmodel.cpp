/*
 * Checks the language list model against the language database: its flat shape and role names,
 * per-language accuracy flags, the row signals sent when a search filters the list, and that a
 * language touched in the database comes first. Each test builds a fresh model. Rows are found by
 * their fn value rather than by position, since the order comes from the database.
 */
#include "foundation/pathutil.h"
#include "speech/LangDb.h"
#include "speech/VoskLangItemModel.h"

#include <QSignalSpy>
#include <QtTest>

// The model reads the process-wide LangDb, seeded into the throw-away HOME on first use.
class TestVoskLangItemModel : public QObject
{
    Q_OBJECT

private:
    static QString nameOf(const VoskLangItemModel& m, int row)
    {
        return m.data(m.index(row, 0), VoskLangItemModel::NameRole).toString();
    }

    // Returns -1 when no row has that fn, which callers reject with QVERIFY(row >= 0).
    static int rowOfFn(const VoskLangItemModel& m, const QString& fn)
    {
        for (int r = 0; r < m.rowCount(); ++r) {
            if (m.data(m.index(r, 0), VoskLangItemModel::FnRole).toString() == fn)
                return r;
        }
        return -1;
    }

private slots:
    void initTestCase() { QVERIFY(LangDb::instance()->isOpen()); }

    void rolesAndShape()
    {
        VoskLangItemModel m;
        // A flat list of 24 rows: a valid index has no children and no parent.
        QCOMPARE(m.rowCount(), 24);
        QCOMPARE(m.columnCount(), 0);
        QCOMPARE(m.rowCount(m.index(0, 0)), 0);
        QVERIFY(!m.parent(m.index(3, 0)).isValid());

        const QHash<int, QByteArray> names = m.roleNames();
        // The role numbers start at 257, one past Qt::UserRole, with six named roles in all.
        QCOMPARE(names.value(257), QByteArray("idx"));
        QCOMPARE(names.value(258), QByteArray("id"));
        QCOMPARE(names.value(259), QByteArray("name"));
        QCOMPARE(names.value(260), QByteArray("fn"));
        QCOMPARE(names.value(261), QByteArray("has_s"));
        QCOMPARE(names.value(262), QByteArray("has_h"));

        const int en = rowOfFn(m, "en");
        QVERIFY(en >= 0);
        // The idx role returns the row number itself.
        QCOMPARE(m.data(m.index(en, 0), 257), QVariant(en));
        QCOMPARE(m.data(m.index(en, 0), 258).toLongLong(), 1LL);
        QCOMPARE(m.data(m.index(en, 0), 259).toString(), QString("English"));
        // Role 263, one past the last named role, and Qt::DisplayRole both give an invalid
        // QVariant, as do a row past the end and a negative row or column.
        QVERIFY(!m.data(m.index(en, 0), 263).isValid());
        QVERIFY(!m.data(m.index(en, 0), Qt::DisplayRole).isValid());
        QVERIFY(!m.data(m.index(24, 0), 257).isValid());
        QVERIFY(!m.data(m.index(-1, 0), 257).isValid());
        QVERIFY(!m.data(m.index(0, -1), 257).isValid());
    }

    void accuracies_data()
    {
        QTest::addColumn<QString>("fn");
        QTest::addColumn<bool>("hasS");
        QTest::addColumn<bool>("hasH");
        QTest::newRow("English") << "en" << true << true;
        QTest::newRow("Greek") << "gr" << false << true;
        QTest::newRow("Filipino") << "ph" << false << true;
        for (const char* fn : {"tr", "vn", "ca", "sv", "eo", "cs", "pl"})
            QTest::newRow(fn) << fn << true << false;
    }

    void accuracies()
    {
        QFETCH(QString, fn);
        QFETCH(bool, hasS);
        QFETCH(bool, hasH);
        VoskLangItemModel m;
        const int row = rowOfFn(m, fn);
        QVERIFY(row >= 0);
        QCOMPARE(m.data(m.index(row, 0), VoskLangItemModel::HasSRole).toBool(), hasS);
        QCOMPARE(m.data(m.index(row, 0), VoskLangItemModel::HasHRole).toBool(), hasH);
    }

    // 2 rows lack s and 7 lack h across the whole list. These match the rows listed in
    // accuracies_data, so no language outside that table lacks either flag.
    void accuracyCounts()
    {
        VoskLangItemModel m;
        int noS = 0, noH = 0;
        for (int r = 0; r < m.rowCount(); ++r) {
            noS += !m.data(m.index(r, 0), VoskLangItemModel::HasSRole).toBool();
            noH += !m.data(m.index(r, 0), VoskLangItemModel::HasHRole).toBool();
        }
        QCOMPARE(noS, 2);
        QCOMPARE(noH, 7);
    }

    // A search replaces the list in at most two steps: one removal of all current rows and one
    // insertion of all matches, each skipped when its range is empty. "zzz" removes rows 0 to 23.
    // "qqq" on the empty list sends nothing. "an" inserts rows 0 to 9. The empty search removes
    // those 10 and inserts all 24.
    void searchAnnouncesRows()
    {
        VoskLangItemModel m;
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);

        m.search("zzz");
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QCOMPARE(removed.at(0).at(2).toInt(), 23);
        QCOMPARE(inserted.count(), 0);

        m.search("qqq");
        QCOMPARE(removed.count(), 1); // nothing left to remove
        QCOMPARE(inserted.count(), 0);

        m.search("an");
        QCOMPARE(m.rowCount(), 10);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 9);
        // Deutsch is the first of the 10 matches.
        QCOMPARE(nameOf(m, 0), QString("Deutsch"));

        m.search(QString());
        QCOMPARE(m.rowCount(), 24);
        QCOMPARE(removed.count(), 2);
        QCOMPARE(inserted.count(), 2);
    }

    void touchedLanguageIsFirst()
    {
        // The touch stays in the process-wide database, so any test that runs after this one also
        // sees italiano first.
        LangDb::instance()->touch("it-s");
        VoskLangItemModel m;
        QCOMPARE(nameOf(m, 0), QString("italiano"));
        // The first row's idx is 0, so idx follows the new order.
        QCOMPARE(m.data(m.index(0, 0), VoskLangItemModel::IdxRole).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestVoskLangItemModel)
#include "tst_vosklangitemmodel.moc"
