#pragma once

#include <QAbstractItemModel>

#include <atomic>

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
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    virtual QString itemName(int row) const = 0;
    virtual QString itemErr(int row) const = 0;
    virtual int itemStatus(int row) const = 0;
    virtual int itemProgress(int row) const = 0;
    virtual void wait() = 0;

signals:
    void finishedChanged();
    void totalChanged();
    void totalFinishedChanged();
    void canceled();

private:
    std::atomic<int> m_finished{0};
    std::atomic<int> m_total{0};
    std::atomic<bool> m_canceled{false};
    std::atomic<bool> m_totalFinished{false};
};
