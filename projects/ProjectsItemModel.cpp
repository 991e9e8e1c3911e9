/*
 * Holds the projects page's rows as variant maps built from the recent-projects store, each map
 * carrying the manifest keys plus "path" and "id", kept sorted newest first. A set of checked
 * store ids, separate from row positions, drives the bulk delete and the URL export, and
 * checkedCount is its size. Import records the folder in the store before adding a row. Deletion
 * locks the folder through ProjectLock, removes the project's own files with removeProjectFolder
 * and drops the row only when that succeeds. Failures are reported through lastErr.
 */
#include "projects/ProjectsItemModel.h"

#include "foundation/pathutil.h"
#include "projects/ProjectLock.h"
#include "projects/ProjectManifest.h"
#include "projects/ProjectsMgr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {
// These must equal the keys ProjectsMgr::recentProjects adds to each manifest map, or rows would
// lose their path and id.
const QString kPath = QStringLiteral("path");
const QString kId = QStringLiteral("id");

// Resolves a relative path against the working directory and drops ".", ".." and doubled
// separators; in /home/u, "a/./b/../c" becomes "/home/u/a/c".
QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// Folders that hold far more than one project and must never be emptied through the list.
bool isProtectedFolder(const QString& path)
{
    // Asking for the default root also creates that folder when it is missing.
    const QString defaultRoot = QUrl(ProjectsMgr::instance()->defaultRootUrl()).toLocalFile();
    const QStringList guarded{QDir::rootPath(), QDir::homePath(), defaultRoot};
    // canonicalFilePath resolves links and is empty for a path that does not exist; the isEmpty
    // test keeps a missing path from matching a missing guarded one.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const QString& g : guarded) {
        const QString clean = cleanAbsolute(g);
        const QString guardedCanonical = QFileInfo(g).canonicalFilePath();
        // The cleaned text catches a direct match, and the canonical comparison catches a link or
        // another spelling that leads to the same folder.
        if (path == clean || (!canonical.isEmpty() && canonical == guardedCanonical))
            return true;
    }
    return false;
}

// A file or a link; a real folder of that name is not the project's and stays.
void removeFileEntry(const QString& path)
{
    const QFileInfo info(path);
    // A link is removed itself, never its target. A failed remove is ignored here; the caller
    // judges success by the manifest afterwards.
    if (info.isSymLink() || info.isFile())
        QFile::remove(path);
}

// The folder stays listed; the page shows why nothing happened.
QString deleteFailed(const QVariantMap& row)
{
    return QStringLiteral("Delete %1 failed.").arg(row.value(kPath).toString());
}

// Sort order for std::sort: the larger "created" seconds come first, and on a tie the larger store
// id. A missing "created" reads as 0, so such rows sink to the end. For example, two rows created
// at 100 with ids 3 and 5 sort as 5, then 3.
bool newerFirst(const QVariant& a, const QVariant& b)
{
    const QVariantMap ma = a.toMap(), mb = b.toMap();
    const qint64 ca = ma.value(ManifestKey::kCreated).toLongLong();
    const qint64 cb = mb.value(ManifestKey::kCreated).toLongLong();
    if (ca != cb)
        return ca > cb;
    return ma.value(kId).toLongLong() > mb.value(kId).toLongLong();
}
} // namespace

// Rows come from the store once. After that, m_rows changes only through import and the deletes
// below.
ProjectsItemModel::ProjectsItemModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_rows(ProjectsMgr::recentProjects())
{
    sortProjects();
}

void ProjectsItemModel::setLastErr(const QString& v)
{
    if (m_lastErr == v)
        return;
    m_lastErr = v;
    emit lastErrChanged();
}

// The list is flat: the parent is ignored and the row is not range-checked here; data() guards the
// row instead.
QModelIndex ProjectsItemModel::index(int row, int column, const QModelIndex&) const
{
    return createIndex(row, column);
}

QModelIndex ProjectsItemModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int ProjectsItemModel::rowCount(const QModelIndex&) const
{
    return m_rows.size();
}

