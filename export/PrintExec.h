#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class QPagedPaintDevice;
struct PrintPageCore;

// Runs a page painter over its list, one item per turn of the event loop, so the window stays
// responsive. Lives and paints on the GUI thread; the device stays the caller's and must
// outlive the engine.
class PrintExec : public QObject
{
    Q_OBJECT
public:
    ~PrintExec() override;

    QPagedPaintDevice* printerDevice() const;
    // Set when the device could not be painted on or an item could not be placed.
    bool hasFailed() const { return m_failed; }
    QString err() const { return m_err; }

public slots:
    void start();
    // Stops between items and closes the document as it stands; no finished() follows.
    void setCancel();
    // Paints the whole list in one call, letting pending events run after each item.
    void exec();

signals:
    void updateProgress(int cur, int total);
    // Once, when the list is done or could not be continued.
    void finished();

protected:
    explicit PrintExec(QObject* parent);
    void reset();
    virtual PrintPageCore& core() = 0;
    virtual int itemCount() const = 0;
    virtual bool printItem(int index) = 0;

private slots:
    void printNextContinue();
    bool printNext();

private:
    void beginPages();

    bool m_failed = false;
    bool m_done = false;
    QString m_err;
    std::atomic_bool m_canceled{false};
    int m_index = 0;
    int m_total = 0;
};
