/*
 * Presents a project's transcript as a flat list model for QML views: one row per stored segment,
 * then one extra row for the recogniser's live partial text. init loads segments and speakers from
 * the controller's database and subscribes to its results. newResult appends a finished segment
 * ahead of the partial row, and partialResult rewrites the partial row. The edit methods write to
 * the database before changing the rows in memory. Row numbers are exposed as the idx role, so
 * every insertion or removal is followed by a dataChanged over the rows whose numbers moved.
 * Rendered HTML is cached per segment id until the stored text changes.
 */
#include "projects/ConversationsItemModel.h"

#include "foundation/BaseUtil.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectsMgr.h"
#include "projects/RichText.h"
#include "projects/VoskProDb.h"

#include <QRegularExpression>

ConversationsItemModel::ConversationsItemModel(QObject* parent)
    : QAbstractItemModel(parent)
{}

// Without a database the model stays empty but still follows the controller's results;
// UniqueConnection keeps a repeated init from delivering each result twice.
bool ConversationsItemModel::init(QString& err)
{
    ProjectMainController* cp = ProjectsMgr::instance()->cp();
    if (!cp) {
        setLastErr(QStringLiteral("invalid controller."));
        err = m_lastErr;
        return false;
    }
    controller = cp;
    if (const QSharedPointer<VoskProDb> db = cp->database()) {
        // A damaged file opens (only its first page is read then) and fails here: showing it as an
        // empty transcript would invite writing new segments into it.
        bool segsOk = false, speakersOk = false;
        const QList<VoskProSeg> rows = db->segs(-1, &segsOk);
        const QList<VoskSpeakerInfo> spks = segsOk ? db->speakers(&speakersOk) : QList<VoskSpeakerInfo>();
        if (!segsOk || !speakersOk) {
            setLastErr(db->lastErr);
            err = m_lastErr;
            return false;
        }
        segments.append(rows);
        for (const VoskSpeakerInfo& spk : spks)
            speakers.insert(spk.id, spk);
    }
    connect(cp, &ProjectMainController::partialResult, this, &ConversationsItemModel::partialResult,
            Qt::UniqueConnection);
    connect(cp, &ProjectMainController::newResult, this, &ConversationsItemModel::newResult, Qt::UniqueConnection);
    connect(cp, &ProjectMainController::afterClearConvertTmp, this, &ConversationsItemModel::onAfterClearConvertTmp,
            Qt::UniqueConnection);
    return true;
}

void ConversationsItemModel::setLastErr(const QString& v)
{
    if (m_lastErr == v)
        return;
    m_lastErr = v;
    emit lastErrChanged();
}

// Every row and column gets an index with no internal pointer, because the model has one flat
// level; parent is always invalid.
QModelIndex ConversationsItemModel::index(int row, int column, const QModelIndex&) const
{
    return createIndex(row, column);
}

QModelIndex ConversationsItemModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int ConversationsItemModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // With 3 segments this gives 4 rows, the partial row being row 3. It counts 3 only inside
    // partialResult's remove-and-insert.
    return segments.size() + (m_partialListed ? 1 : 0);
}

int ConversationsItemModel::columnCount(const QModelIndex&) const
{
    return 0;
}

