// Qt Quick tests of the batch progress pages, the projects page and the language-model dialog.
#include <QtQuickTest>

#include "QmlPageFakes.h"
#include "app/QmlSetup.h"

#include "projects/ProjectsItemModel.h"
#include "projects/ProjectsMgr.h"
#include "speech/LangDb.h"
#include "speech/VoskLangItemModel.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTranslator>
#include <QUrl>
#include <QUuid>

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
    // Sets one manifest key of a project folder.
    Q_INVOKABLE void setManifest(const QString& path, const QString& key, const QVariant& value)
    {
        const QString file = path + QStringLiteral("/manifest");
        QVariantMap m = ProjectsMgr::projectInfoFromManifest(file);
        m.insert(key, value);
        ProjectsMgr::saveProjectManifest(file, m);
    }
    // Records a model folder for the id, as a finished install does.
    Q_INVOKABLE void markInstalled(const QString& lang)
    {
        const QString p = newFolder() + QStringLiteral("/model");
        QDir().mkpath(p);
        LangDb::instance()->savePath(lang, p);
    }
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
        qmlRegisterType<FakeInstallMgr>("LangModelInstallThreadMgr", 1, 0, "LangModelInstallThreadMgr");
        qmlRegisterType<VoskLangItemModel>("VoskLangItemModel", 1, 0, "VoskLangItemModel");
        qmlRegisterType<ProjectsItemModel>("ProjectsItemModel", 1, 0, "ProjectsItemModel");
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QmlSetup::setRootProperties(engine, engine);
        QQmlContext* ctx = engine->rootContext();
        ctx->setContextProperty("baseutil", new TestBaseUtil(engine));
        ctx->setContextProperty("testutil", new PageTestUtil(engine));
    }

private:
    QTranslator m_translator;
};

QUICK_TEST_MAIN_WITH_SETUP(qmlpages, Setup)

#include "tst_qmlpages.moc"
