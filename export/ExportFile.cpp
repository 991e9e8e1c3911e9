#include "export/ExportFile.h"

#include "foundation/pathutil.h"
#include "foundation/syserror.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The temporary file as a device without a buffer of its own: a write reaches the system at
// once, so its failure is seen, with the system's reason, by the call that made it.
class ExportFile::Device : public QIODevice
{
public:
    explicit Device(ExportFile* owner)
        : m_owner(owner)
    {}

    bool isSequential() const override { return false; }

    bool seek(qint64 pos) override
    {
        if (m_owner->m_fd < 0 || !m_owner->m_err.isEmpty())
            return false;
        if (::lseek(m_owner->m_fd, off_t(pos), SEEK_SET) < 0)
            return m_owner->failErrno(errno);
        return QIODevice::seek(pos);
    }

    qint64 size() const override
    {
        struct stat st;
        return m_owner->m_fd >= 0 && ::fstat(m_owner->m_fd, &st) == 0 ? qint64(st.st_size) : 0;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 len) override
    {
        if (m_owner->m_fd < 0 || !m_owner->m_err.isEmpty())
            return -1;
        // A short write is no success: the rest is tried at once, and its failure says why.
        if (const int err = pathutil::writeAll(m_owner->m_fd, data, len)) {
            m_owner->failErrno(err);
            return -1;
        }
        return len;
    }

private:
    ExportFile* m_owner;
};

QString ExportFile::fittedPath(const QDir& dir, const QString& name)
{
    const int room = pathutil::nameMax(dir) - kTempExtra;
    return dir.absoluteFilePath(pathutil::fitFileName(name, room));
}

ExportFile::ExportFile(QString path)
    : m_path(std::move(path))
    , m_device(std::make_unique<Device>(this))
{}

ExportFile::~ExportFile()
{
    if (!m_committed)
        discard();
}

QString ExportFile::fileName() const
{
    return QFileInfo(m_path).fileName();
}

bool ExportFile::open()
{
    // The rename at the end would fail on a folder of that name: say so before writing.
    const QFileInfo target(m_path);
    if (target.isDir() && !target.isSymLink())
        return fail(syserror::text(EISDIR));
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QByteArray final = QFile::encodeName(m_path);
    // Created new or not at all: a leftover file or link of the name is never opened.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray temp = final + '.';
        for (int k = 0; k < 6; ++k)
            temp += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        temp += ".part";
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return failErrno(errno);
        m_fd = fd;
        m_tempPath = QFile::decodeName(temp);
        m_device->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        return true;
    }
    return failErrno(EEXIST);
}

QIODevice& ExportFile::device()
{
    return *m_device;
}

bool ExportFile::write(const QByteArray& bytes)
{
    if (!m_err.isEmpty())
        return false;
    if (m_fd < 0)
        return failErrno(EBADF);
    if (m_device->write(bytes) == bytes.size())
        return true;
    return m_err.isEmpty() ? failErrno(EIO) : false;
}

bool ExportFile::resize(qint64 size)
{
    if (!m_err.isEmpty())
        return false;
    if (m_fd < 0)
        return failErrno(EBADF);
    if (::ftruncate(m_fd, off_t(size)) != 0)
        return failErrno(errno);
    return true;
}

bool ExportFile::commit()
{
    if (!m_err.isEmpty())
        return false;
    if (m_fd < 0)
        return failErrno(EBADF);
    // On disk before it takes the final name, so that a crash never leaves an empty file there.
    if (::fsync(m_fd) != 0)
        return failErrno(errno);
    m_device->close();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return failErrno(errno);
    // rename replaces a file or link of the final name in one step, and follows neither.
    if (std::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_path).constData()) != 0)
        return failErrno(errno);
    m_committed = true;
    return true;
}

void ExportFile::discard()
{
    if (m_device->isOpen())
        m_device->close();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_tempPath).constData());
        m_tempPath.clear();
    }
}

bool ExportFile::fail(const QString& text)
{
    if (m_err.isEmpty())
        m_err = text;
    return false;
}

bool ExportFile::failErrno(int err)
{
    return fail(syserror::text(err));
}
