/*
 * Shows the rows LangDb returns as a flat list model for QML, one language per row, read through
 * named roles rather than columns. The constructor loads the rows given for an empty keyword.
 * search swaps in a new result, announcing a full removal and then a full insertion so views
 * rebuild.
 */
#include "speech/VoskLangItemModel.h"

#include "speech/LangDb.h"

VoskLangItemModel::VoskLangItemModel(QObject* parent)
    : QAbstractItemModel(parent)
    , rows(LangDb::instance()->data(QString()))
{}

QModelIndex VoskLangItemModel::index(int row, int column, const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    return createIndex(row, column);
}

QModelIndex VoskLangItemModel::parent(const QModelIndex& child) const
{
    Q_UNUSED(child);
    return QModelIndex();
}

int VoskLangItemModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no row has children.
    return parent.isValid() ? 0 : rows.size();
}

int VoskLangItemModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    return 0;
}

QVariant VoskLangItemModel::data(const QModelIndex& index, int role) const
{
    // index() makes indexes without bounds checks, so a row outside the list gets an empty
    // QVariant here.
    if (index.row() < 0 || index.column() < 0 || index.row() >= rows.size())
        return QVariant();
    const Sqlite3Row& row = rows.at(index.row());
    switch (role) {
    case IdxRole:
        return index.row();
    case IdRole:
        return row.val(QStringLiteral("id")).toLongLong();
    case NameRole:
        return row.val(QStringLiteral("native")).toString();
    case FnRole:
        return row.val(QStringLiteral("fn")).toString();
    // A null column value reads as an empty string, so it counts as false.
    case HasSRole:
        return !row.val(QStringLiteral("file1")).toString().isEmpty();
    case HasHRole:
        return !row.val(QStringLiteral("file2")).toString().isEmpty();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> VoskLangItemModel::roleNames() const
{
    return {
        {IdxRole, "idx"}, {IdRole, "id"}, {NameRole, "name"}, {FnRole, "fn"}, {HasSRole, "has_s"}, {HasHRole, "has_h"},
    };
}

void VoskLangItemModel::search(const QString& kw)
{
    // Each step is skipped when its list is empty, because a first-to-last range of 0 to -1 is
    // invalid.
    if (!rows.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, rows.size() - 1);
        rows.clear();
        endRemoveRows();
    }
    QList<Sqlite3Row> found = LangDb::instance()->data(kw);
    if (!found.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, found.size() - 1);
        rows = std::move(found);
        endInsertRows();
    }
}
