#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// The per-user data folder ("Library/Application Support/<product id>" under HOME), created on demand.
QDir appDataDir();

// The absolute path of the first free name for `name` in `folder`: the safe form of the name,
// else the same followed by "(1)", "(2)", ... Names longer than the folder's file system takes
// are shortened first (see pathutil::fitFileName). Nothing is created.
QString getValidPath(const QDir& folder, QString name);

namespace pathutil {

// "Library/Application Support" in the user's home folder; nothing is created.
QDir sysDataDir();

// The name as one safe file-name component; reserved device names are encoded byte by byte.
QString encodeFileNameWin(QString name);
// Turns every "%" and two hex digits back into the character of that byte.
QString decodeFileNameWin(QString name);

// Standard percent-encoding of the UTF-8 bytes (upper-case hex), and its reverse.
QString encodeFileName(QString name);
QString decodeFileName(QString name);

// The longest file name, in bytes, that the file system of `folder` takes (NAME_MAX when it
// does not say).
int nameMax(const QDir& folder);

// Writes all of `size` bytes of `data` to the descriptor `fd`, retrying short and interrupted
// writes; 0, or the errno of the write that failed (EIO for one that wrote nothing).
int writeAll(int fd, const char* data, qint64 size);
// `name` cut to at most `maxBytes` bytes of UTF-8 at a character boundary, keeping a trailing
// extension (".txt") and a trailing counter ("(2)") whole; unchanged when it fits.
QString fitFileName(const QString& name, int maxBytes);

// Deletes the folder with its contents. Links are removed as links, never followed.
void rmpath(QString path);

// Copies the file or folder `source` into the folder `target`; existing files are kept.
// Linked folders are not followed. On failure returns false and, when given, the file error in `error`.
bool cpr(QString source, QDir target, QString* error = nullptr);
bool cpr(const QFileInfo& source, QDir target, QString* error = nullptr);

// Opens the path in its default application (no shell); the result is ignored.
void open(QString path);

} // namespace pathutil

// Decomposed (file-system) form of a text and back.
QString utf8mac_to(QString s);
QString utf8mac_from(QString s);
