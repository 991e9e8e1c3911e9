#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class ProjectLock;
class ProjectMainController;

// Creates, opens and leaves projects; owns the controller of the project open in the main window.
class ProjectsMgr : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastErr READ lastErr WRITE setLastErr NOTIFY lastErrChanged)
    Q_PROPERTY(ProjectMainController* cp READ cp WRITE setCp NOTIFY cpChanged)
public:
    static ProjectsMgr* instance();
    explicit ProjectsMgr(QObject* parent = nullptr);
    ~ProjectsMgr() override;

    QString lastErr() const { return m_lastErr; }
    void setLastErr(const QString& v);
    ProjectMainController* cp() const { return m_cp; }
    void setCp(ProjectMainController* v);

    Q_INVOKABLE QString defaultRootUrl();
    Q_INVOKABLE QString createProject(const QString& name, const QString& rootUrl, const QString& lang,
                                      double speechRate, bool showSpeaker);
    Q_INVOKABLE bool enterProject(const QString& url);
    Q_INVOKABLE void existProject();
    // Refreshes the project's time in the recent-projects store; safe from the initialiser thread.
    Q_INVOKABLE static void touchProject(const QString& projectPath);
    Q_INVOKABLE bool hasLoopBackDevices();

    static QVariantList recentProjects();
    static QVariantMap projectInfoFromManifest(const QString& path);
    static bool saveProjectManifest(const QString& path, const QVariantMap& map);
    static qint64 saveProject(const QString& path);

signals:
    void lastErrChanged();
    void cpChanged();

private:
    void releaseCurrent(bool closeDb);

    QString m_lastErr;
    ProjectMainController* m_cp = nullptr;
    // Held as long as a project is entered.
    std::unique_ptr<ProjectLock> m_lock;
};