int ProjectsItemModel::columnCount(const QModelIndex&) const
{
    return 0;
}

QVariant ProjectsItemModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_rows.size())
        return QVariant();
    // IdxRole is the row position, which shifts after a sort or a removal; DataRole is the whole
    // map.
    switch (role) {
    case IdxRole:
        return row;
    case DataRole:
        return m_rows.at(row);
    // 0 means a conversion is under way: "convert" holds a non-empty string and "convert_status"
    // reads as 0, which a missing status also does. {convert:"a.mp3"} gives 0, and {convert:""}
    // gives 1.
    case StatusRole: {
        const QVariantMap map = m_rows.at(row).toMap();
        const QVariant convert = map.value(ManifestKey::kConvert);
        // The same reading as the project page's resumption test.
        const bool underWay = convert.type() == QVariant::String && !convert.toString().isEmpty() &&
                              map.value(ManifestKey::kConvertStatus).toInt() == 0;
        return underWay ? 0 : 1;
    }
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> ProjectsItemModel::roleNames() const
{
    return {{IdxRole, "idx"}, {DataRole, "d"}, {StatusRole, "status"}};
}

bool ProjectsItemModel::isChecked(qint64 id) const
{
    return m_checked.contains(id);
}

void ProjectsItemModel::setChecked(qint64 id, bool checked)
{
    if (checked)
        m_checked.insert(id);
    else
        m_checked.remove(id);
    // Emitted even when the set did not change, for example when an already checked id is checked
    // again.
    emit checkedCountChanged();
}

void ProjectsItemModel::setCheckedAll(bool checked)
{
    if (checked) {
        for (const QVariant& row : qAsConst(m_rows))
            m_checked.insert(row.toMap().value(kId).toLongLong());
    } else {
        m_checked.clear();
    }
    emit checkedCountChanged();
    // Every row is announced so that delegates that call isChecked repaint.
    announceAllChanged();
}

void ProjectsItemModel::sortProjects()
{
    std::sort(m_rows.begin(), m_rows.end(), newerFirst);
}

void ProjectsItemModel::announceAllChanged()
{
    // Nothing is emitted for an empty list, since index(-1, 0) would name no row.
    if (m_rows.isEmpty())
        return;
    emit dataChanged(index(0, 0), index(m_rows.size() - 1, 0));
}

bool ProjectsItemModel::importProject(const QString& projectUrl)
{
    // Empty unless the URL is a file URL; that case is reported with the URL as given.
    const QString local = QUrl(projectUrl).toLocalFile();
    if (local.isEmpty() || !ProjectManifest::isProjectDir(local)) {
        // A URL that names no local folder is reported as given, not as the working directory.
        const QString shown = local.isEmpty() ? projectUrl : QDir(local).absolutePath();
        setLastErr(shown + QStringLiteral("/manifest not exists."));
        return false;
    }
    // Paths are compared after cleaning, and a project already listed returns true without
    // touching the store.
    const QString path = cleanAbsolute(local);
    for (const QVariant& row : qAsConst(m_rows)) {
        // Exact: on a case-sensitive disk another letter case is another folder.
        if (QDir::cleanPath(row.toMap().value(kPath).toString()) == path)
            return true;
    }
    const qint64 id = ProjectsMgr::saveProject(path);
    // The store gives 0 when it is closed or its SQL failed.
    if (id == 0) {
        setLastErr(QStringLiteral("Import %1 failed.").arg(local));
        return false;
    }
    QVariantMap map = ProjectsMgr::projectInfoFromManifest(ProjectManifest::manifestPath(path));
    map.insert(kId, id);
    map.insert(kPath, path);
    // The new row goes in at position 0, then the list is re-sorted and every row is announced as
    // changed, so its final place is painted.
    beginInsertRows(QModelIndex(), 0, 0);
    m_rows.prepend(map);
    endInsertRows();
    sortProjects();
    announceAllChanged();
    return true;
}

bool ProjectsItemModel::removeProjectFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString dir = cleanAbsolute(path);
    const QString manifest = ProjectManifest::manifestPath(dir);
    // A refused or non-object folder still counts as removed when no manifest exists there, so a
    // row whose folder is already gone can be dropped.
    if (isProtectedFolder(dir) || !ProjectManifest::readsAsObject(manifest))
        return !QFileInfo(manifest).exists();

    // Only the names in ProjectFiles are removed; anything else the user put in the folder stays.
    for (const QString& name :
         {ProjectFiles::kDatabase, ProjectFiles::kDatabaseWal, ProjectFiles::kDatabaseShm, ProjectFiles::kAudio})
        removeFileEntry(QDir(dir).filePath(name));
    const QString images = QDir(dir).filePath(ProjectFiles::kImages);
    // A real images folder is removed recursively, while a link named "images" is only unlinked,
    // so the folder it points to is left alone.
    if (QFileInfo(images).isDir() && !QFileInfo(images).isSymLink())
        pathutil::rmpath(images);
    else
        removeFileEntry(images);
    // Last, so that a folder whose data could not all be removed is still listed and can be retried.
    removeFileEntry(manifest);
    // Only succeeds when the user kept nothing else in the folder.
    QDir().rmdir(dir);
    // exists() follows links, so a dangling link named "manifest" reads as absent; the isSymLink
    // test still counts it as left.
    return !QFileInfo(manifest).exists() && !QFileInfo(manifest).isSymLink();
}

