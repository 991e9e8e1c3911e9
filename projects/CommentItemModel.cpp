/*
 * Lists the open project's comments and highlights, newest first, each as a database map with its
 * replies under "replies". init() loads them and subscribes to the controller. The add, reply and
 * remove calls write to the database first and only then change the list. Each of them clears
 * lastErr at the start and sets it on failure. Unsent reply text per comment stays in m_drafts
 * until a reply with the same words is stored, its comment is removed, or setDraft empties it. Row
 * numbers are exposed as the idx role, so every insertion or removal re-emits dataChanged for the
 * rows that shifted.
 */
#include "projects/CommentItemModel.h"

#include "projects/ProjectMainController.h"
#include "projects/ProjectsMgr.h"
#include "projects/VoskProDb.h"

#include <QTimer>

CommentItemModel::CommentItemModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_focusTimer(new QTimer(this))
{
    // Owned by the model: nothing is emitted once the model is gone.
    m_focusTimer->setSingleShot(true);
    // addComment restarts the timer. The change signal then fires once, kFocusDelayMs later, after
    // the new row is already in the list.
    m_focusTimer->setInterval(kFocusDelayMs);
    connect(m_focusTimer, &QTimer::timeout, this, &CommentItemModel::focusInputCItemIdChanged);
}

bool CommentItemModel::init(QString& err)
{
    ProjectMainController* cp = ProjectsMgr::instance()->cp();
    if (!cp) {
        // On failure nothing is loaded and nothing is connected.
        setLastErr(QStringLiteral("invalid controller."));
        err = m_lastErr;
        return false;
    }
    // Without an open database the list stays empty, but init still succeeds.
    if (const QSharedPointer<VoskProDb> db = cp->database()) {
        // A read that fails (a damaged page) fails the opening rather than showing no comments.
        bool ok = false;
        QList<CItemMap> rows = db->citems(&ok);
        // ok is overwritten by each read, so the loop stops at the first reply read that fails.
        for (int i = 0; ok && i < rows.size(); ++i)
            rows[i].insert(QStringLiteral("replies"),
                           db->replies(rows[i].value(QStringLiteral("id")).toLongLong(), &ok));
        if (!ok) {
            setLastErr(db->lastErr);
            err = m_lastErr;
            return false;
        }
        // Rows are appended only after every read has succeeded, so a failed init leaves the list
        // as it was.
        for (const CItemMap& row : qAsConst(rows))
            items.append(row);
    }
    // UniqueConnection keeps a repeated init from connecting the same slot twice.
    controller = cp;
    connect(cp, &ProjectMainController::newHighlight, this, &CommentItemModel::onMainCtrlNewHighLight,
            Qt::UniqueConnection);
    connect(cp, &ProjectMainController::afterClearConvertTmp, this, &CommentItemModel::onAfterClearConvertTmp,
            Qt::UniqueConnection);
    return true;
}

void CommentItemModel::setLastErr(const QString& v)
{
    if (m_lastErr == v)
        return;
    m_lastErr = v;
    emit lastErrChanged();
}

void CommentItemModel::setFocusInputCItemId(qint64 v)
{
    if (m_focusInputCItemId == v)
        return;
    m_focusInputCItemId = v;
    emit focusInputCItemIdChanged();
}

QModelIndex CommentItemModel::index(int row, int column, const QModelIndex&) const
{
    return createIndex(row, column);
}

QModelIndex CommentItemModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int CommentItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : items.size();
}

int CommentItemModel::columnCount(const QModelIndex&) const
{
    return 0;
}

