#pragma once

#include <QMutex>
#include <QThread>
#include <QVariantList>

// Runs `init` of each object of `inits` in order on its own thread and reports one result.
class InitablesThread : public QThread
{
    Q_OBJECT
    Q_PROPERTY(QVariantList inits READ inits WRITE setInits NOTIFY initsChanged)
    // Announced on the owner's thread, so a page can wait for a run before it goes.
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
public:
    explicit InitablesThread(QObject* parent = nullptr);
    // A page may go while a run is inside an `init`: that `init` is finished, then the run ends.
    ~InitablesThread() override;

    QVariantList inits() const;
    void setInits(const QVariantList& inits);

signals:
    void initsChanged();
    void initFinished(bool res, QString err);
    void runningChanged();

protected:
    void run() override;

private:
    void runInits();

    mutable QMutex m_mutex;
    QVariantList m_inits;
};