// The lock is released when `lock` leaves scope at return. A path that is no folder skips locking
// and goes straight to removal, which succeeds when no manifest remains. err is filled by lock()
// on Refused and by deleteFailed on Failed.
ProjectsItemModel::DeleteResult ProjectsItemModel::deleteOne(const QVariantMap& row, QString& err)
{
    const QString path = row.value(kPath).toString();
    // Held while the folder goes, so no other window can enter the project halfway.
    ProjectLock lock;
    if (!path.isEmpty() && QFileInfo(path).isDir() && !lock.lock(path, err))
        return Refused;
    if (removeProjectFolder(path))
        return Deleted;
    err = deleteFailed(row);
    return Failed;
}

bool ProjectsItemModel::deleteProject(int idx)
{
    // An index outside the list means nothing to delete and counts as success.
    if (idx < 0 || idx >= m_rows.size())
        return true;
    const QVariantMap map = m_rows.at(idx).toMap();
    QString err;
    const bool deleted = deleteOne(map, err) == Deleted;
    if (deleted) {
        beginRemoveRows(QModelIndex(), idx, idx);
        m_rows.removeAt(idx);
        endRemoveRows();
        m_checked.remove(map.value(kId).toLongLong());
    } else {
        setLastErr(err);
    }
    announceAllChanged();
    emit checkedCountChanged();
    return deleted;
}

// The row index advances only when the current row stays; after removeAt the next row slides into
// the same position. For rows A (checked), B, C (checked): A goes and row 0 is now B, which is
// skipped, then C at 1 goes.
bool ProjectsItemModel::deleteSelProjects()
{
    QStringList errs;
    int row = 0;
    while (row < m_rows.size()) {
        const QVariantMap map = m_rows.at(row).toMap();
        const qint64 id = map.value(kId).toLongLong();
        if (!m_checked.contains(id)) {
            ++row;
            continue;
        }
        QString err;
        if (deleteOne(map, err) != Deleted) {
            errs << err;
            ++row;
            continue;
        }
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.removeAt(row);
        endRemoveRows();
        m_checked.remove(id);
    }
    if (!errs.isEmpty())
        setLastErr(errs.join(QLatin1Char('\n')));
    announceAllChanged();
    emit checkedCountChanged();
    return errs.isEmpty();
}

// In row order, newest first, as file URL strings.
QStringList ProjectsItemModel::selProjectUrls() const
{
    QStringList urls;
    for (const QVariant& row : m_rows) {
        const QVariantMap map = row.toMap();
        if (m_checked.contains(map.value(kId).toLongLong()))
            urls << QUrl::fromLocalFile(map.value(kPath).toString()).toString();
    }
    return urls;
}
