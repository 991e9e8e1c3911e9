#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// One output file of an export, written under a temporary name beside its final one and renamed
// when it is complete, so a killed or failed export never leaves a cut file under the final name.
// The first failure's system text is kept for the row's message.
class ExportFile
{
public:
    // Appended to the final name while the file is written.
    static constexpr const char* kPartSuffix = ".part";

    // `name` in `dir`, shortened so that it and its temporary name fit the file system.
    static QString fittedPath(const QDir& dir, const QString& name);

    explicit ExportFile(QString path);
    // Removes the temporary file when the output was not committed.
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    QString path() const { return m_path; }
    QString partPath() const { return m_path + QLatin1String(kPartSuffix); }
    QString fileName() const;

    // Creates the temporary file, replacing a leftover one.
    bool open();
    // The open temporary file, for writers that need a device or seek.
    QFile& file() { return m_file; }
    // Writes all of `bytes`; false once anything failed.
    bool write(const QByteArray& bytes);
    // Flushes, syncs and closes the temporary file and renames it to the final name. Also for a
    // temporary written by someone else (`open` not called).
    bool commit();
    // Drops the temporary file.
    void discard();

    // The system's text of the first failure ("No space left on device").
    QString errorText() const { return m_err; }

private:
    bool fail(const QString& text);

    QString m_path;
    QFile m_file;
    QString m_err;
    bool m_committed = false;
};
