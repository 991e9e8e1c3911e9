#include "ProjectFixture.h"

#include "projects/CommentItemModel.h"
#include "projects/ConversationsItemModel.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace fixture;

class TestCommentItemModel : public QObject
{
    Q_OBJECT
private:
    ProjectMainController* m_cp = nullptr;

    static QVariantMap row(const CommentItemModel& m, int r)
    {
        return m.data(m.index(r, 0), CommentItemModel::DataRole).toMap();
    }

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
        QCOMPARE(row(m, 0).value("type").toInt(), 1);
        QVERIFY(!row(m, 0).contains("replies"));

        const qint64 cm = m.addComment(seg.id, "two");
        QVERIFY(cm > 0);
        QCOMPARE(m.idxFromCItemId(cm), 0);
        QCOMPARE(m.idxFromCItemId(hl), 1);
        QCOMPARE(m.idxFromCItemId(12345), -1);

        m.addReply(0, "  my words  ");
        m.addReply(0, "   ");
        const QVariantList replies = row(m, 0).value("replies").toList();
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.first().toMap().value("text").toString(), QString("my words"));
        m.removeReply(0, replies.first().toMap().value("id").toLongLong());
        QCOMPARE(row(m, 0).value("replies").toList().size(), 0);
        QCOMPARE(m.addHighlight(seg.id, QString()), qint64(0));

        // A new model reads the same from the database, replies attached.
        m.addReply(1, "note");
        CommentItemModel again;
        QVERIFY(again.init(err));
        QCOMPARE(again.rowCount(), 2);
        QCOMPARE(row(again, again.idxFromCItemId(hl)).value("replies").toList().size(), 1);
    }

    void deletedHighlightUnwrapsTheSegment()
    {
        const VoskProSeg seg = storeSeg(m_cp, " one two", 1, 1);
        ConversationsItemModel conv;
        CommentItemModel comments;
        QString err;
        QVERIFY(conv.init(err));
        QVERIFY(comments.init(err));
        connect(&comments, &CommentItemModel::highlightDeleted, &conv, &ConversationsItemModel::removeHighLight);

        const qint64 hl = comments.addHighlight(seg.id, "one two");
        const QString wrapped =
            QStringLiteral("<a href=\"#hl%1\" style=\"background-color:#A7E4FB;color:#333333;\"> one two</a>").arg(hl);
        QVERIFY(conv.updateSegHtml(0, wrapped));
        QVERIFY(conv.data(conv.index(0, 0), ConversationsItemModel::MessageRole).toString().contains("#hl"));

        const qint64 cm = comments.addComment(seg.id, "two");
        QSignalSpy deleted(&comments, &CommentItemModel::highlightDeleted);
        comments.removeCItem(seg.id, cm);
        QCOMPARE(deleted.count(), 0);
        comments.removeCItem(seg.id, hl);
        QCOMPARE(deleted.count(), 1);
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
        emit m_cp->newHighlight(QVariantMap{{"id", 3}, {"type", 1}, {"text", "x"}});
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(row(m, 0).value("id").toInt(), 3);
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
        QCOMPARE(focus.count(), 0);
        QCOMPARE(m.focusInputCItemId(), id);
        QVERIFY(focus.wait(2000));
        QVERIFY(t.elapsed() >= 190);

        // Also for a comment that was not made.
        focus.clear();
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
        QTest::qWait(400); // nothing may touch the deleted model
    }
};

QTEST_MAIN(TestCommentItemModel)
#include "tst_commentitemmodel.moc"
