#pragma once

#include <QAtomicInt>
#include <QObject>
#include <QString>

// Reports the end of one playback request, exactly once.
class VoskPlaybackNotif : public QObject
{
    Q_OBJECT
public:
    explicit VoskPlaybackNotif(QObject* parent = nullptr);

    int idx() const { return m_idx; }
    void setIdx(int idx) { m_idx = idx; }
    bool hasEnded() const { return m_ended.loadAcquire() != 0; }

public Q_SLOTS:
    // The first call emits playEnded; later calls do nothing.
    void notifyEnded(bool hasErr, const QString& err);

Q_SIGNALS:
    void playEnded(bool hasErr, const QString& err);

private:
    QAtomicInt m_ended{0};
    int m_idx = 0;
};
