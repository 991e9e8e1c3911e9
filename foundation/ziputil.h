#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <atomic>

struct archive;
class QObject;

// Archive functions on libarchive. Failures throw std::runtime_error with a UTF-8 text.
namespace ziputil {

// Unpacks every folder and regular file of the archive at archivePath below dest and returns
// the absolute path of the first entry written ("" when none, also for a path that cannot be
// opened or is no archive: nothing is created then). Entries with an absolute name, a ".."
// component or of another type (links, devices) are skipped. An archive that breaks off or is
// damaged after its first entry throws "read %1 error. %2". About once a second `member` of
// `notify` (when not null) is invoked with (qint64 position, qint64 total, QString fileName),
// queued when notify lives in another thread; position never exceeds total. When `canceled`
// is given and becomes true, the unpacking ends before the next block and returns "".
// What the entries take on the disk may not exceed the free space at `dest` when it starts, nor
// `maxBytes` when that is not negative: checked from the headers before anything is written,
// and as the data is written, it throws "unpack %1 error. ..." before the limit is passed.
// A failed create or write names the system's reason ("No space left on device").
QString unzipThrow(const QString& archivePath, const QDir& dest, QObject* notify, const char* member,
                   const std::atomic<bool>* canceled = nullptr, qint64 maxBytes = -1);

// Writes a zip archive holding each listed file or folder at its top level.
void zipFilesThrow(const QStringList& files, const QString& zipPath);

// Adds one file, or a folder with everything below it, to the open writer; entry names are
// the paths relative to `base`.
void zipThrow(archive* writer, const QString& path, const QDir& base);

} // namespace ziputil
