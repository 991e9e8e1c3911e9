#pragma once

#include "projects/Initable.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QVariantList>

class ProjectMainController;
class QTimer;

// The highlights and comments of the open project, newest first, each with its replies.
class CommentItemModel : public QAbstractItemModel, public Initable
{
    Q_OBJECT
    Q_INTERFACES(Initable)
    Q_PROPERTY(QString lastErr READ lastErr WRITE setLastErr NOTIFY lastErrChanged)
    Q_PROPERTY(
        qint64 focusInputCItemId READ focusInputCItemId WRITE setFocusInputCItemId NOTIFY focusInputCItemIdChanged)
public:
    enum Roles { IdxRole = Qt::UserRole + 1, DataRole };

    explicit CommentItemModel(QObject* parent = nullptr);

    bool init(QString& err) override;

    QString lastErr() const { return m_lastErr; }
    void setLastErr(const QString& v);
    qint64 focusInputCItemId() const { return m_focusInputCItemId; }
    void setFocusInputCItemId(qint64 v);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Each operation empties lastErr first. A refused database change gives false (or id 0) with
    // the reason in lastErr; a row that does not exist, or a text of blanks, gives the same with
    // lastErr left empty.
    Q_INVOKABLE bool addReply(int idx, QString text);
    Q_INVOKABLE bool removeReply(int idx, qint64 replyId);
    Q_INVOKABLE qint64 addHighlight(qint64 segId, QString text);
    Q_INVOKABLE qint64 addComment(qint64 segId, QString text);
    Q_INVOKABLE bool removeCItem(qint64 segId, qint64 cid);
    Q_INVOKABLE int idxFromCItemId(qint64 cid) const;

    // The reply being written under an item, kept here so that it outlives the row showing it.
    Q_INVOKABLE QString draft(qint64 cid) const { return m_drafts.value(cid); }
    Q_INVOKABLE void setDraft(qint64 cid, const QString& text);
    // Sends every unsent reply, as on leaving the page. A draft that cannot be stored stays,
    // and the first reason is in lastErr; false then.
    Q_INVOKABLE bool sendDrafts();

    // How long the panel gets to build a new row before its reply field is asked to take the focus.
    static constexpr int kFocusDelayMs = 200;

signals:
    void highlightDeleted(qint64 segId, qint64 hlId);
    void lastErrChanged();
    void focusInputCItemIdChanged();

public slots:
    void onMainCtrlNewHighLight(QVariant hl);
    void onAfterDeleteSeg(qint64 segId);
    void onAfterClearConvertTmp(qint64 convertId);

private:
    qint64 addItem(qint64 segId, const QString& text, int type);
    void insertFirst(const QVariant& item);
    void reloadReplies(int idx);
    void removeRow(int idx);
    void removeWhere(const char* key, qint64 value);
    // The rows from `first` on changed their number ("idx").
    void renumberFrom(int first);
    bool isRow(int idx) const { return idx >= 0 && idx < items.size(); }

    QPointer<ProjectMainController> controller;
    QVariantList items;
    QHash<qint64, QString> m_drafts; // item id -> reply text not yet sent
    QString m_lastErr;
    qint64 m_focusInputCItemId = -1;
    QTimer* m_focusTimer = nullptr;
};
