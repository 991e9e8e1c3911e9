/*
 * Declares the transcript model: a list of stored segments followed by one partial row, with roles
 * for the QML delegate and invokable edits that report refusals through lastErr. Speakers are
 * looked up by id in a separate hash, so renaming one speaker reaches every row that names it.
 */
#pragma once

#include "projects/Initable.h"
#include "projects/VoskProSeg.h"
#include "projects/VoskSpeakerInfo.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPointer>

class ProjectMainController;

// The transcript of the open project: one row per stored segment, then the live partial row.
class ConversationsItemModel : public QAbstractItemModel, public Initable
{
    Q_OBJECT
    Q_INTERFACES(Initable)
    Q_PROPERTY(QString lastErr READ lastErr WRITE setLastErr NOTIFY lastErrChanged)
public:
    // Role values start after Qt::UserRole. roleNames maps each role to the name a QML delegate
    // reads, for example MessageRole to message.
    enum Roles {
        IdxRole = Qt::UserRole + 1,
        IdRole,
        SendRole,
        TimeRole,
        MessageRole,
        SpeakerRole,
        SpeakerColorRole,
        PartialRole,
        FstartRole,
        FendRole,
    };

    explicit ConversationsItemModel(QObject* parent = nullptr);

    bool init(QString& err) override;

    QString lastErr() const { return m_lastErr; }
    void setLastErr(const QString& v);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The partial row's number, equal to the segment count, so it moves down by one with each
    // finished segment.
    Q_INVOKABLE int partialIdx() const { return segments.size(); }
    Q_INVOKABLE bool play(int idx);
    Q_INVOKABLE bool updateSegHtml(int idx, QString html);
    Q_INVOKABLE bool updateSpeakerName(int idx, QString name);
    Q_INVOKABLE bool deleteSeg(int idx);
    Q_INVOKABLE void removeHighLight(qint64 segId, qint64 hlId);
    Q_INVOKABLE int idxFromSegId(qint64 segId) const;

signals:
    void newPartial();
    void lastErrChanged();
    void controllerChanged();
    void afterDeleteSeg(qint64 segId);

public slots:
    void partialResult(int dev, QString html);
    void newResult(VoskSpeakerInfo spk, VoskProSeg seg);
    void onAfterClearConvertTmp(qint64 convertId);

private:
    // True only for stored segments. The partial row's number is excluded, so edits and playback
    // never reach it.
    bool isSegRow(int idx) const { return idx >= 0 && idx < segments.size(); }
    void changed(int first, int last);
    void speakerRowsChanged(qint64 spkId);
    QString displayHtml(const VoskProSeg& seg) const;

    QList<VoskProSeg> segments;
    QHash<qint64, VoskSpeakerInfo> speakers;
    QString partialHtml;
    // Device of the latest partial text. A change of it rebuilds the partial row, and a value of 1
    // shows the row as sent.
    int partialDevice = 0;
    QPointer<ProjectMainController> controller;
    QString m_lastErr;
    // Segment id -> stored text and the text shown for it.
    mutable QHash<qint64, QPair<QString, QString>> m_display;
    // False only between the removal and re-insertion of the partial row, so counts match announcements.
    bool m_partialListed = true;
};
