#include "app/AppQuit.h"

#include "foundation/syserror.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectsMgr.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler's only work is one byte into the pipe; the event loop reads it. Once the quit road
// has started, a further signal ends the process at once, as if it were not caught: a quit that
// hangs can still be ended without SIGKILL.
int gSignalPipe[2] = {-1, -1};
AppQuit* gCatcher = nullptr;
volatile sig_atomic_t gQuitting = 0;
// SIGHUP: the terminal that started the program is gone. SIGQUIT (Ctrl+\) asks to end it too;
// the core dump it would leave is worth less than the open edit.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

extern "C" void onQuitSignal(int sig)
{
    if (gQuitting) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = SIG_DFL;
        ::sigaction(sig, &sa, nullptr);
        // Blocked while this handler runs; delivered, with its default action, on return.
        ::raise(sig);
        return;
    }
    gQuitting = 1;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

AppQuit::AppQuit(QObject* parent)
    : QObject(parent)
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // A desktop logout first asks to save: the edits are stored, the session may still go on.
        connect(app, &QGuiApplication::commitDataRequest, this, [this] { storeEdits(); });
        // Anything that ends the loop without passing here is caught before exec() returns.
        connect(app, &QCoreApplication::aboutToQuit, this, &AppQuit::leave);
    }
}

AppQuit::~AppQuit()
{
    if (gCatcher != this)
        return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
    delete m_notifier;
    ::close(gSignalPipe[0]);
    ::close(gSignalPipe[1]);
    gSignalPipe[0] = gSignalPipe[1] = -1;
    gCatcher = nullptr;
    gQuitting = 0;
}

bool AppQuit::catchSignals(QString* err)
{
    if (gCatcher == this)
        return true;
    if (gCatcher) {
        if (err)
            *err = QStringLiteral("The termination signals are already caught.");
        return false;
    }
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (err)
            *err = syserror::text(errno);
        return false;
    }
    gCatcher = this;
    gQuitting = m_left ? 1 : 0;
    m_notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AppQuit::onSignal);

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals) {
        if (::sigaction(sig, &sa, nullptr) != 0) {
            if (err)
                *err = syserror::text(errno);
            return false;
        }
    }
    return true;
}

void AppQuit::onSignal()
{
    char buf[16];
    while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {
    }
    quit();
}

void AppQuit::storeEdits()
{
    // An editor stores when it loses the focus: take it from every window, as a deactivation
    // would, then give it back.
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(w);
        if (!quick || !quick->activeFocusItem() || !quick->contentItem())
            continue;
        quick->contentItem()->setFocus(false);
        quick->contentItem()->setFocus(true);
    }
    emit storing();
}

void AppQuit::leave()
{
    if (m_left)
        return;
    m_left = true;
    if (gCatcher == this)
        gQuitting = 1;
    storeEdits();
    ProjectsMgr* mgr = ProjectsMgr::instance();
    const ProjectMainController* cp = mgr->cp();
    // A running conversion is left as the end of the process leaves it, so that the next opening
    // resumes it; a stop would drop its segments and end it for good.
    if (cp && (cp->isRunning() || cp->isStarting()) && cp->isConvertingFile())
        return;
    mgr->existProject();
}

void AppQuit::quit()
{
    leave();
    QCoreApplication::quit();
}
