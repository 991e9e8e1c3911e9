#include "projects/ProjectLock.h"

#include "foundation/syserror.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

ProjectLock::~ProjectLock()
{
    unlock();
}

bool ProjectLock::lock(const QString& dir, QString& err)
{
    unlock();
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    const int fd = ::open(QFile::encodeName(clean).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        err = QStringLiteral("Cannot open project %1: %2").arg(clean, syserror::text(errno));
        return false;
    }
    // flock locks belong to the open file description: a second descriptor of this same process
    // conflicts too, so two windows of one instance are kept apart as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        // A file system without locks must not lock its projects out: enter without.
        if (e == ENOLCK || e == EOPNOTSUPP || e == ENOSYS || e == EINVAL) {
            m_fd = fd;
            m_dir = clean;
            return true;
        }
        ::close(fd);
        if (e == EWOULDBLOCK)
            err = QStringLiteral("The project %1 is open in another window.").arg(clean);
        else
            err = QStringLiteral("Cannot lock project %1: %2").arg(clean, syserror::text(e));
        return false;
    }
    m_fd = fd;
    m_dir = clean;
    return true;
}

void ProjectLock::unlock()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_dir.clear();
}
