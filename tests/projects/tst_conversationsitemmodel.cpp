/*
 * Tests ConversationsItemModel against a fresh project for each test function. Segments are
 * written into the project database with storeSeg, then a model is built and init loads them. The
 * tests read rows through the at helper and watch the model's announcements with QSignalSpy and
 * connected lambdas. The tests expect the stored segment rows followed by one partial row that
 * takes live text. They also check RichText::unwrapHighlight directly, and check that a damaged
 * database file fails the threaded opening without being written to.
 */
#include "ProjectFixture.h"

#include "projects/CommentItemModel.h"
#include "projects/ConversationsItemModel.h"
#include "projects/InitablesThread.h"
#include "projects/RichText.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace fixture;
using Roles = ConversationsItemModel::Roles;

class TestConversationsItemModel : public QObject
{
    Q_OBJECT
private:
    // Controller of the project that init enters for the current test; tests use it to store
    // segments and to read the database back.
    ProjectMainController* m_cp = nullptr;

    // Reads one role at column 0 of a row; for a row past the end the index is invalid, so the
    // result is an invalid QVariant, which the empty-project test relies on.
    static QVariant at(const ConversationsItemModel& m, int row, int role) { return m.data(m.index(row, 0), role); }

private slots:
    // QtTest calls init before every test function, so each test starts in a new project named
    // after that function and sees no earlier test's segments.
    void init()
    {
        m_cp = enterNewProject(QString::fromLatin1(QTest::currentTestFunction()));
        QVERIFY(m_cp);
    }

    // With nothing stored, the only row is the partial one: id 0, flagged partial, with empty
    // time, speaker and colour, and no fstart value.
    void emptyProjectHasThePartialRowOnly()
    {
        ConversationsItemModel m;
        QString err;
        QVERIFY(m.init(err));
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(at(m, 0, Roles::IdRole).toLongLong(), 0);
        QCOMPARE(at(m, 0, Roles::PartialRole).toBool(), true);
        QCOMPARE(at(m, 0, Roles::TimeRole).toString(), QString());
        QCOMPARE(at(m, 0, Roles::SpeakerRole).toString(), QString());
        QCOMPARE(at(m, 0, Roles::SpeakerColorRole).toString(), QString());
        QVERIFY(!at(m, 0, Roles::FstartRole).isValid());
        QVERIFY(!at(m, 1, Roles::IdxRole).isValid());
        // A role one past FendRole is outside the model's roles and must yield an invalid value,
        // not a default.
        QVERIFY(!at(m, 0, Roles::FendRole + 1).isValid());
        // play on the partial row is refused, since there is no stored segment to play.
        QCOMPARE(m.play(0), false);
    }

    void noControllerFailsInit()
    {
        // Leaving the project means there is no current controller, so init must fail, set err and
        // keep the same text in lastErr.
        ProjectsMgr::instance()->existProject();
        ConversationsItemModel m;
        QString err;
        QVERIFY(!m.init(err));
        QCOMPARE(err, QString("invalid controller."));
        QCOMPARE(m.lastErr(), err);
    }