QVariant ConversationsItemModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    // Row segments.size() is the partial row; any row beyond it gets an empty value.
    if (row < 0 || row > segments.size())
        return QVariant();
    const bool partial = row == segments.size();
    if (partial) {
        switch (role) {
        case IdxRole:
            return row;
        case IdRole:
            return qint64(0);
        case SendRole:
            return partialDevice == 1;
        case TimeRole:
        case SpeakerRole:
        case SpeakerColorRole:
            return QString();
        case MessageRole:
            return partialHtml;
        case PartialRole:
            return true;
        default:
            return QVariant();
        }
    }
    const VoskProSeg& seg = segments[row];
    switch (role) {
    case IdxRole:
        return row;
    case IdRole:
        return seg.id;
    case SendRole:
        return seg.device == 1;
    case TimeRole: {
        // start is in seconds: 2.5 becomes 2500 ms before formatting, and the float product is
        // truncated toward zero.
        const float ms = seg.start * 1000.0f;
        return BaseUtil::formatMSecs(qint64(ms));
    }
    case MessageRole:
        return displayHtml(seg);
    case SpeakerRole: {
        const auto it = speakers.constFind(seg.spk_id);
        return it == speakers.constEnd() ? QString() : it->name;
    }
    case SpeakerColorRole: {
        const auto it = speakers.constFind(seg.spk_id);
        // An unknown speaker, or one with no stored colour, is drawn in red.
        return it == speakers.constEnd() || it->color.isEmpty() ? QStringLiteral("red") : it->color;
    }
    case PartialRole:
        return false;
    case FstartRole:
        return double(seg.fstart);
    case FendRole:
        return double(seg.fend);
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> ConversationsItemModel::roleNames() const
{
    return {{IdxRole, "idx"},
            {IdRole, "id"},
            {SendRole, "send"},
            {TimeRole, "time"},
            {MessageRole, "message"},
            {SpeakerRole, "speaker"},
            {SpeakerColorRole, "speakerColor"},
            {PartialRole, "partial"},
            {FstartRole, "fstart"},
            {FendRole, "fend"}};
}

// An empty or negative range is ignored, so a caller may pass segments.size() - 1 when no segments
// remain, giving (0, -1).
void ConversationsItemModel::changed(int first, int last)
{
    if (first < 0 || last < first)
        return;
    emit dataChanged(index(first, 0), index(last, 0));
}

// The partial row always sits at segments.size(). Only a change of device removes and reinserts
// it; otherwise views get the new text through dataChanged alone.
void ConversationsItemModel::partialResult(int dev, QString html)
{
    const int row = segments.size();
    const bool deviceChanged = dev != partialDevice;
    partialDevice = dev;
    partialHtml = html;
    emit newPartial();
    if (deviceChanged) {
        // Views build the row afresh, on the side of the new source.
        beginRemoveRows(QModelIndex(), row, row);
        m_partialListed = false;
        endRemoveRows();
        beginInsertRows(QModelIndex(), row, row);
        m_partialListed = true;
        endInsertRows();
    }
    changed(row, row);
}

// The new segment takes the partial row's place at n, and the partial row moves to n + 1. With 3
// segments the new segment becomes row 3 and the partial row becomes row 4, so changed(3, 4)
// refreshes both. A speaker with the same id replaces the stored one.
void ConversationsItemModel::newResult(VoskSpeakerInfo spk, VoskProSeg seg)
{
    const int n = segments.size();
    beginInsertRows(QModelIndex(), n, n);
    segments.append(seg);
    speakers.insert(spk.id, spk);
    endInsertRows();
    partialHtml.clear();
    emit newPartial();
    changed(n, n + 1);
}

void ConversationsItemModel::onAfterClearConvertTmp(qint64 convertId)
{
    // i advances only when nothing was removed, because removeAt shifts the next segment into
    // position i.
    for (int i = 0; i < segments.size();) {
        if (segments[i].item_id != convertId) {
            ++i;
            continue;
        }
        beginRemoveRows(QModelIndex(), i, i);
        segments.removeAt(i);
        endRemoveRows();
    }
    // Every remaining row may have a new idx, so all of them are refreshed.
    changed(0, segments.size() - 1);
}

// The controller gets the row number together with the segment's frame range. The partial row and
// any row past it are refused.
bool ConversationsItemModel::play(int idx)
{
    if (!controller || !isSegRow(idx))
        return false;
    controller->play(idx, segments[idx].fstart, segments[idx].fend);
    return true;
}

bool ConversationsItemModel::updateSegHtml(int idx, QString html)
{
    if (!isSegRow(idx))
        return false;
    // The editor holds what displayHtml gave it: stand-ins point back at their pictures.
    html = RichText::fromDisplay(html);
    // Without a controller the change is kept in memory only. With one, a refused write leaves the
    // row as it was.
    if (controller) {
        const QSharedPointer<VoskProDb> db = controller->database();
        if (!db || !db->updateSegHtml(segments[idx].id, html)) {
            setLastErr(db ? db->lastErr : QStringLiteral("database not open."));
            return false;
        }
    }
    segments[idx].html = html;
    changed(idx, idx);
    return true;
}

bool ConversationsItemModel::updateSpeakerName(int idx, QString name)
{
    if (!isSegRow(idx))
        return false;
    const qint64 spkId = segments[idx].spk_id;
    // A name is one line; a blank one is refused and the rows show the stored name again.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+"));
    // Each run of line breaks becomes one space, so Ann, then CR LF, then Lee becomes "Ann Lee".
    name.replace(breaks, QStringLiteral(" "));
    const auto it = speakers.find(spkId);
    if (name.trimmed().isEmpty() || (it != speakers.end() && it->name == name)) {
        speakerRowsChanged(spkId);
        return true;
    }
    if (controller) {
        const QSharedPointer<VoskProDb> db = controller->database();
        if (!db || !db->updateSpeakerName(spkId, name)) {
            setLastErr(db ? db->lastErr : QStringLiteral("database not open."));
            return false;
        }
    }
    // The database was still written for a speaker id missing from the hash, but no row is
    // refreshed.
    if (it == speakers.end())
        return true;
    it->name = name;
    speakerRowsChanged(spkId);
    return true;
}

// Refreshes every row from the speaker's first to its last, including rows of other speakers in
// between. With no matching row, first stays -1 and changed does nothing.
void ConversationsItemModel::speakerRowsChanged(qint64 spkId)
{
    // Every row of that speaker shows the name, not only those near the edited one.
    int first = -1, last = -1;
    for (int i = 0; i < segments.size(); ++i) {
        if (segments[i].spk_id != spkId)
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    changed(first, last);
}

bool ConversationsItemModel::deleteSeg(int idx)
{
    if (!isSegRow(idx))
        return false;
    // The database row is deleted first; a refused delete changes nothing here.
    const qint64 id = segments[idx].id;
    if (controller) {
        const QSharedPointer<VoskProDb> db = controller->database();
        if (!db || !db->deleteSeg(id)) {
            setLastErr(db ? db->lastErr : QStringLiteral("database not open."));
            return false;
        }
    }
    // Playback is tied to a row number: the deleted row, and every row below it, moves away.
    if (controller && controller->playIdx() >= idx)
        controller->playStop();
    // Listeners hear of the deletion while the segment is still in the list; the cached rendering
    // is dropped after that.
    emit afterDeleteSeg(id);
    m_display.remove(id);
    beginRemoveRows(QModelIndex(), idx, idx);
    segments.removeAt(idx);
    endRemoveRows();
    // The rows from idx on moved up by one and now carry new idx values.
    changed(idx, segments.size() - 1);
    return true;
}

// With a controller, picture references are resolved against the project directory; without one
// the text is only sanitised.
QString ConversationsItemModel::displayHtml(const VoskProSeg& seg) const
{
    // Rows read their text again on every change; filtering and picture headers are read once.
    const auto it = m_display.constFind(seg.id);
    if (it != m_display.constEnd() && it->first == seg.html)
        return it->second;
    const QString shown = controller ? RichText::forDisplay(seg.html, controller->projectDir().absolutePath())
                                     : RichText::sanitize(seg.html);
    m_display.insert(seg.id, qMakePair(seg.html, shown));
    return shown;
}

void ConversationsItemModel::removeHighLight(qint64 segId, qint64 hlId)
{
    // Nothing happens for an unknown segment, without a controller, or when unwrapping leaves the
    // HTML unchanged.
    const int idx = idxFromSegId(segId);
    if (!controller || idx < 0)
        return;
    QString html = RichText::unwrapHighlight(segments[idx].html, hlId);
    if (html == segments[idx].html)
        return;
    segments[idx].html = html;
    if (const QSharedPointer<VoskProDb> db = controller->database()) {
        if (db->updateSegHtml(segId, html))
            segments[idx].html = html;
    }
    changed(idx, idx);
}

// Linear search over the segments; gives -1 when no segment has that id.
int ConversationsItemModel::idxFromSegId(qint64 segId) const
{
    for (int i = 0; i < segments.size(); ++i) {
        if (segments[i].id == segId)
            return i;
    }
    return -1;
}
