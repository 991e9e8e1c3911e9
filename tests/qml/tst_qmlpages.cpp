// Qt Quick tests of the batch progress pages, the export pages, the projects page and the
// language-model dialog.
#include <QtQuickTest>

#include "HttpsTestServer.h"
#include "PagesFixture.h"
#include "QmlPageFakes.h"
#include "app/QmlSetup.h"

#include "export/ExportHandlingItemModel.h"

#include "projects/ProjectLock.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectsItemModel.h"
#include "projects/ProjectsMgr.h"
#include "speech/LangDb.h"
#include "speech/VoskLangItemModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTranslator>
#include <QUrl>
#include <QUuid>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Files and records the QML tests cannot make themselves.
class PageTestUtil : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // A new empty folder in the test's HOME.
    Q_INVOKABLE QString newFolder()
    {
        const QString p = QDir::homePath() + QStringLiteral("/t-") + QUuid::createUuid().toString(QUuid::Id128);
        QDir().mkpath(p);
        return p;
    }
    Q_INVOKABLE QString urlOf(const QString& path) { return QUrl::fromLocalFile(path).toString(); }
    Q_INVOKABLE bool exists(const QString& path) { return QFileInfo::exists(path); }
    Q_INVOKABLE void removeTree(const QString& path) { QDir(path).removeRecursively(); }
    Q_INVOKABLE QString readText(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The entries of a folder, sorted; hidden ones included.
    Q_INVOKABLE QStringList entries(const QString& path)
    {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Puts a pipe in place of the project's audio: copying it waits in its open until
    // releaseAudio, so the export's row stays running as long as the test needs.
    Q_INVOKABLE bool holdAudio(const QString& projectUrl)
    {
        const QString wav = QUrl(projectUrl).toLocalFile() + QStringLiteral("/data.wav");
        QFile::remove(wav);
        return ::mkfifo(QFile::encodeName(wav).constData(), 0600) == 0;
    }
    // Ends a held copy: the reader sees an empty pipe. False when nothing was waiting on it.
    Q_INVOKABLE bool releaseAudio(const QString& projectUrl)
    {
        const QByteArray wav = QFile::encodeName(QUrl(projectUrl).toLocalFile() + QStringLiteral("/data.wav"));
        const int fd = ::open(wav.constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }
    // Sets one manifest key of a project folder.
    Q_INVOKABLE void setManifest(const QString& path, const QString& key, const QVariant& value)
    {
        const QString file = path + QStringLiteral("/manifest");
        QVariantMap m = ProjectsMgr::projectInfoFromManifest(file);
        m.insert(key, value);
        ProjectsMgr::saveProjectManifest(file, m);
    }
    // Makes the model service a local server that sends `bytes` of no archive for the id,
    // slowly (about `ms` in all), so an install runs long enough to be looked at and then fails.
    Q_INVOKABLE bool serveSlowModel(const QString& lang, int bytes, int ms)
    {
        if (!m_server) {
            m_server = std::make_unique<HttpsTestServer>();
            if (!m_server->start())
                return false;
            LangDb::setWebsite(m_server->baseUrl());
        }
        HttpsTestServer::Route r = HttpsTestServer::Route::sized(bytes);
        r.chunkSize = 16384;
        r.chunkDelayMs = qMax(1, ms / qMax(1, bytes / r.chunkSize));
        m_server->setRoute(QStringLiteral("/vdata.php?fn=") + lang, r);
        return true;
    }
    // Saves what the item shows, for a person to look at.
    Q_INVOKABLE bool saveShot(QObject* item, const QString& name)
    {
        auto* quick = qobject_cast<QQuickItem*>(item);
        if (!quick || !quick->window())
            return false;
        const QString dir = QStringLiteral(SHOT_DIR);
        QDir().mkpath(dir);
        return quick->window()->grabWindow().save(dir + QStringLiteral("/") + name);
    }
    // Enters the project folder's lock as another instance's window would; false when taken.
    Q_INVOKABLE bool holdLock(const QString& path)
    {
        QString err;
        m_lock = std::make_unique<ProjectLock>();
        return m_lock->lock(path, err);
    }
    Q_INVOKABLE void releaseLock() { m_lock.reset(); }
    // Records a model folder for the id, as a finished install does.
    Q_INVOKABLE void markInstalled(const QString& lang)
    {
        const QString p = newFolder() + QStringLiteral("/model");
        QDir().mkpath(p);
        LangDb::instance()->savePath(lang, p);
    }

private:
    std::unique_ptr<HttpsTestServer> m_server;
    std::unique_ptr<ProjectLock> m_lock;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QmlSetup::installCatalogue(m_translator);
        // The file dialogs keep their settings under these.
        QCoreApplication::setOrganizationName(QStringLiteral("sonavert-tests"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("tests.invalid"));
        qmlRegisterType<FakeBatchModel>("ConvertFilesHandlingItemModel", 1, 0, "ConvertFilesHandlingItemModel");
        qmlRegisterType<FakeBatchModel>("FakeBatchModel", 1, 0, "FakeBatchModel");
        qmlRegisterType<FakeInstallMgr>("FakeInstallMgr", 1, 0, "FakeInstallMgr");
        qmlRegisterType<VoskLangItemModel>("VoskLangItemModel", 1, 0, "VoskLangItemModel");
        qmlRegisterType<ProjectsItemModel>("ProjectsItemModel", 1, 0, "ProjectsItemModel");
        qmlRegisterType<ProjectMainController>("ProjectMainController", 1, 0, "ProjectMainController");
        // The export pages run real exports of small projects.
        qmlRegisterType<ExportHandlingItemModel>("ExportHandlingItemModel", 1, 0, "ExportHandlingItemModel");
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QmlSetup::setRootProperties(engine, engine);
        QQmlContext* ctx = engine->rootContext();
        ctx->setContextProperty("baseutil", new TestBaseUtil(engine));
        ctx->setContextProperty("testutil", new PageTestUtil(engine));
        ctx->setContextProperty("fixture", new PagesFixture(engine));
    }

private:
    QTranslator m_translator;
};

QUICK_TEST_MAIN_WITH_SETUP(qmlpages, Setup)

#include "tst_qmlpages.moc"
