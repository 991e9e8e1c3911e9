#pragma once

#include <QObject>

class QSocketNotifier;

// The one way out of the program. Whatever ends it (a window's close, the engine's quit, a
// termination signal, the session), the open editors first store their text and the open project
// is left, all before the event loop returns: after that the process ends at once.
class AppQuit : public QObject
{
    Q_OBJECT
public:
    explicit AppQuit(QObject* parent = nullptr);
    ~AppQuit() override;

    // Turns SIGTERM, SIGINT, SIGHUP and SIGQUIT into quit() from the event loop; once the quit
    // road has started (by a signal or otherwise), a further one ends the process at once with
    // that signal's default action. False with `err` when the handlers could not be set up;
    // only one instance catches them at a time.
    bool catchSignals(QString* err = nullptr);

    // Ends the editing in every window, so that each editor stores its text, and gives the
    // focus back; the session's save request uses it alone, since the session may go on.
    Q_INVOKABLE void storeEdits();
    // Stores the edits and leaves the open project, once; later calls do nothing.
    Q_INVOKABLE void leave();
    // Leaves, then ends the event loop.
    Q_INVOKABLE void quit();

    bool hasLeft() const { return m_left; }

signals:
    // Emitted while storing, for fields that do not store on their own (a reply being written).
    void storing();

private:
    void onSignal();

    QSocketNotifier* m_notifier = nullptr;
    bool m_left = false;
};