    void partialRowAnnouncesConsistently()
    {
        ConversationsItemModel m;
        QString err;
        QVERIFY(m.init(err));
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QSignalSpy partial(&m, &ConversationsItemModel::newPartial);
        // Row count right after each announcement.
        QList<int> countAfterRemove, countAfterInsert;
        connect(&m, &QAbstractItemModel::rowsRemoved, [&] { countAfterRemove << m.rowCount(); });
        connect(&m, &QAbstractItemModel::rowsInserted, [&] { countAfterInsert << m.rowCount(); });

        // Two results with the same first argument rewrite the partial row in place: each one
        // emits one dataChanged and one newPartial, and no rows are inserted or removed.
        m.partialResult(0, " hel");
        m.partialResult(0, " hello");
        QCOMPARE(removed.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(partial.count(), 2);

        // With first argument 1 the partial row is replaced. The counts taken inside the slots
        // show a removal down to 0 rows, then an insertion back to 1. The new row carries SendRole
        // and the new text.
        m.partialResult(1, " from the mic");
        QCOMPARE(removed.count(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(countAfterRemove, QList<int>{0});
        QCOMPARE(countAfterInsert, QList<int>{1});
        QCOMPARE(at(m, 0, Roles::SendRole).toBool(), true);
        QCOMPARE(at(m, 0, Roles::MessageRole).toString(), QString(" from the mic"));

        // newResult turns row 0 into the stored segment and appends an empty partial row. The time
        // 12.3456 s is shown as "00:00:12,345", so the milliseconds are cut, not rounded up to
        // 346.
        const VoskProSeg seg = storeSeg(m_cp, " one", 12.3456f, 1);
        m.newResult(VoskSpeakerInfo{1, "Speaker 1", "#112233"}, seg);
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(at(m, 1, Roles::MessageRole).toString(), QString());
        QCOMPARE(at(m, 1, Roles::SendRole).toBool(), true);
        QCOMPARE(at(m, 0, Roles::TimeRole).toString(), QString("00:00:12,345"));
        QCOMPARE(at(m, 0, Roles::SpeakerColorRole).toString(), QString("#112233"));
        QCOMPARE(at(m, 0, Roles::FstartRole).toDouble(), double(seg.fstart));
    }

    // Speakers 7 and 8 have no speaker rows, so both segment rows show an empty name and the
    // colour "red". The partial row makes the count 3.
    void missingSpeakerAndStoredRows()
    {
        storeSeg(m_cp, " a", 1, 7);
        storeSeg(m_cp, " b", 2, 8);
        ConversationsItemModel m;
        QString err;
        QVERIFY(m.init(err));
        QCOMPARE(m.rowCount(), 3);
        // Speaker rows were never made for 7 and 8.
        QCOMPARE(at(m, 0, Roles::SpeakerRole).toString(), QString());
        QCOMPARE(at(m, 0, Roles::SpeakerColorRole).toString(), QString("red"));
        // idxFromSegId maps a segment id back to its row, and returns -1 for an id that no row
        // holds.
        QCOMPARE(m.idxFromSegId(at(m, 1, Roles::IdRole).toLongLong()), 1);
        QCOMPARE(m.idxFromSegId(999), -1);
    }

    void deleteSegSignalsBeforeTheRowGoes()
    {
        const VoskProSeg a = storeSeg(m_cp, " a", 1, 1);
        storeSeg(m_cp, " b", 2, 1);
        ConversationsItemModel m;
        QString err;
        QVERIFY(m.init(err));
        QList<int> countsAtSignal;
        QList<qint64> ids;
        // The slot records the row count while the signal runs. A count of 3 proves afterDeleteSeg
        // fires, with the deleted id, before the row is removed.
        connect(&m, &ConversationsItemModel::afterDeleteSeg, [&](qint64 id) {
            ids << id;
            countsAtSignal << m.rowCount();
        });
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QVERIFY(m.deleteSeg(0));
        QCOMPARE(countsAtSignal, QList<int>{3});
        QCOMPARE(ids, QList<qint64>{a.id});
        QCOMPARE(m.rowCount(), 2);
        // The database keeps only the second segment, so deletion reaches storage and not only the
        // model.
        QCOMPARE(m_cp->database()->segs(-1).size(), 1);
        // After the first delete, row 1 is the partial row, which cannot be deleted; a negative
        // row is refused too.
        QVERIFY(!m.deleteSeg(1)); // the partial row
        QVERIFY(!m.deleteSeg(-1));
        // Deleting the last segment row announces no empty range.
        changed.clear();
        QVERIFY(m.deleteSeg(0));
        QCOMPARE(changed.count(), 0);
    }

    void renameRefreshesEveryRowOfThatSpeaker()
    {
        const VoskSpeakerInfo spk = m_cp->database()->findOrNewSpeaker({1, 0, 0}, 600, 0);
        QVERIFY(spk.id > 0);
        for (int i = 0; i < 30; ++i)
            storeSeg(m_cp, " w", i, i == 3 || i == 25 ? spk.id : spk.id + 1);
        ConversationsItemModel m;
        QString err;
        QVERIFY(m.init(err));
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QVERIFY(m.updateSpeakerName(3, "Alice"));
        // A single dataChanged spans rows 3 to 25, from the first to the last row of the renamed
        // speaker, so the rows between are refreshed as well.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 3);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 25);
        QCOMPARE(at(m, 25, Roles::SpeakerRole).toString(), QString("Alice"));
    }

    void speakerNameIsOneLineAndNeverBlank_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Any line break becomes one space: CRLF counts as one break, and so do CR, LF, U+2028 and
        // U+2029. Input that is empty, blank or made only of breaks leaves the earlier name.
        QTest::newRow("one line") << "Ann" << "Ann";
        QTest::newRow("line feeds") << "Ann\nLee" << "Ann Lee";
        QTest::newRow("every kind of break") << QString("A\r\nB\rC") + QChar(0x2028) + "D" + QChar(0x2029) + "E"
                                             << "A B C D E";
        QTest::newRow("empty") << "" << "Speaker";
        QTest::newRow("blanks") << "  " << "Speaker";
        QTest::newRow("breaks only") << "\n\r\n " << "Speaker";
    }

    void speakerNameIsOneLineAndNeverBlank()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const VoskSpeakerInfo spk = m_cp->database()->findOrNewSpeaker({1, 0, 0}, 600, 0);
        // The name is set first, so a refused input has a known value, "Speaker", to fall back to.
        QVERIFY(m_cp->database()->updateSpeakerName(spk.id, "Speaker"));
        storeSeg(m_cp, " w", 0, spk.id);
        ConversationsItemModel m;
        QString err;
        QVERIFY(m.init(err));
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        // Even a refused name returns true and leaves lastErr empty; only the stored value shows
        // that it was refused.
        QVERIFY(m.updateSpeakerName(0, typed));
        QCOMPARE(m.lastErr(), QString());
        QCOMPARE(at(m, 0, Roles::SpeakerRole).toString(), stored);
        QString inDb;
        for (const VoskSpeakerInfo& s : m_cp->database()->speakers())
            if (s.id == spk.id)
                inDb = s.name;
        QCOMPARE(inDb, stored);
        // The views read the name again, the refused one included.
        QCOMPARE(changed.count(), 1);
    }

    void updateSegHtmlStoresTheNormalisedText()
    {
        storeSeg(m_cp, " a", 1, 1);
        ConversationsItemModel m;
        QString err;
        QVERIFY(m.init(err));
        // The test reads back whatever the database stored rather than spelling out the normalised
        // form, and expects the model row to show the same text.
        QVERIFY(m.updateSegHtml(0, "<b>bold</b> text"));
        const QString stored = m_cp->database()->segs(-1).first().html;
        QCOMPARE(at(m, 0, Roles::MessageRole).toString(), stored);
        // Row 1 is the partial row, which has no stored html to update.
        QVERIFY(!m.updateSegHtml(1, "x"));
    }

    void removeHighLight_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<qint64>("hlId");
        QTest::addColumn<QString>("expected");
        const QString a5 = "<a href=\"#hl5\" style=\"background-color:#A7E4FB;color:#333333;\">five &amp; more</a>";
        const QString a55 = "<a href=\"#hl55\" style=\"background-color:#A7E4FB;color:#333333;\">fifty</a>";
        // An anchor whose href is exactly "#hl" plus the id is replaced by its inner text. Id 5
        // must not match "#hl55", tag case does not matter, and every anchor with the id goes.
        // Entities are kept as written.
        QTest::newRow("own id") << " x " + a5 + " y" << qint64(5) << " x five &amp; more y";
        QTest::newRow("5 does not match 55") << a55 << qint64(5) << a55;
        QTest::newRow("55 matches itself") << a55 << qint64(55) << "fifty";
        QTest::newRow("upper-case tags") << "<A HREF=\"#hl5\">Up</A>" << qint64(5) << "Up";
        QTest::newRow("two anchors of one id") << a5 + "|" + a5 << qint64(5) << "five &amp; more|five &amp; more";
        // When the id is absent the text is still rewritten: CRLF and runs of line feeds each
        // become one <br/>, so "two\n\nthree" gives a single break.
        QTest::newRow("absent id, line feeds") << "one\r\ntwo\n\nthree" << qint64(9) << "one<br/>two<br/>three";
        QTest::newRow("markup in plain inner text") << "<a href=\"#hl5\">a &lt;b&gt;</a>" << qint64(5) << "a &lt;b&gt;";
    }

