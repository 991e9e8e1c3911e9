/*
 * Keeps the per-user language table. On first use, the bundled seed database is copied into the
 * data folder through a temporary file and opened in serialized mode. Every query method after
 * that checks the id with parseLang and checks that a connection is open before touching SQL.
 * Model lookups try fixed folders on disk before falling back to the recorded path. The bundle
 * folder and service address can be replaced at run time under one shared mutex. Each SQL failure
 * is caught and turned into the method's empty result.
 */
#include "speech/LangDb.h"

#include "foundation/Sqlite3Exception.h"
#include "foundation/pathutil.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>

#include <exception>

// The seed lives in the static speech library; its resource must be registered by name.
static void initLangResource()
{
    // Kept in a global function outside any namespace, since the macro declares and calls a
    // function that must not sit inside one.
    Q_INIT_RESOURCE(lang);
}

namespace {

const char* const kSeed = ":/qrc/lang.db";

// Function-local statics are built on first use, whatever the order of static initialization; this
// one mutex guards both override strings below.
QMutex& overridesMutex()
{
    static QMutex m;
    return m;
}
QString& bundleOverride()
{
    static QString s;
    return s;
}
QString& websiteOverride()
{
    static QString s;
    return s;
}

// The lower-case id, as model folders are named.
QString canonicalId(const QString& code, bool higher)
{
    // Expects an already lower-cased code from parseLang, so canonicalId("en", true) gives "en-h".
    return code + (higher ? QStringLiteral("-h") : QStringLiteral("-s"));
}

bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

bool existsAt(const QString& path)
{
    const QFileInfo fi(path);
    // exists() follows links and reports false for a link whose target is gone, so isSymLink makes
    // a dangling link count as present too.
    return fi.exists() || fi.isSymLink();
}

// Copies the seed beside the target and renames it into place, so an interrupted copy never
// passes for a database on the next start.
bool seedCopy(const QString& dbPath)
{
    const QString tmp = dbPath + QStringLiteral(".seed");
    // A temporary left by an interrupted earlier copy is removed first, because QFile::copy
    // refuses to overwrite an existing file.
    QFile::remove(tmp);
    if (!QFile::copy(QLatin1String(kSeed), tmp))
        return false;
    // The copy of a resource is read-only; the database must be writable by its owner only.
    if (!QFile::setPermissions(tmp, QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !QFile::rename(tmp, dbPath)) {
        // A failed permission change or rename drops the temporary so it never lingers beside the
        // database.
        QFile::remove(tmp);
        return false;
    }
    return true;
}

} // namespace

LangDb::LangDb(QObject* parent)
    : QObject(parent)
{}

LangDb::~LangDb() = default;

LangDb* LangDb::instance()
{
    // Made on the GUI thread at start-up, before anything else asks; never destroyed.
    static LangDb* db = [] {
        auto* d = new LangDb;
        // A failed init still yields the object, only without a connection, so every query on it
        // returns its empty result.
        d->init();
        return d;
    }();
    return db;
}

void LangDb::init()
{
    initLangResource();
    // Drops any existing connection first, so calling init again reopens rather than leaking the
    // old handle.
    close();
    const QString dbPath = appDataDir().filePath(QStringLiteral("lang.db"));
    try {
        // Only a missing database is seeded; an existing file or link is opened as it is, and a
        // failed seed copy returns with no connection.
        if (!existsAt(dbPath) && !seedCopy(dbPath))
            return;
        openThrow(dbPath, QByteArray(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX);
    } catch (const std::exception&) {
        close();
    }
}

bool LangDb::parseLang(const QString& lang, QString* code, bool* higher)
{
    // \A and \z: "$" would also match before a trailing line feed.
    static const QRegularExpression re(QStringLiteral("\\A([a-z]{2})-([sh])\\z"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(lang);
    if (!m.hasMatch())
        return false;
    if (code)
        *code = m.captured(1).toLower();
    if (higher)
        *higher = m.captured(2).toLower() == QLatin1String("h");
    return true;
}

QString LangDb::bundleModelsDir()
{
    {
        QMutexLocker lock(&overridesMutex());
        // An empty override means the default; the override is read under the lock and returned as
        // a copy.
        if (!bundleOverride().isEmpty())
            return bundleOverride();
    }
    // cleanPath folds the "..": an executable in "/A/Contents/MacOS" gives
    // "/A/Contents/Resources/models".
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/models"));
}

void LangDb::setBundleModelsDir(const QString& dir)
{
    QMutexLocker lock(&overridesMutex());
    bundleOverride() = dir;
}

QString LangDb::website()
{
    QMutexLocker lock(&overridesMutex());
    if (!websiteOverride().isEmpty())
        return websiteOverride();
    return QStringLiteral(SONAVERT_WEBSITE);
}

void LangDb::setWebsite(const QString& base)
{
    QMutexLocker lock(&overridesMutex());
    websiteOverride() = base;
}

QString LangDb::defaultSaveRoot()
{
    const QString root = appDataDir().filePath(QStringLiteral("models"));
    // Creates the folder on each call; the path is returned even when creation fails.
    QDir().mkpath(root);
    return root;
}

QString LangDb::defaultSaveRootUrl()
{
    return QUrl::fromLocalFile(defaultSaveRoot()).toString();
}

QString LangDb::display(const QString& lang)
{
    QString code;
    bool higher = false;
    if (!parseLang(lang, &code, &higher) || !handle)
        return QString();
    try {
        Sqlite3Sql sql("select native from lang where fn=?");
        sql.addTextParam(code);
        Sqlite3Cursor cur = queryThrow(sql);
        if (!cur.moveNext())
            return QString();
        // No separator is inserted, so a native name "Français" with "fr-h" becomes
        // "Français(Higher Accuracy)"; a code missing from the table gives "".
        return cur.getText(0) + (higher ? tr("(Higher Accuracy)") : tr("(Standard Accuracy)"));
    } catch (const std::exception&) {
        return QString();
    }
}

QString LangDb::modelPath(const QString& lang)
{
    // Parsed first: an id from an imported manifest must never pick an arbitrary path.
    QString code;
    bool higher = false;
    if (!parseLang(lang, &code, &higher))
        return QString();
    const QString id = canonicalId(code, higher);

    const QString root = defaultSaveRoot();
    // Searched in order, and the first existing folder wins even if the table marks it invalid.
    // For "EN-s": the bundle's "en-s", then the save root's "en-s", then the save root's
    // "language-model-en-s".
    const QString candidates[] = {
        QDir(bundleModelsDir()).filePath(id),
        QDir(root).filePath(id),
        QDir(root).filePath(QStringLiteral("language-model-") + id),
    };
    for (const QString& c : candidates) {
        if (isFolder(c))
            return c;
    }

    if (!handle)
        return QString();
    try {
        // The column names come from two fixed literals chosen by the accuracy flag, never from
        // the caller's text.
        const QString local = higher ? QStringLiteral("local2") : QStringLiteral("local1");
        const QString invalid = higher ? QStringLiteral("invalid2") : QStringLiteral("invalid1");
        // A row flagged by setInvalid for this accuracy is skipped, so the recorded path is hidden
        // until savePath clears the flag.
        Sqlite3Sql sql(QStringLiteral("select * from lang where fn=? and %1=0").arg(invalid));
        sql.addTextParam(code);
        Sqlite3Cursor cur = queryThrow(sql);
        if (!cur.moveNext())
            return QString();
        // The recorded path is returned without looking at the disk; isInstalled adds that check.
        return cur.getText(local);
    } catch (const std::exception&) {
        return QString();
    }
}

bool LangDb::isInstalled(const QString& lang)
{
    const QString p = modelPath(lang);
    // An unknown id or a recorded folder that has since vanished counts as not installed.
    return !p.isEmpty() && existsAt(p);
}

QString LangDb::downloadUrl(const QString& lang)
{
    if (!parseLang(lang))
        return QString();
    // The id is appended with its letter case unchanged: "en-S" gives the base plus
    // "/vdata.php?fn=en-S".
    return website() + QStringLiteral("/vdata.php?fn=") + lang;
}

void LangDb::touch(const QString& lang)
{
    QString code;
    if (!parseLang(lang, &code) || !handle)
        return;
    try {
        Sqlite3Sql sql("update lang set dt=? where fn=?");
        // Seconds since the epoch, which data() sorts descending so recently chosen languages come
        // first; a failed update is ignored.
        sql.addInt64Param(QDateTime::currentSecsSinceEpoch());
        sql.addTextParam(code);
        executeThrow(sql);
    } catch (const std::exception&) {
    }
}

QList<Sqlite3Row> LangDb::data(const QString& kw)
{
    QList<Sqlite3Row> rows;
    if (!handle)
        return rows;
    try {
        Sqlite3Sql sql("select * from lang");
        if (!kw.isEmpty()) {
            sql.appendSql(QStringLiteral(" where eng like ? or native like ?"));
            // An empty keyword skips the filter and lists every row; "fr" becomes the LIKE pattern
            // "%fr%" for both name columns.
            const QString pattern = QLatin1Char('%') + kw + QLatin1Char('%');
            sql.addTextParam(pattern);
            sql.addTextParam(pattern);
        }
        sql.appendSql(QStringLiteral(" order by dt desc, native asc"));
        Sqlite3Cursor cur = queryThrow(sql);
        while (cur.moveNext())
            rows.append(cur.getRow());
    } catch (const std::exception&) {
        // A failure partway through discards the rows read so far, so the caller never gets a
        // partial list.
        rows.clear();
    }
    return rows;
}

void LangDb::savePath(const QString& lang, const QString& modelDir)
{
    QString code;
    bool higher = false;
    if (!parseLang(lang, &code, &higher) || !handle)
        return;
    try {
        // Writing the path also resets that accuracy's invalid flag, so modelPath's table lookup
        // returns it again.
        Sqlite3Sql sql(higher ? "update lang set local2=?, invalid2=0 where fn=?"
                              : "update lang set local1=?, invalid1=0 where fn=?");
        sql.addTextParam(modelDir);
        sql.addTextParam(code);
        executeThrow(sql);
    } catch (const std::exception&) {
    }
}

QStringList LangDb::modelFolders()
{
    // The default root is always first, even with no connection, so the start-up sweep covers it.
    QStringList folders{defaultSaveRoot()};
    if (!handle)
        return folders;
    try {
        Sqlite3Cursor cur = queryThrow(Sqlite3Sql("select local1, local2 from lang"));
        while (cur.moveNext()) {
            for (int i = 0; i < 2; ++i) {
                const QString model = cur.getText(i);
                if (model.isEmpty())
                    continue;
                // Each non-empty path in either column contributes its parent once:
                // "/d/m/language-model-en-s" adds "/d/m".
                const QString parent = QFileInfo(model).absolutePath();
                if (!folders.contains(parent))
                    folders.append(parent);
            }
        }
    } catch (const std::exception&) {
    }
    return folders;
}

void LangDb::setInvalid(const QString& lang)
{
    QString code;
    bool higher = false;
    if (!parseLang(lang, &code, &higher) || !handle)
        return;
    try {
        // Flags only the given accuracy; modelPath still checks its fixed folders on disk before
        // consulting this flag.
        Sqlite3Sql sql(higher ? "update lang set invalid2=1 where fn=?" : "update lang set invalid1=1 where fn=?");
        sql.addTextParam(code);
        executeThrow(sql);
    } catch (const std::exception&) {
    }
}
