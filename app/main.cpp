#include "app/CheckUpdateThread.h"
#include "app/LocalOnlyNetworkFactory.h"
#include "app/MainSettings.h"
#include "app/PreventSystemSleep.h"
#include "app/QmlModuleArchive.h"
#include "foundation/BaseUtil.h"
#include "foundation/pathutil.h"
#include "projects/CommentItemModel.h"
#include "projects/ConversationsItemModel.h"
#include "projects/ConvertFilesHandlingItemModel.h"
#include "projects/InitablesThread.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectsItemModel.h"
#include "projects/ProjectsMgr.h"
#include "speech/LangDb.h"
#include "speech/LangModelInstallThreadMgr.h"
#include "speech/VoskLangItemModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTranslator>

namespace {

template <typename T>
void registerType(const char* name)
{
    qmlRegisterType<T>(name, 1, 0, name);
}

void registerQmlTypes()
{
    registerType<ProjectsMgr>("ProjectsMgr");
    registerType<VoskLangItemModel>("VoskLangItemModel");
    qmlRegisterUncreatableType<LangDb>("LangDb", 1, 0, "LangDb", QStringLiteral("LangDb is process-wide"));
    registerType<LangModelInstallThreadMgr>("LangModelInstallThreadMgr");
    registerType<ProjectMainController>("ProjectMainController");
    registerType<ConversationsItemModel>("ConversationsItemModel");
    registerType<InitablesThread>("InitablesThread");
    registerType<CommentItemModel>("CommentItemModel");
    registerType<ProjectsItemModel>("ProjectsItemModel");
    registerType<ConvertFilesHandlingItemModel>("ConvertFilesHandlingItemModel");
    registerType<CheckUpdateThread>("CheckUpdateThread");
}

void setRootProperties(QQmlApplicationEngine& engine, QGuiApplication& app)
{
    QQmlContext* root = engine.rootContext();
    root->setContextProperty("engine", &engine);
    root->setContextProperty("PROD_NAME", QObject::tr("Sonavert Quendix for Mac"));
    root->setContextProperty("PROD_VER", QStringLiteral("3.1.8"));
    root->setContextProperty("PROD_VERID", 8);
    root->setContextProperty("PROD_UID", QStringLiteral("sonavert_quendix_mac"));
    root->setContextProperty("FONTSIZE_TITLE1", 20);
    root->setContextProperty("FONTSIZE_TITLE", 17);
    root->setContextProperty("FONTSIZE_DEF", 14);
    root->setContextProperty("FONTSIZE_SUB", 13);
    root->setContextProperty("FONTSIZE_SUB2", 11);
    root->setContextProperty("FONTSIZE_SUB3", 9);
    root->setContextProperty("TEXTCOLOR_MAIN", QStringLiteral("black"));
    root->setContextProperty("TEXTCOLOR_MAIN2", QStringLiteral("#333333"));
    root->setContextProperty("FONTFAMILY_MAIN", QStringLiteral("Arial"));
    root->setContextProperty("prosmgr", ProjectsMgr::instance());
    root->setContextProperty("langdb", LangDb::instance());
    root->setContextProperty("settings", new MainSettings(&app));
    root->setContextProperty("baseutil", new BaseUtil(&app));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication app(argc, argv);

    PreventSystemSleep();
    registerQmlTypes();

    QTranslator translator;
    translator.load(QStringLiteral(":/sonavert_en_US.qm"));
    app.installTranslator(&translator);

    QQmlApplicationEngine engine;
    gQmlEngine = &engine;
    LocalOnlyNetworkFactory networkFactory;
    engine.setNetworkAccessManagerFactory(&networkFactory);

    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString moduleDir = pathutil::sysDataDir().absolutePath() + QStringLiteral("/sonavert_quendix_mac/.qml");
    const QString importPath = QmlModuleArchive::install(exeDir, moduleDir);
    if (!importPath.isEmpty())
        engine.addImportPath(importPath);

    const QUrl mainUrl(QStringLiteral("qrc:/main.qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [&engine, mainUrl](QObject* obj, const QUrl& url) {
            if (url != mainUrl)
                return;
            if (!obj) {
                QCoreApplication::exit(-1);
                return;
            }
            engine.rootContext()->setContextProperty("mainwin", obj);
        },
        Qt::QueuedConnection);

    setRootProperties(engine, app);
    engine.load(mainUrl);

    const int rc = app.exec();
    CheckUpdateThread::exitApp(rc);
}