    void removeHighLight()
    {
        QFETCH(QString, html);
        QFETCH(qint64, hlId);
        QFETCH(QString, expected);
        QCOMPARE(RichText::unwrapHighlight(html, hlId), expected);
    }

    void removeHighLightStoresOnlyChanges()
    {
        const VoskProSeg seg = storeSeg(m_cp, "<a href=\"#hl5\">hi</a>", 1, 1);
        ConversationsItemModel m;
        QString err;
        QVERIFY(m.init(err));
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        // Id 77 is not in the html, so nothing is stored and no dataChanged is sent.
        m.removeHighLight(seg.id, 77);
        QCOMPARE(changed.count(), 0);
        m.removeHighLight(seg.id, 5);
        // Id 5 matches, so the row is rewritten once and the database loses the anchor but keeps
        // its text.
        QCOMPARE(changed.count(), 1);
        const QString stored = m_cp->database()->segs(-1).first().html;
        QVERIFY2(!stored.contains("#hl5") && stored.contains("hi"), qPrintable(stored));
    }

    void clearConvertTmpDropsTheItemsRows()
    {
        // The fifth argument groups segments: one row with 0 and two with 4.
        storeSeg(m_cp, " live", 1, 1, 0);
        storeSeg(m_cp, " file", 2, 1, 4);
        storeSeg(m_cp, " file2", 3, 1, 4);
        ConversationsItemModel m;
        QString err;
        QVERIFY(m.init(err));
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        // Clearing group 4 sends rowsRemoved twice, once for each of its rows. The live row and
        // the partial row remain.
        m.onAfterClearConvertTmp(4);
        QCOMPARE(removed.count(), 2);
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(at(m, 0, Roles::MessageRole).toString(), QString(" live"));
    }

