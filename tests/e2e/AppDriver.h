#pragma once
// Drives the built program as a person would: starts it as a child process under a window
// manager on the test's display, finds its windows by title, clicks, types and presses keys with
// xdotool, waits for what can be seen change (a window, a file, a colour on the screen) and
// saves screenshots of the whole screen into the build folder.

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

#include <functional>

class AppDriver
{
public:
    // `shotDir`: a folder of the build tree for this run's screenshots; a run under a locale
    // other than C keeps its own beside it ("<shotDir>-de_DE.UTF-8").
    explicit AppDriver(const QString& shotDir)
        : m_shotDir(shotDir + localeSuffix())
    {
        QDir().mkpath(m_shotDir);
    }

    ~AppDriver()
    {
        stopApp();
        if (m_wm.state() != QProcess::NotRunning) {
            m_wm.terminate();
            if (!m_wm.waitForFinished(5000))
                m_wm.kill();
            m_wm.waitForFinished(5000);
        }
    }

    AppDriver(const AppDriver&) = delete;
    AppDriver& operator=(const AppDriver&) = delete;

    // Polls `cond` until it holds or `ms` have passed; events keep flowing meanwhile.
    static bool waitFor(const std::function<bool()>& cond, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!cond()) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(100);
        }
        return true;
    }

    static QString run(const QString& program, const QStringList& args, bool* ok = nullptr)
    {
        QProcess p;
        p.start(program, args);
        const bool done = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (ok)
            *ok = done;
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    static bool xdo(const QStringList& args)
    {
        bool ok = false;
        run(QStringLiteral("xdotool"), args, &ok);
        return ok;
    }

    // The window manager activates a window when it maps, so typing reaches the window just opened.
    bool startWindowManager()
    {
        m_wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_wm.waitForStarted())
            return false;
        return waitFor(
            [] {
                return run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"})
                    .contains(QLatin1String("window id"));
            },
            10000);
    }

    // Starts the program with the driver's environment plus `env`; stdout and stderr go to the test's.
    bool start(const QString& program, const QProcessEnvironment& env)
    {
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(program, QStringList());
        return m_app.waitForStarted();
    }

    QProcess& app() { return m_app; }
    bool appRunning() const { return m_app.state() != QProcess::NotRunning; }

    bool waitAppExit(int ms) { return m_app.state() == QProcess::NotRunning || m_app.waitForFinished(ms); }

    void stopApp()
    {
        if (m_app.state() == QProcess::NotRunning)
            return;
        m_app.terminate();
        if (!m_app.waitForFinished(10000))
            m_app.kill();
        m_app.waitForFinished(5000);
    }

    // The visible windows whose whole title is `title`, newest last.
    static QStringList windows(const QString& title)
    {
        const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
        return run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", pattern})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static QString waitWindow(const QString& title, int ms = 30000)
    {
        QString wid;
        waitFor(
            [&] {
                const QStringList w = windows(title);
                wid = w.isEmpty() ? QString() : w.constLast();
                return !wid.isEmpty();
            },
            ms);
        return wid;
    }

    static bool waitWindowGone(const QString& title, int ms = 30000)
    {
        return waitFor([&] { return windows(title).isEmpty(); }, ms);
    }

    static QRect geometry(const QString& wid)
    {
        const QString out = run(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", wid});
        QRect r;
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            const int eq = line.indexOf(QLatin1Char('='));
            const QString k = line.left(eq);
            const int v = line.mid(eq + 1).toInt();
            if (k == QLatin1String("X"))
                r.moveLeft(v);
            else if (k == QLatin1String("Y"))
                r.moveTop(v);
            else if (k == QLatin1String("WIDTH"))
                r.setWidth(v);
            else if (k == QLatin1String("HEIGHT"))
                r.setHeight(v);
        }
        return r;
    }

    // A window that has stopped moving: the window manager places a window after mapping it.
    static QRect settledGeometry(const QString& wid)
    {
        QRect last = geometry(wid);
        waitFor(
            [&] {
                QTest::qWait(150);
                const QRect now = geometry(wid);
                const bool same = now == last;
                last = now;
                return same;
            },
            5000);
        return last;
    }

    static bool moveTo(QPoint p) { return xdo({"mousemove", QString::number(p.x()), QString::number(p.y())}); }

    static bool click(QPoint p)
    {
        return xdo({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    }

    static bool doubleClick(QPoint p)
    {
        return xdo({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "--repeat", "2", "1"});
    }

    // Points relative to the window's top-left corner, as its layout places its items.
    static bool clickIn(const QString& wid, QPoint p)
    {
        return xdo({"mousemove", "--window", wid, QString::number(p.x()), QString::number(p.y()), "click", "1"});
    }

    static bool moveIn(const QString& wid, QPoint p)
    {
        return xdo({"mousemove", "--window", wid, QString::number(p.x()), QString::number(p.y())});
    }

    static bool type(const QString& text) { return xdo({"type", "--delay", "20", text}); }
    static bool key(const QString& keys) { return xdo({"key", keys}); }

    // The whole screen, saved as `<name>.png` in the run's folder. Read through the display like
    // `import -window root` (the same pixels) but in a fraction of its time, so the moment is kept.
    QImage shot(const QString& name)
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QImage img = screen ? screen->grabWindow(0).toImage() : QImage();
        if (!img.isNull())
            img.save(m_shotDir + QLatin1Char('/') + name + QStringLiteral(".png"));
        return img;
    }

    // What the window shows, read from the screen by this process (as fast as the display
    // answers, unlike a saved screenshot); empty when the window is gone.
    static QImage grab(const QString& wid)
    {
        const QRect g = geometry(wid);
        QScreen* screen = QGuiApplication::primaryScreen();
        if (g.isEmpty() || !screen)
            return QImage();
        return screen->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
    }

    // Waits until `cond` holds for what the window shows.
    bool waitShown(const QString& wid, const std::function<bool(const QImage&)>& cond, int ms = 30000)
    {
        return waitFor(
            [&] {
                const QImage img = grab(wid);
                return !img.isNull() && cond(img);
            },
            ms);
    }

    // Pixels of `area` within `tolerance` of `color` per channel.
    static QVector<QPoint> pixels(const QImage& img, const QRect& area, const QColor& color, int tolerance = 8)
    {
        QVector<QPoint> out;
        const QRect r = area.intersected(img.rect());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (qAbs(c.red() - color.red()) <= tolerance && qAbs(c.green() - color.green()) <= tolerance &&
                    qAbs(c.blue() - color.blue()) <= tolerance)
                    out << QPoint(x, y);
            }
        }
        return out;
    }

    // Centres of the blobs of `color` in `area` at least `minSide` pixels high, top to bottom: a row of
    // buttons of one colour in one column, as the eye finds them.
    static QVector<QPoint> blobsInColumn(const QImage& img, const QRect& area, const QColor& color, int minSide)
    {
        QVector<int> rows(img.height(), 0);
        QVector<int> sumX(img.height(), 0);
        for (const QPoint& p : pixels(img, area, color)) {
            rows[p.y()]++;
            sumX[p.y()] += p.x();
        }
        QVector<QPoint> out;
        int start = -1;
        long sx = 0, n = 0;
        for (int y = 0; y <= img.height(); ++y) {
            const bool on = y < img.height() && rows[y] > 0;
            if (on) {
                if (start < 0)
                    start = y;
                sx += sumX[y];
                n += rows[y];
            } else if (start >= 0) {
                if (y - start >= minSide)
                    out << QPoint(int(sx / n), (start + y - 1) / 2);
                start = -1;
                sx = n = 0;
            }
        }
        return out;
    }

private:
    static QString localeSuffix()
    {
        const QByteArray lc = qEnvironmentVariableIsEmpty("LC_ALL") ? qgetenv("LANG") : qgetenv("LC_ALL");
        if (lc.isEmpty() || lc == "C" || lc == "POSIX" || lc.startsWith("C."))
            return QString();
        return QLatin1Char('-') + QString::fromLatin1(lc);
    }

    QString m_shotDir;
    QProcess m_wm;
    QProcess m_app;
};
