#include "export/ExportFile.h"

#include "foundation/pathutil.h"
#include "foundation/syserror.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

QString ExportFile::fittedPath(const QDir& dir, const QString& name)
{
    const int room = pathutil::nameMax(dir) - int(std::strlen(kPartSuffix));
    return dir.absoluteFilePath(pathutil::fitFileName(name, room));
}

ExportFile::ExportFile(QString path)
    : m_path(std::move(path))
    , m_file(partPath())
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
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    return fail(m_file.errorString());
}

bool ExportFile::write(const QByteArray& bytes)
{
    if (!m_err.isEmpty())
        return false;
    // A short write sets no error: the next try for the rest says why.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = m_file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return fail(m_file.errorString());
        done += n;
    }
    return true;
}

bool ExportFile::commit()
{
    if (!m_err.isEmpty())
        return false;
    if (m_file.isOpen()) {
        // Read the error before close, which forgets its text.
        if (m_file.error() != QFileDevice::NoError || !m_file.flush())
            return fail(m_file.errorString());
        if (::fsync(m_file.handle()) != 0)
            return fail(syserror::text(errno));
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            return fail(m_file.errorString());
    }
    // rename replaces a file of the final name in one step.
    if (std::rename(QFile::encodeName(partPath()).constData(), QFile::encodeName(m_path).constData()) != 0)
        return fail(syserror::text(errno));
    m_committed = true;
    return true;
}

void ExportFile::discard()
{
    if (m_file.isOpen())
        m_file.close();
    QFile::remove(partPath());
}

bool ExportFile::fail(const QString& text)
{
    if (m_err.isEmpty())
        m_err = text.isEmpty() ? QStringLiteral("Unknown error") : text;
    discard();
    return false;
}
