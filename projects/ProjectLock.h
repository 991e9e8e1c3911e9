#pragma once

#include <QString>

// An advisory lock on a project folder, held while the project is entered, so that a second
// window or program instance cannot write into it at the same time. The lock is taken on the
// folder itself (nothing is added to it, so exports and imports carry nothing extra) and the
// system releases it when the process ends, however it ends.
class ProjectLock
{
public:
    ProjectLock() = default;
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    // Takes the lock of the folder `dir`, releasing any lock held before. False with `err` set
    // when another holder has it or the folder cannot be opened.
    bool lock(const QString& dir, QString& err);
    void unlock();

    bool isLocked() const { return m_fd >= 0; }
    // The folder locked, in absolute clean form; empty when none.
    QString dir() const { return m_dir; }

private:
    int m_fd = -1;
    QString m_dir;
};
