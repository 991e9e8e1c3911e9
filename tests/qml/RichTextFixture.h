#pragma once
// What the rich-text page tests add to the page fixture: the clipboard, huge pictures written
// without holding their pixels, and the process's peak memory.

#include "BlankPng.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QUrl>

class RichTextFixture : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void setClipboardHtml(const QString& html, const QString& text)
    {
        auto* mime = new QMimeData;
        if (!html.isEmpty())
            mime->setHtml(html);
        mime->setText(text);
        QGuiApplication::clipboard()->setMimeData(mime);
    }

    // A grey PNG of w × h pixels at `path` (a file URL or a local path) in a small file.
    Q_INVOKABLE bool blankPng(const QString& path, int w, int h)
    {
        const QString local = path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile() : path;
        QDir().mkpath(QFileInfo(local).absolutePath());
        return blankpng::write(local, quint32(w), quint32(h));
    }

    // The names in a project's "images" folder, hidden ones included.
    Q_INVOKABLE QStringList images(const QString& projectUrl) const
    {
        return QDir(QUrl(projectUrl).toLocalFile() + QStringLiteral("/images"))
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Starts a new peak for peakMemoryMb.
    Q_INVOKABLE bool resetPeakMemory() const
    {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
    }

    // VmHWM of this process in megabytes; -1 when unreadable.
    Q_INVOKABLE int peakMemoryMb() const
    {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return int(line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024);
        return -1;
    }
};
