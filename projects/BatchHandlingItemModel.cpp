/*
 * A flat list model whose base holds one Row object per item; derived models fill the rows and
 * read them back through rowAs. Views get the row number and a map of the row's fields. Counters
 * and flags are atomics, and each setter uses exchange so it emits its signal only when the value
 * actually changed.
 */
#include "projects/BatchHandlingItemModel.h"

#include <QVariantMap>

BatchHandlingItemModel::BatchHandlingItemModel(QObject* parent)
    : QAbstractItemModel(parent)
{}

void BatchHandlingItemModel::setFinished(int v)
{
    if (m_finished.exchange(v) != v)
        emit finishedChanged();
}

void BatchHandlingItemModel::setTotal(int v)
{
    if (m_total.exchange(v) != v)
        emit totalChanged();
}

void BatchHandlingItemModel::setTotalFinished(bool v)
{
    if (m_totalFinished.exchange(v) != v)
        emit totalFinishedChanged();
}

void BatchHandlingItemModel::cancel()
{
    // The flag is set before the signal, so handlers already see isCanceled() as true; then wait()
    // hands over to the derived model.
    m_canceled = true;
    emit canceled();
    wait();
}

QModelIndex BatchHandlingItemModel::index(int row, int column, const QModelIndex&) const
{
    // Indexes carry no internal pointer, and any row or column is accepted; data() checks the
    // range.
    return createIndex(row, column);
}

QModelIndex BatchHandlingItemModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int BatchHandlingItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows();
}

QString BatchHandlingItemModel::itemName(int row) const
{
    return m_rows.at(size_t(row))->name;
}

QString BatchHandlingItemModel::itemErr(int row) const
{
    return m_rows.at(size_t(row))->err;
}

int BatchHandlingItemModel::itemStatus(int row) const
{
    return m_rows.at(size_t(row))->status;
}

int BatchHandlingItemModel::itemProgress(int row) const
{
    return m_rows.at(size_t(row))->progress;
}

int BatchHandlingItemModel::columnCount(const QModelIndex&) const
{
    // The column count is zero, but data() checks only the row, so role-based views still get
    // their values.
    return 0;
}

QVariant BatchHandlingItemModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model() || index.row() >= rowCount())
        return QVariant();
    const int row = index.row();
    switch (role) {
    case IdxRole:
        return row;
    case DataRole:
        // status and progress are read atomically because a worker may be setting them.
        return QVariantMap{{"name", itemName(row)},
                           {"err", itemErr(row)},
                           {"status", itemStatus(row)},
                           {"progress", itemProgress(row)}};
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> BatchHandlingItemModel::roleNames() const
{
    return {{IdxRole, "idx"}, {DataRole, "d"}};
}
