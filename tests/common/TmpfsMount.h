#pragma once
// A small tmpfs mounted for one test, to fill a disk for real. Mounting needs root; without it
// `isMounted` is false and the test skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

class TmpfsMount
{
public:
    TmpfsMount(const QString& dir, qint64 bytes)
        : m_dir(QDir(dir).absolutePath())
    {
        QDir().mkpath(m_dir);
        const QByteArray opts = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(m_dir).constData(), "tmpfs", 0, opts.constData()) == 0)
            m_mounted = true;
        else
            m_err = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_err; }
    QString path() const { return m_dir; }

    // Writes zeros into `name` until the file system refuses more.
    qint64 fill(const QString& name) const
    {
        QFile f(QDir(m_dir).filePath(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return 0;
        const QByteArray block(4096, '\0');
        qint64 total = 0;
        for (;;) {
            const qint64 n = f.write(block);
            if (n <= 0)
                break;
            total += n;
        }
        // The last pages may take single bytes still.
        while (f.write("\0", 1) == 1)
            ++total;
        return total;
    }

private:
    QString m_dir;
    bool m_mounted = false;
    QString m_err;
};