    // Damage that the opening's key check (page 1) cannot see must fail the opening, and nothing
    // may be written into the damaged file.
    void damagedPageFailsTheOpening()
    {
        // The large repeated html over 300 segments makes the file span more than 40 pages, so
        // segment pages lie far past the schema pages.
        const QString html = QStringLiteral(" hello world one two three four five six seven eight nine").repeated(20);
        for (int i = 0; i < 300; ++i)
            storeSeg(m_cp, html, float(i), 1);
        // A comment item is added so that the comment model has stored data to load as well.
        QVERIFY(m_cp->database()->addCItem(1, QStringLiteral("hello"), 2).value("id").toLongLong() > 0);
        const QString url = m_cp->projectUrl();
        const QString file = m_cp->projectDir().absoluteFilePath(QStringLiteral("data"));
        // The project is closed so that the test can write into the database file directly.
        ProjectsMgr::instance()->existProject();

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 pages = f.size() / 4096;
        QVERIFY2(pages > 40, qPrintable(QString::number(pages)));
        // Past the schema pages every page belongs to the segments.
        const qint64 at = (pages * 3 / 4) * 4096 + QRandomGenerator::global()->bounded(4096 - 16);
        QByteArray noise(16, Qt::Uninitialized);
        for (char& c : noise)
            c = char(QRandomGenerator::global()->bounded(256));
        QVERIFY(f.seek(at));
        QCOMPARE(f.write(noise), qint64(16));
        f.close();
        // The damaged bytes are kept so the file can be compared after the failed opening.
        const QByteArray damaged = readAll(file);

        QVERIFY(ProjectsMgr::instance()->enterProject(url));
        ConversationsItemModel conversations;
        CommentItemModel comments;
        InitablesThread initer;
        // The thread runs the inits in list order: controller, conversations, comments.
        // initFinished carries success and an error text.
        initer.setInits({QVariant::fromValue<QObject*>(ProjectsMgr::instance()->cp()),
                         QVariant::fromValue<QObject*>(&conversations), QVariant::fromValue<QObject*>(&comments)});
        QSignalSpy done(&initer, &InitablesThread::initFinished);
        initer.start();
        QVERIFY(done.wait(30000));
        QCOMPARE(done.at(0).at(0).toBool(), false);
        const QString err = done.at(0).at(1).toString();
        QVERIFY(!err.isEmpty());
        // The reported error is the one the conversations model kept, so its own load is where the
        // damage surfaces.
        QCOMPARE(conversations.lastErr(), err);
        // The thread must have ended before the project is left and its objects are deleted.
        initer.wait();

        ProjectsMgr::instance()->existProject();
        // Runs the pending deleteLater calls, so any object that could still write has gone before
        // the file is compared byte for byte.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(readAll(file), damaged);
    }

private:
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        // Returns an empty array when the file cannot be opened, so the comparison fails rather
        // than passing on a read error.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

QTEST_MAIN(TestConversationsItemModel)
#include "tst_conversationsitemmodel.moc"
