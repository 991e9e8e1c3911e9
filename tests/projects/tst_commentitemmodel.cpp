/*
 * Tests CommentItemModel against a fresh encrypted project, which init() enters before each test
 * under the test function's name. Items are highlights and comments attached to stored segments; a
 * newly added item takes row 0 and pushes the older ones down. The cases cover replies and drafts,
 * deletion and its signals, row numbers a view holds across inserts and removals, refusals on a
 * full tmpfs disk, and the delayed focus notification.
 */
#include "ProjectFixture.h"
#include "TmpfsMount.h"

#include "projects/CommentItemModel.h"
#include "projects/ConversationsItemModel.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace fixture;

class TestCommentItemModel : public QObject
{
    Q_OBJECT
private:
    // Replaced by init() before each test function.
    ProjectMainController* m_cp = nullptr;
    QString m_err;

    // Lets fullDiskRefusesWithTheReason pass an lvalue to init() calls made inline.
    QString& err() { return m_err; }

    // The whole DataRole map of a row; an invalid index gives an empty map.
    static QVariantMap row(const CommentItemModel& m, int r)
    {
        return m.data(m.index(r, 0), CommentItemModel::DataRole).toMap();
    }

    // What a list view keeps of each row: the row number it read last, refreshed only by the
    // changes the model announces.
    struct ViewRows
    {
        // Persistent indexes follow rows as they move and become invalid when a row is removed;
        // idx holds the IdxRole value the view last read, in the same order.
        QList<QPersistentModelIndex> rows;
        QList<int> idx;

        explicit ViewRows(CommentItemModel& m)
        {
            for (int r = 0; r < m.rowCount(); ++r)
                add(m, r);
            // New rows are appended in the order they arrive, so list positions do not match row
            // numbers.
            QObject::connect(&m, &QAbstractItemModel::rowsInserted, [this, &m](const QModelIndex&, int f, int l) {
                for (int r = f; r <= l; ++r)
                    add(m, r);
            });
            // idx is refreshed only for tracked rows inside an announced change; if the model
            // shifted rows without announcing it, idx would stay stale and rowsKeepTheirNumbers
            // would see the mismatch.
            QObject::connect(&m, &QAbstractItemModel::dataChanged,
                             [this](const QModelIndex& tl, const QModelIndex& br) {
                                 for (int i = 0; i < rows.size(); ++i) {
                                     if (rows[i].isValid() && rows[i].row() >= tl.row() && rows[i].row() <= br.row())
                                         idx[i] = rows[i].data(CommentItemModel::IdxRole).toInt();
                                 }
                             });
        }
        void add(CommentItemModel& m, int r)
        {
            rows << QPersistentModelIndex(m.index(r, 0));
            idx << m.data(m.index(r, 0), CommentItemModel::IdxRole).toInt();
        }
    };

private slots:
    void init()
    {
        m_cp = enterNewProject(QString::fromLatin1(QTest::currentTestFunction()));
        QVERIFY(m_cp);
    }

    void addReplyRemove()
    {
        const VoskProSeg seg = storeSeg(m_cp, " one two", 1, 1);
        CommentItemModel m;
        QString err;
        QVERIFY(m.init(err));
        QCOMPARE(m.rowCount(), 0);

        const qint64 hl = m.addHighlight(seg.id, "one two");
        QVERIFY(hl > 0);
        QCOMPARE(m.rowCount(), 1);
        // A highlight's row has type 1 and, while it has no replies, no replies key at all.
        QCOMPARE(row(m, 0).value("type").toInt(), 1);
        QVERIFY(!row(m, 0).contains("replies"));

        const qint64 cm = m.addComment(seg.id, "two");
        QVERIFY(cm > 0);
        // The later comment takes row 0 and pushes the highlight to row 1; an unknown id gives -1.
        QCOMPARE(m.idxFromCItemId(cm), 0);
        QCOMPARE(m.idxFromCItemId(hl), 1);
        QCOMPARE(m.idxFromCItemId(12345), -1);

        // The reply is stored trimmed, and a reply of blanks stores nothing, so one reply remains.
        m.addReply(0, "  my words  ");
        m.addReply(0, "   ");
        const QVariantList replies = row(m, 0).value("replies").toList();
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.first().toMap().value("text").toString(), QString("my words"));
        m.removeReply(0, replies.first().toMap().value("id").toLongLong());
        QCOMPARE(row(m, 0).value("replies").toList().size(), 0);
        // A highlight with empty text is refused with 0.
        QCOMPARE(m.addHighlight(seg.id, QString()), qint64(0));

