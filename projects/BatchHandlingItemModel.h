#pragma once

#include <QAbstractItemModel>

#include <atomic>
#include <memory>
#include <vector>

// Base of the batch list models: one row per item with its name, error, status and progress.
class BatchHandlingItemModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(int finished READ finished WRITE setFinished NOTIFY finishedChanged)
    Q_PROPERTY(int total READ total WRITE setTotal NOTIFY totalChanged)
    Q_PROPERTY(bool totalFinished READ totalFinished WRITE setTotalFinished NOTIFY totalFinishedChanged)
public:
    enum Roles { IdxRole = 1, DataRole = 2 };

    explicit BatchHandlingItemModel(QObject* parent = nullptr);

    int finished() const { return m_finished; }
    void setFinished(int v);
    int total() const { return m_total; }
    void setTotal(int v);
    bool totalFinished() const { return m_totalFinished; }
    void setTotalFinished(bool v);

    // Sets the flag, tells the page, then lets the derived model end its work.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE bool isCanceled() const { return m_canceled; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString itemName(int row) const;
    QString itemErr(int row) const;
    int itemStatus(int row) const;
    int itemProgress(int row) const;
    virtual void wait() = 0;

signals:
    void finishedChanged();
    void totalChanged();
    void totalFinishedChanged();
    void canceled();

protected:
    // What every row shows; a derived model's item adds its own fields. Status and progress may
    // be set from a worker thread.
    struct Row
    {
        virtual ~Row() = default;
        QString name;
        QString err;
        std::atomic<int> status{0}; // 0 running, 1 done, -1 failed
        std::atomic<int> progress{0};
    };

    // Adds a row at the end; the caller announces the insertion.
    void appendRow(std::unique_ptr<Row> row) { m_rows.push_back(std::move(row)); }
    int rows() const { return int(m_rows.size()); }
    // Row `row` as the item type the derived model stored there.
    template <class Item>
    Item& rowAs(int row) const
    {
        return static_cast<Item&>(*m_rows.at(size_t(row)));
    }

private:
    std::vector<std::unique_ptr<Row>> m_rows;
    std::atomic<int> m_finished{0};
    std::atomic<int> m_total{0};
    std::atomic<bool> m_canceled{false};
    std::atomic<bool> m_totalFinished{false};
};
