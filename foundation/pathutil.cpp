/*
 * Turns arbitrary names into file-name components and finds free paths for them. It also walks,
 * copies and deletes folder trees without following links, and converts text between precomposed
 * and decomposed Unicode. getValidPath chains encodeFileNameWin, nameMax and fitFileName to pick a
 * name that is encoded, short enough and unused. The decomposition table is loaded once into a
 * hash used by utf8mac_to, and a reverse index for utf8mac_from is built from it lazily. Both
 * builds run under std::call_once, so first use from several threads is serialised.
 */
#include "foundation/pathutil.h"

#include "foundation/utf8mactable.h"

#include <ProductIdentity.h>

#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QVector>

#include <climits>
#include <iterator>
#include <mutex>

#include <cerrno>
#include <unistd.h>

namespace {

bool isReservedDeviceName(const QString& name)
{
    static const QStringList reserved = {"CON",  "PRN",  "AUX",  "CLOCK$", "NUL",  "COM1", "COM2", "COM3",
                                         "COM4", "COM5", "COM6", "COM7",   "COM8", "COM9", "LPT1"};
    // Compared upper-cased, so "con" and "Con" are reserved too; only the whole name counts, not
    // "CON.txt".
    return reserved.contains(name.toUpper());
}

QString hexByte(uchar b)
{
    // Gives a percent sign and two lower-case hex digits, so 10 becomes "%0a".
    return QStringLiteral("%%1").arg(uint(b), 2, 16, QLatin1Char('0'));
}

// Entries of a folder as the tree helpers walk them: no "." and "..", no hidden names.
QFileInfoList walkEntries(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

QDir appDataDir()
{
    // mkpath also creates every missing parent; a failure is not reported, and the QDir is
    // returned anyway.
    QDir dir(pathutil::sysDataDir().filePath(QLatin1String(ProductIdentity::kId)));
    if (!dir.exists())
        QDir().mkpath(dir.absolutePath());
    return dir;
}

QString getValidPath(const QDir& folder, QString name)
{
    const QString encoded = pathutil::encodeFileNameWin(name);
    const QString base = folder.absolutePath();
    const int limit = pathutil::nameMax(folder);
    // The first try is the encoded name alone, cut to the folder's name limit.
    QString candidate = base + QLatin1Char('/') + pathutil::fitFileName(encoded, limit);
    // QFileInfo::exists follows links; a dangling link still takes the name.
    auto taken = [](const QString& p) { return QFileInfo(p).exists() || QFileInfo(p).isSymLink(); };
    // Counts up until a name is free; each try rebuilds from the encoded name, so counters never
    // pile up.
    for (qint64 n = 1; taken(candidate); ++n) {
        // The counter stays whole: the name before it gives way.
        const QString counter = QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
        // With limit 255, the counter "(12)" takes 4 bytes and leaves 251 bytes for the name.
        candidate = base + QLatin1Char('/') + pathutil::fitFileName(encoded, limit - counter.toUtf8().size()) + counter;
    }
    return candidate;
}

namespace pathutil {

QDir sysDataDir()
{
    return QDir(QDir::homePath() + QStringLiteral("/Library/Application Support"));
}

QString encodeFileNameWin(QString name)
{
    // A reserved name has every byte escaped, so "NUL" turns into nine characters of "%" escapes.
    if (isReservedDeviceName(name)) {
        QString out;
        for (const char c : name.toUtf8())
            out += hexByte(uchar(c));
        return out;
    }
    // Only these characters are escaped; "%" itself is among them, so a literal "%" is never
    // mistaken for an escape when decoding.
    static const QString special = QStringLiteral("%\\/:*?\"<>|\n\r\t");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (special.contains(c))
            out += hexByte(uchar(c.unicode()));
        else
            out += c;
    }
    return out;
}

QString decodeFileNameWin(QString name)
{
    auto hexValue = [](QChar c) -> int {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    };
    QString out;
    out.reserve(name.size());
    for (int i = 0; i < name.size(); ++i) {
        // A "%" needs two more characters after it to be an escape; a lone or short one at the end
        // is copied as is.
        if (name[i] == QLatin1Char('%') && i + 2 < name.size()) {
            const int hi = hexValue(name[i + 1]), lo = hexValue(name[i + 2]);
            if (hi >= 0 && lo >= 0) {
                const int code = hi * 16 + lo;
                // A "%00" escape is consumed but adds nothing.
                if (code != 0)
                    out += QChar(code);
                i += 2;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

QString encodeFileName(QString name)
{
    static const QByteArray keep = " `~!@#$^&()-=_+[]{};',.";
    if (isReservedDeviceName(name))
        return QString::fromLatin1(name.toUtf8().toPercentEncoding(QByteArray(), "cCoOnNpPrRaAuUxXlLkKmMtT123456789$"));
    // Keeps ASCII letters, digits and the listed punctuation; other bytes, including "%" and "/",
    // become upper-case "%XX".
    return QString::fromLatin1(name.toUtf8().toPercentEncoding(keep));
}

QString decodeFileName(QString name)
{
    QByteArray bytes = QByteArray::fromPercentEncoding(name.toLatin1());
    // Decoding stops at a decoded zero byte, so "%00" and whatever follows it are dropped.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

int nameMax(const QDir& folder)
{
    // The folder may not exist yet: ask the nearest one that does.
    QString path = folder.absolutePath();
    // Walks up parent by parent until it reaches an existing folder or the root.
    while (!QFileInfo(path).isDir() && path != QLatin1String("/"))
        path = QFileInfo(path).absolutePath();
    const long max = ::pathconf(QFile::encodeName(path).constData(), _PC_NAME_MAX);
    // pathconf gives -1 when there is no limit or on error; that case, and any value beyond int,
    // falls back to NAME_MAX.
    return max > 0 && max < INT_MAX ? int(max) : NAME_MAX;
}

QString fitFileName(const QString& name, int maxBytes)
{
    // Measured in UTF-8 bytes, since that is what the file system's limit counts.
    if (name.toUtf8().size() <= maxBytes)
        return name;
    static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]{1,8}$"));
    static const QRegularExpression counter(QStringLiteral("\\(\\d+\\)$"));
    QString stem = name;
    QString tail;
    const QRegularExpressionMatch ext = extension.match(stem);
    // Worked case, with maxBytes 10 and "abcdef(2).txt": the tail becomes "(2).txt" (7 bytes) and
    // the stem "abcdef" keeps 3 bytes, giving "abc(2).txt".
    if (ext.hasMatch()) {
        tail = ext.captured();
        stem.chop(tail.size());
    }
    const QRegularExpressionMatch num = counter.match(stem);
    if (num.hasMatch()) {
        tail.prepend(num.captured());
        stem.chop(num.capturedLength());
    }
    int room = maxBytes - tail.toUtf8().size();
    if (room < 0) { // no room even for the ending: cut the whole name as it stands
        stem = name;
        tail.clear();
        room = maxBytes;
    }
    // Whole characters only: a surrogate pair is one character of four UTF-8 bytes.
    int end = 0;
    while (end < stem.size()) {
        // A high surrogate at the very end has no partner and is measured alone.
        const int len = stem.at(end).isHighSurrogate() && end + 1 < stem.size() ? 2 : 1;
        const int bytes = stem.midRef(end, len).toUtf8().size();
        // Stops at the first character that would overflow; later, shorter characters are not
        // squeezed in.
        if (bytes > room)
            break;
        room -= bytes;
        end += len;
    }
    return stem.left(end) + tail;
}

void rmpath(QString path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // A link to a folder is the caller's entry, not the folder: remove the link only.
        QFile::remove(path);
        return;
    }
    // A plain file or a missing path is left alone.
    if (!info.isDir())
        return;
    for (const QFileInfo& entry : walkEntries(path)) {
        if (entry.isSymLink())
            QFile::remove(entry.filePath());
        else if (entry.isDir())
            rmpath(entry.filePath());
        else
            QFile::remove(entry.filePath());
    }
    // rmdir only removes an empty folder, so any entry the walk did not remove keeps the folder in
    // place.
    QDir().rmdir(path);
}

bool cpr(QString source, QDir target, QString* error)
{
    // Delegates with the path wrapped in a QFileInfo.
    return cpr(QFileInfo(source), target, error);
}

bool cpr(const QFileInfo& source, QDir target, QString* error)
{
    // Each recursive call creates its own target here, which is how the counterpart of a copied
    // folder gets made.
    if (!target.exists())
        QDir().mkpath(target.absolutePath());

    const QString dest = target.absoluteFilePath(source.fileName());
    if (source.isSymLink() && source.isDir()) {
        // Copy a linked folder as a link: following it could recurse without end.
        if (QFileInfo(dest).exists() || QFileInfo(dest).isSymLink())
            return true;
        if (!QFile::link(source.symLinkTarget(), dest)) {
            if (error)
                *error = QStringLiteral("link %1 failed").arg(dest);
            return false;
        }
        return true;
    }
    if (source.isFile()) {
        // An existing entry at the destination, even a dangling link, is kept and counts as
        // success, here and for linked folders above.
        if (QFileInfo(dest).exists() || QFileInfo(dest).isSymLink())
            return true;
        QFile file(source.filePath());
        if (!file.copy(dest)) {
            if (error)
                *error = file.errorString();
            return false;
        }
        return true;
    }
    // Anything that is neither file nor folder, such as a device or a dangling link, is skipped as
    // a success.
    if (!source.isDir())
        return true;

    const QDir newTarget(dest);
    for (const QFileInfo& entry : walkEntries(source.filePath())) {
        // The first failing entry stops the copy; entries already copied stay.
        if (!cpr(entry, newTarget, error))
            return false;
    }
    return true;
}

void open(QString path)
{
    // startDetached runs xdg-open directly with the path as one argument, so spaces and shell
    // characters are passed through unchanged.
    QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

int writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        // A write interrupted by a signal before any byte was written is retried with the same
        // data.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        // A short write advances past the part written, and the loop writes the rest.
        data += n;
        size -= n;
    }
    return 0;
}

} // namespace pathutil

namespace {

// Decomposed form of one code unit: up to four units.
using Decomp = QVector<ushort>;

const QHash<ushort, Decomp>& macTable()
{
    static QHash<ushort, Decomp> table;
    static std::once_flag once;
    // The table is filled inside call_once; concurrent first callers wait, then all read the
    // finished table.
    std::call_once(once, [] {
        table.reserve(int(std::size(utf8mac::kTable)));
        for (const utf8mac::Decomposition& d : utf8mac::kTable)
            table.insert(d.key, Decomp(d.units, d.units + d.count));
    });
    return table;
}

} // namespace

QString utf8mac_to(QString s)
{
    const auto& table = macTable();
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        // Units without an entry are copied unchanged.
        const auto it = table.constFind(c.unicode());
        if (it == table.constEnd()) {
            out += c;
            continue;
        }
        for (const ushort u : *it)
            out += QChar(u);
    }
    return out;
}

QString utf8mac_from(QString s)
{
    // Reverse index: first unit and length -> (decomposition, precomposed unit).
    static QHash<quint32, QVector<QPair<Decomp, ushort>>> reverse;
    static std::once_flag once;
    std::call_once(once, [] {
        const auto& table = macTable();
        // The key packs the first unit above a 3-bit length, so a two-unit decomposition starting
        // with U is filed under U*8+2. Lengths 1 to 4 fit in those bits, so two keys never clash.
        for (auto it = table.constBegin(); it != table.constEnd(); ++it)
            reverse[(quint32(it.value().first()) << 3) | quint32(it.value().size())].push_back({it.value(), it.key()});
    });
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size();) {
        bool matched = false;
        // Tries the longest match first, so a four-unit sequence wins over a shorter decomposition
        // that is its prefix.
        for (int len = 4; len >= 1 && !matched; --len) {
            // Lengths that would run past the end of the text are skipped.
            if (i + len > s.size())
                continue;
            const auto it = reverse.constFind((quint32(s[i].unicode()) << 3) | quint32(len));
            if (it == reverse.constEnd())
                continue;
            // Several decompositions may share a first unit and length; each one is compared unit
            // by unit.
            for (const auto& entry : *it) {
                bool same = true;
                for (int k = 0; k < len && same; ++k)
                    same = entry.first[k] == s[i + k].unicode();
                if (same) {
                    out += QChar(entry.second);
                    i += len;
                    matched = true;
                    break;
                }
            }
        }
        // No decomposition starts here, so the unit is copied and the scan moves one unit on.
        if (!matched)
            out += s[i++];
    }
    return out;
}
