#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <memory>

class QIODevice;

// One output file of an export, written under a temporary name beside its final one and renamed
// when it is complete, so a killed or failed export never leaves a cut file under the final name.
// The temporary is created new and exclusively (never a leftover file or link), with a name of
// its own per writer. The first failure's system text is kept for the row's message.
class ExportFile
{
public:
    // The temporary's name is the final one followed by "." and six random letters or digits,
    // then ".part".
    static constexpr int kTempExtra = 12;

    // `name` in `dir`, shortened so that it and its temporary name fit the file system.
    static QString fittedPath(const QDir& dir, const QString& name);

    explicit ExportFile(QString path);
    // Removes the temporary file when the output was not committed.
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    QString path() const { return m_path; }
    // Empty until `open` succeeded.
    QString tempPath() const { return m_tempPath; }
    QString fileName() const;

    // Creates the temporary file.
    bool open();
    // The open temporary file as an unbuffered, seekable device, for writers that need one; a
    // failed write through it is this file's failure, with the system's text.
    QIODevice& device();
    // Writes all of `bytes` at the device's position; false once anything failed.
    bool write(const QByteArray& bytes);
    // Cuts or extends the temporary file to `size` bytes.
    bool resize(qint64 size);
    // Syncs and closes the temporary file and renames it to the final name.
    bool commit();
    // Drops the temporary file.
    void discard();

    // The system's text of the first failure ("No space left on device").
    QString errorText() const { return m_err; }

private:
    class Device;

    bool fail(const QString& text);
    bool failErrno(int err);

    QString m_path;
    QString m_tempPath;
    int m_fd = -1;
    std::unique_ptr<Device> m_device;
    QString m_err;
    bool m_committed = false;
};
