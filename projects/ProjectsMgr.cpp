/*
 * One process-wide ProjectsMgr, made on the first call to instance() and kept, creates project
 * folders, records them in the recent-projects store and enters one project at a time. Entering
 * takes a ProjectLock on the folder, then replaces the ProjectMainController published through cp.
 * existProject stops that controller, closes its database and drops the lock. The static helpers
 * forward to ProjectManifest and RecentProjectsDb.
 */
#include "projects/ProjectsMgr.h"

#include "foundation/pathutil.h"
#include "projects/ProjectLock.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectManifest.h"
#include "projects/RecentProjectsDb.h"
#include "projects/VoskProDb.h"
#include "speech/MALoopbackDevice.h"

#include <QDateTime>
#include <QUrl>

ProjectsMgr* ProjectsMgr::instance()
{
    static ProjectsMgr* mgr = new ProjectsMgr;
    return mgr;
}

ProjectsMgr::ProjectsMgr(QObject* parent)
    : QObject(parent)
{}

ProjectsMgr::~ProjectsMgr() = default;

void ProjectsMgr::setLastErr(const QString& v)
{
    if (m_lastErr == v)
        return;
    m_lastErr = v;
    emit lastErrChanged();
}

void ProjectsMgr::setCp(ProjectMainController* v)
{
    if (m_cp == v)
        return;
    m_cp = v;
    emit cpChanged();
}

QString ProjectsMgr::defaultRootUrl()
{
    // The folder is created each time the URL is asked for. A failed mkpath is ignored, and the
    // URL is still returned.
    const QString path = QDir::home().absoluteFilePath(QStringLiteral("sonavert-quendix-projects"));
    QDir().mkpath(path);
    return QUrl::fromLocalFile(path).toString();
}

QString ProjectsMgr::createProject(const QString& name, const QString& rootUrl, const QString& lang, double speechRate,
                                   bool showSpeaker)
{
    const QUrl url(rootUrl);
    const QString root = url.isLocalFile() ? url.toLocalFile() : QString();
    // A root that is no local folder must not put the project into the working directory.
    if (root.isEmpty() || !QDir::isAbsolutePath(root)) {
        setLastErr(QStringLiteral("create project %1 failed.").arg(rootUrl));
        return QString();
    }
    const QString folder = getValidPath(QDir(root), name);
    if (!QDir().mkpath(folder)) {
        setLastErr(QStringLiteral("create project %1 failed.").arg(QDir(folder).absolutePath()));
        return QString();
    }
    // "created" is in seconds since the epoch, which the projects list sorts by. The speaker
    // switch is stored inverted, as disable_speaker.
    const QVariantMap manifest{{ManifestKey::kName, name},
                               {ManifestKey::kLang, lang},
                               {ManifestKey::kSpeechRate, speechRate},
                               {ManifestKey::kCreated, QDateTime::currentSecsSinceEpoch()},
                               {ManifestKey::kDisableSpeaker, !showSpeaker}};
    if (!saveProjectManifest(QDir(folder).absoluteFilePath(ProjectFiles::kManifest), manifest)) {
        setLastErr(QStringLiteral("Save project-manifest failed."));
        // The folder is removed again so no project without a manifest is left behind.
        pathutil::rmpath(folder);
        return QString();
    }
    // The store's result is not checked: the project is created and returned even when the store
    // could not record it.
    saveProject(QDir(folder).absolutePath());
    return QUrl::fromLocalFile(QDir(folder).absolutePath()).toString();
}

bool ProjectsMgr::enterProject(const QString& url)
{
    const QString path = QUrl(url).toLocalFile();
    // A folder whose "manifest" is not a manifest is no project: entering it would put a
    // database into someone else's folder.
    if (path.isEmpty() || !ProjectManifest::isProjectDir(path) ||
        !ProjectManifest::readsAsObject(ProjectManifest::manifestPath(path))) {
        setLastErr(QStringLiteral("invalid project."));
        return false;
    }
    // Another window or instance that has the project entered would write into it beside us.
    if (!m_lock || m_lock->dir() != QDir::cleanPath(QDir(path).absolutePath())) {
        auto next = std::make_unique<ProjectLock>();
        QString err;
        if (!next->lock(path, err)) {
            setLastErr(err);
            return false;
        }
        // The outgoing controller's database is not closed here, unlike in existProject.
        releaseCurrent(false);
        m_lock = std::move(next);
    } else {
        releaseCurrent(false);
    }
    // Parented to the manager; the outgoing controller goes later by deleteLater.
    auto* controller = new ProjectMainController(this);
    // The page reads the manifest through `cp` as soon as it is published.
    controller->setProjectPath(path);
    setCp(controller);
    return true;
}

void ProjectsMgr::existProject()
{
    // The controller is stopped and its database closed before the lock is dropped, so the folder
    // is unlocked only once nothing writes to it.
    releaseCurrent(true);
    m_lock.reset();
}

void ProjectsMgr::releaseCurrent(bool closeDb)
{
    if (!m_cp)
        return;
    ProjectMainController* old = m_cp;
    old->stop();
    // The controller may have no database.
    if (closeDb && old->database())
        old->database()->close();
    old->deleteLater();
    setCp(nullptr);
}

void ProjectsMgr::touchProject(const QString& projectPath)
{
    RecentProjectsDb::instance().touch(projectPath);
}

bool ProjectsMgr::hasLoopBackDevices()
{
    return MALoopbackDevice::hasVirtualLoopBackDev();
}

// One map per store row that still has a manifest, in the store's order. An unreadable manifest
// leaves a map with just path and id.
QVariantList ProjectsMgr::recentProjects()
{
    QVariantList list;
    for (const ProjectItem& item : RecentProjectsDb::instance().projects()) {
        QVariantMap map = projectInfoFromManifest(QDir(item.path).absoluteFilePath(ProjectFiles::kManifest));
        map.insert(QStringLiteral("path"), item.path);
        map.insert(QStringLiteral("id"), item.id);
        list.append(map);
    }
    return list;
}

QVariantMap ProjectsMgr::projectInfoFromManifest(const QString& path)
{
    return ProjectManifest::projectInfoFromManifest(path);
}

bool ProjectsMgr::saveProjectManifest(const QString& path, const QVariantMap& map)
{
    return ProjectManifest::saveProjectManifest(path, map);
}

qint64 ProjectsMgr::saveProject(const QString& path)
{
    return RecentProjectsDb::instance().saveProject(path);
}