        // A new model reads the same from the database, replies attached.
        m.addReply(1, "note");
        CommentItemModel again;
        QVERIFY(again.init(err));
        QCOMPARE(again.rowCount(), 2);
        // The row is looked up by item id because a new model's row order is not assumed here.
        QCOMPARE(row(again, again.idxFromCItemId(hl)).value("replies").toList().size(), 1);
    }

    // Replies being written are kept by item, whatever row shows them, until sent or the item goes.
    void draftsAreSentByItem()
    {
        const VoskProSeg seg = storeSeg(m_cp, " one two", 1, 1);
        CommentItemModel m;
        QString err;
        QVERIFY(m.init(err));
        const qint64 a = m.addHighlight(seg.id, "one");
        const qint64 b = m.addHighlight(seg.id, "two");
        const qint64 c = m.addHighlight(seg.id, "one two");
        // Drafts are kept by item id, not by row; b's draft is blanks only.
        m.setDraft(a, " for a ");
        m.setDraft(b, "   ");
        m.setDraft(c, "for c");
        // Rows come and go above: the drafts stay with their items.
        QVERIFY(m.addHighlight(seg.id, "new") > 0);
        QCOMPARE(m.draft(a), QString(" for a "));
        // Removing an item drops its draft.
        QVERIFY(m.removeCItem(seg.id, c));
        QCOMPARE(m.draft(c), QString());

        // a's draft is stored trimmed and cleared, while b's blank draft is left as it is.
        QVERIFY(m.sendDrafts());
        QCOMPARE(m.lastErr(), QString());
        const QSharedPointer<VoskProDb> db = m_cp->database();
        QCOMPARE(db->replies(a).size(), 1);
        QCOMPARE(db->replies(a).first().toMap().value("text").toString(), QString("for a"));
        QCOMPARE(db->replies(b).size(), 0);
        QCOMPARE(m.draft(a), QString());
        // A blank draft is nothing to send.
        QCOMPARE(m.draft(b), QString("   "));
        // Sent once: a second leave stores nothing more.
        QVERIFY(m.sendDrafts());
        QCOMPARE(db->replies(a).size(), 1);
    }

    void deletedHighlightUnwrapsTheSegment()
    {
        const VoskProSeg seg = storeSeg(m_cp, " one two", 1, 1);
        ConversationsItemModel conv;
        CommentItemModel comments;
        QString err;
        QVERIFY(conv.init(err));
        QVERIFY(comments.init(err));
        // Deleting a highlight has to reach the conversation model so that the segment loses its
        // highlight markup.
        connect(&comments, &CommentItemModel::highlightDeleted, &conv, &ConversationsItemModel::removeHighLight);

        const qint64 hl = comments.addHighlight(seg.id, "one two");
        // The markup wraps the segment text in an anchor "#hl<id>", where id is the highlight's
        // item id.
        const QString wrapped =
            QStringLiteral("<a href=\"#hl%1\" style=\"background-color:#A7E4FB;color:#333333;\"> one two</a>").arg(hl);
        QVERIFY(conv.updateSegHtml(0, wrapped));
        QVERIFY(conv.data(conv.index(0, 0), ConversationsItemModel::MessageRole).toString().contains("#hl"));

        const qint64 cm = comments.addComment(seg.id, "two");
        QSignalSpy deleted(&comments, &CommentItemModel::highlightDeleted);
        comments.removeCItem(seg.id, cm);
        // Deleting a comment does not announce a highlight deletion.
        QCOMPARE(deleted.count(), 0);
        comments.removeCItem(seg.id, hl);
        QCOMPARE(deleted.count(), 1);
        // The signal carries the segment id, then the highlight id.
        QCOMPARE(deleted.at(0).at(0).toLongLong(), seg.id);
        QCOMPARE(deleted.at(0).at(1).toLongLong(), hl);
        QVERIFY(!conv.data(conv.index(0, 0), ConversationsItemModel::MessageRole).toString().contains("#hl"));
        QCOMPARE(comments.rowCount(), 0);
    }

    void deletedSegmentTakesItsItems()
    {
        const VoskProSeg a = storeSeg(m_cp, " a", 1, 1);
        const VoskProSeg b = storeSeg(m_cp, " b", 2, 1);
        CommentItemModel m;
        QString err;
        QVERIFY(m.init(err));
        m.addHighlight(a.id, "a");
        m.addComment(a.id, "a");
        m.addHighlight(b.id, "b");
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        // Both of a's items go, each with its own removal signal, and b's highlight stays.
        m.onAfterDeleteSeg(a.id);
        QCOMPARE(removed.count(), 2);
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(row(m, 0).value("vres_id").toLongLong(), b.id);
    }

    void highlightFromRecognitionIsRowZero()
    {
        CommentItemModel m;
        QString err;
        QVERIFY(m.init(err));
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        // The controller announces a highlight made during recognition, and the model inserts it
        // at row 0 from the map it is given.
        emit m_cp->newHighlight(QVariantMap{{"id", 3}, {"type", 1}, {"text", "x"}});
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(row(m, 0).value("id").toInt(), 3);
    }

    // Each step: "h<seg>" highlight, "c<seg>" comment, "n" highlight from recognition, "x<row>"
    // delete the item at that row, "s<seg>" delete that segment (0-based segment numbers).
    void rowsKeepTheirNumbers_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("comment above a highlight") << QStringList{"h0", "c1"};
        QTest::newRow("three items, the top one deleted") << QStringList{"h0", "c1", "h1", "x0"};
        QTest::newRow("a middle item deleted") << QStringList{"h0", "c1", "h1", "c0", "x1"};
        QTest::newRow("a segment's items deleted") << QStringList{"h0", "c1", "h0", "c1", "s0"};
        QTest::newRow("highlight from recognition above") << QStringList{"c0", "c1", "n"};
    }

    void rowsKeepTheirNumbers()
    {
        QFETCH(QStringList, steps);
        const QList<VoskProSeg> segs{storeSeg(m_cp, " a", 1, 1), storeSeg(m_cp, " b", 2, 1)};
        CommentItemModel m;
        QString err;
        QVERIFY(m.init(err));
        ViewRows view(m);
        for (const QString& step : steps) {
            // The number after the letter; for "n" it is 0 and unused.
            const int n = step.mid(1).toInt();
            switch (step.at(0).toLatin1()) {
            case 'h':
                QVERIFY(m.addHighlight(segs[n].id, "h"));
                break;
            case 'c':
                QVERIFY(m.addComment(segs[n].id, "c"));
                break;
            case 'n': {
                // Stored straight in the database and then announced, as a highlight from
                // recognition arrives.
                const CItemMap hl = m_cp->database()->addCItem(segs[0].id, "n", 1);
                emit m_cp->newHighlight(hl);
                break;
            }
            case 'x':
                // The segment and item ids are read from the row before it is removed.
                QVERIFY(m.removeCItem(row(m, n).value("vres_id").toLongLong(), row(m, n).value("id").toLongLong()));
                break;
            case 's':
                m.onAfterDeleteSeg(segs[n].id);
                break;
            }
        }
        // A reply sent through each shown row, by the number the view holds, reaches that row's item.
        int shown = 0;
        for (int i = 0; i < view.rows.size(); ++i) {
            if (!view.rows[i].isValid())
                continue;
            ++shown;
            // The number the view holds must equal the row's current position.
            QCOMPARE(view.idx[i], view.rows[i].row());
            const qint64 id = view.rows[i].data(CommentItemModel::DataRole).toMap().value("id").toLongLong();
            // The reply's text is the item's id, so the check below shows which item received it.
            QVERIFY(m.addReply(view.idx[i], QString::number(id)));
        }
        // Every row of the model must be one the view still tracks.
        QCOMPARE(shown, m.rowCount());
        for (int r = 0; r < m.rowCount(); ++r) {
            const QVariantList replies = m_cp->database()->replies(row(m, r).value("id").toLongLong());
            QCOMPARE(replies.size(), 1);
            QCOMPARE(replies[0].toMap().value("text").toLongLong(), row(m, r).value("id").toLongLong());
        }
        // And the reply's removal through the same number.
        for (int i = 0; i < view.rows.size(); ++i) {
            if (!view.rows[i].isValid())
                continue;
            const QVariantList replies =
                view.rows[i].data(CommentItemModel::DataRole).toMap().value("replies").toList();
            // Removal goes through the view's number as well and must empty that row's replies.
            QVERIFY(m.removeReply(view.idx[i], replies.value(0).toMap().value("id").toLongLong()));
            QCOMPARE(view.rows[i].data(CommentItemModel::DataRole).toMap().value("replies").toList().size(), 0);
        }
    }

    // On a full disk nothing is stored, each refusal says why, and the rows show what is stored.
    void fullDiskRefusesWithTheReason()
    {
        QTemporaryDir tmp;
        // A 512 KiB tmpfs to fill up; the test is skipped where one cannot be mounted.
        TmpfsMount disk(tmp.filePath("disk"), 512 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + disk.error()));
        ProjectsMgr* mgr = ProjectsMgr::instance();
        const QString url = mgr->createProject("full", QUrl::fromLocalFile(disk.path()).toString(), "en-s", 0.5, true);
        QVERIFY(!url.isEmpty());
        QVERIFY(mgr->enterProject(url));
        QVERIFY(mgr->cp()->init(err()));
        ProjectMainController* cp = mgr->cp();
        const VoskProSeg seg = storeSeg(cp, " a", 1, 1);
        CommentItemModel m;
        QVERIFY(m.init(err()));
        const qint64 hl = m.addHighlight(seg.id, "a");
        QVERIFY(hl > 0);
        QVERIFY(m.addReply(0, "kept"));
        // Done before filling so that the next write needs new pages on the full disk.
        QVERIFY(truncateWal(cp->projectDir().absolutePath()));
        QVERIFY(disk.fill("filler") > 0);

        QVERIFY(!m.addReply(0, "lost words"));
        QVERIFY(!m.lastErr().isEmpty());
        // The refused reply is not shown; only "kept" remains.
        QCOMPARE(row(m, 0).value("replies").toList().size(), 1);
        QCOMPARE(m.addComment(seg.id, "a"), qint64(0));
        QVERIFY(!m.lastErr().isEmpty());
        QCOMPARE(m.rowCount(), 1);
        const qint64 kept = row(m, 0).value("replies").toList().value(0).toMap().value("id").toLongLong();
        QVERIFY(!m.removeReply(0, kept));
        QVERIFY(!m.lastErr().isEmpty());
        QCOMPARE(row(m, 0).value("replies").toList().size(), 1);
        QVERIFY(!m.removeCItem(seg.id, hl));
        QVERIFY(!m.lastErr().isEmpty());
        // The refused deletion leaves the highlight at row 0.
        QCOMPARE(m.idxFromCItemId(hl), 0);
        // A draft that cannot be sent waits for the next try.
        m.setDraft(hl, "waiting");
        QVERIFY(!m.sendDrafts());
        QVERIFY(!m.lastErr().isEmpty());
        QCOMPARE(m.draft(hl), QString("waiting"));
        // A refusal is not carried into the next success.
        QVERIFY(QFile::remove(QDir(disk.path()).filePath("filler")));
        QVERIFY(m.addReply(0, "stored"));
        QCOMPARE(m.lastErr(), QString());
        QVERIFY(m.sendDrafts());
        QCOMPARE(m.draft(hl), QString());
        // "kept", "stored" and the draft "waiting", sent once space was freed, make three.
        QCOMPARE(cp->database()->replies(hl).size(), 3);
        // Called while the tmpfs is still in scope.
        mgr->existProject();
    }

    void focusNotificationFollowsAddComment()
    {
        const VoskProSeg seg = storeSeg(m_cp, " a", 1, 1);
        CommentItemModel m;
        QString err;
        QVERIFY(m.init(err));
        QSignalSpy focus(&m, &CommentItemModel::focusInputCItemIdChanged);
        QElapsedTimer t;
        t.start();
        const qint64 id = m.addComment(seg.id, "a");
        // The signal is not sent at once, but the id is already set.
        QCOMPARE(focus.count(), 0);
        QCOMPARE(m.focusInputCItemId(), id);
        QVERIFY(focus.wait(2000));
        // The notification comes after a delay of about 190 ms or more.
        QVERIFY(t.elapsed() >= 190);

        // Also for a comment that was not made.
        focus.clear();
        // A comment with empty text is not made and resets the id to 0, yet the notification still
        // follows.
        QCOMPARE(m.addComment(seg.id, QString()), qint64(0));
        QCOMPARE(m.focusInputCItemId(), qint64(0));
        QVERIFY(focus.wait(2000));
    }

    void modelGoneBeforeTheNotification()
    {
        const VoskProSeg seg = storeSeg(m_cp, " a", 1, 1);
        auto* m = new CommentItemModel;
        QString err;
        QVERIFY(m->init(err));
        m->addComment(seg.id, "a");
        delete m;
        // Waits past the notification delay; the test passes only if nothing runs against the
        // deleted model.
        QTest::qWait(400); // nothing may touch the deleted model
    }
};

QTEST_MAIN(TestCommentItemModel)
#include "tst_commentitemmodel.moc"