QVariant CommentItemModel::data(const QModelIndex& index, int role) const
{
    if (!isRow(index.row()))
        return QVariant();
    switch (role) {
    case IdxRole:
        return index.row();
    case DataRole:
        return items[index.row()];
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> CommentItemModel::roleNames() const
{
    return {{IdxRole, "idx"}, {DataRole, "d"}};
}

void CommentItemModel::insertFirst(const QVariant& item)
{
    beginInsertRows(QModelIndex(), 0, 0);
    items.prepend(item);
    endInsertRows();
    // Every older row moved down one: a view that keeps "idx" would address the wrong item.
    renumberFrom(0);
}

void CommentItemModel::renumberFrom(int first)
{
    if (first < items.size())
        emit dataChanged(index(first, 0), index(items.size() - 1, 0));
}

qint64 CommentItemModel::addItem(qint64 segId, const QString& text, int type)
{
    setLastErr(QString());
    // 0 means nothing was added; a stored item always has a non-zero id.
    if (!controller || text.isEmpty())
        return 0;
    const QSharedPointer<VoskProDb> db = controller->database();
    if (!db) {
        setLastErr(QStringLiteral("database not open."));
        return 0;
    }
    const CItemMap item = db->addCItem(segId, text, type);
    const qint64 id = item.value(QStringLiteral("id")).toLongLong();
    // An id of 0 in the returned map means the insert failed.
    if (id == 0) {
        setLastErr(db->lastErr);
        return 0;
    }
    insertFirst(item);
    return id;
}

qint64 CommentItemModel::addHighlight(qint64 segId, QString text)
{
    // Type 1 marks a highlight; removeCItem checks for it to emit highlightDeleted. Type 2 marks a
    // comment.
    return addItem(segId, text, 1);
}

qint64 CommentItemModel::addComment(qint64 segId, QString text)
{
    const qint64 id = addItem(segId, text, 2);
    // The id is set without emitting; the restarted timer emits later. Repeated calls within the
    // delay give only one signal, carrying the last id, which may be 0 after a failed add.
    m_focusInputCItemId = id;
    m_focusTimer->start();
    return id;
}

void CommentItemModel::onMainCtrlNewHighLight(QVariant hl)
{
    // The highlight is shown as given; nothing is written to the database here.
    insertFirst(hl);
}

void CommentItemModel::reloadReplies(int idx)
{
    // Assumes controller is set and idx is in range, as its callers check. Without a database the
    // replies are cleared.
    const QSharedPointer<VoskProDb> db = controller->database();
    QVariantMap row = items[idx].toMap();
    row.insert(QStringLiteral("replies"),
               db ? db->replies(row.value(QStringLiteral("id")).toLongLong()) : QVariantList());
    items[idx] = row;
    emit dataChanged(index(idx, 0), index(idx, 0));
}

bool CommentItemModel::addReply(int idx, QString text)
{
    setLastErr(QString());
    text = text.trimmed();
    if (!isRow(idx) || text.isEmpty() || !controller)
        return false;
    const QSharedPointer<VoskProDb> db = controller->database();
    const qint64 cid = items[idx].toMap().value(QStringLiteral("id")).toLongLong();
    const bool ok = db && db->addReply(cid, text);
    // The draft is sent when a reply of its words is stored.
    if (ok && m_drafts.value(cid).trimmed() == text)
        m_drafts.remove(cid);
    else if (!ok)
        setLastErr(db ? db->lastErr : QStringLiteral("database not open."));
    // Reloaded even after a failure, so the row shows what the database holds.
    reloadReplies(idx);
    return ok;
}

void CommentItemModel::setDraft(qint64 cid, const QString& text)
{
    // Whitespace-only text is kept here, but sendDrafts skips it.
    if (text.isEmpty())
        m_drafts.remove(cid);
    else
        m_drafts.insert(cid, text);
}

bool CommentItemModel::sendDrafts()
{
    bool all = true;
    QString firstErr;
    // The keys are copied first because addReply and the removal below change m_drafts during the
    // loop.
    const QList<qint64> ids = m_drafts.keys();
    for (qint64 cid : ids) {
        const int idx = idxFromCItemId(cid);
        // The comment is no longer listed, so its draft is dropped.
        if (idx < 0) {
            m_drafts.remove(cid);
            continue;
        }
        if (m_drafts.value(cid).trimmed().isEmpty())
            continue;
        // On success addReply also removes the draft, since it sends the draft's own words.
        if (addReply(idx, m_drafts.value(cid)))
            continue;
        // Each addReply clears lastErr, so the first error is kept here. For example, if the
        // second and third of three drafts fail, the result is false and lastErr holds the second
        // one's error.
        if (all)
            firstErr = m_lastErr;
        all = false;
    }
    setLastErr(firstErr);
    return all;
}

bool CommentItemModel::removeReply(int idx, qint64 replyId)
{
    setLastErr(QString());
    if (!isRow(idx) || !controller)
        return false;
    const QSharedPointer<VoskProDb> db = controller->database();
    const bool ok = db && db->deleteReply(replyId);
    if (!ok)
        setLastErr(db ? db->lastErr : QStringLiteral("database not open."));
    reloadReplies(idx);
    return ok;
}

void CommentItemModel::removeRow(int idx)
{
    beginRemoveRows(QModelIndex(), idx, idx);
    items.removeAt(idx);
    endRemoveRows();
}

bool CommentItemModel::removeCItem(qint64 segId, qint64 cid)
{
    setLastErr(QString());
    if (!controller)
        return false;
    const QSharedPointer<VoskProDb> db = controller->database();
    // The row stays when the database delete fails.
    if (!db || !db->deleteCItem(cid)) {
        setLastErr(db ? db->lastErr : QStringLiteral("database not open."));
        return false;
    }
    const int idx = idxFromCItemId(cid);
    // The item is gone from the database but was never listed, which still counts as success.
    if (idx < 0)
        return true;
    // The type is read before the row is removed.
    const int type = items[idx].toMap().value(QStringLiteral("type")).toInt();
    m_drafts.remove(cid);
    removeRow(idx);
    // The rows below moved up one.
    renumberFrom(idx);
    if (type == 1)
        emit highlightDeleted(segId, cid);
    return true;
}

int CommentItemModel::idxFromCItemId(qint64 cid) const
{
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].toMap().value(QStringLiteral("id")).toLongLong() == cid)
            return i;
    }
    return -1;
}

void CommentItemModel::removeWhere(const char* key, qint64 value)
{
    const QString k = QString::fromLatin1(key);
    // i does not advance after a removal, because the next row has moved into position i.
    for (int i = 0; i < items.size();) {
        if (items[i].toMap().value(k).toLongLong() != value) {
            ++i;
            continue;
        }
        m_drafts.remove(items[i].toMap().value(QStringLiteral("id")).toLongLong());
        removeRow(i);
    }
    // The whole list is renumbered once, after all removals.
    renumberFrom(0);
}

void CommentItemModel::onAfterDeleteSeg(qint64 segId)
{
    // Drops every listed item whose vres_id equals segId, with its draft.
    removeWhere("vres_id", segId);
}

void CommentItemModel::onAfterClearConvertTmp(qint64 convertId)
{
    // Drops every listed item whose item_id equals convertId, with its draft.
    removeWhere("item_id", convertId);
}
