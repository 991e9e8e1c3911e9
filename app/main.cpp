/*
 * Starts the application: tunes the allocator, builds the GUI application, keeps the display
 * awake, and registers the QML types and catalogue. It then limits the engine's network access to
 * local addresses, unpacks the bundled QML modules, sets the root properties and the quit
 * handling, and loads main.qml. When the event loop returns, exitApp ends the process without
 * running destructors.
 */
#include "app/AppQuit.h"
#include "app/CheckUpdateThread.h"
#include "app/LocalOnlyNetworkFactory.h"
#include "app/PreventSystemSleep.h"
#include "app/QmlModuleArchive.h"
#include "app/QmlSetup.h"
#include "foundation/BaseUtil.h"
#include "foundation/FoundationSetup.h"
#include "foundation/pathutil.h"
#include "speech/SpeechSetup.h"

#include <ProductIdentity.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTranslator>

int main(int argc, char* argv[])
{
    SpeechSetup::tuneAllocator();
    // The attribute takes effect only when set before the application object is built.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication app(argc, argv);
    FoundationSetup::useCNumbers();

    PreventSystemSleep();
    QmlSetup::registerTypes();

    QTranslator translator;
    QmlSetup::installCatalogue(translator);

    QQmlApplicationEngine engine;
    gQmlEngine = &engine;
    // The engine does not own the factory, so it is kept on the stack beside the engine.
    LocalOnlyNetworkFactory networkFactory;
    engine.setNetworkAccessManagerFactory(&networkFactory);

    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString moduleDir =
        QStringLiteral("%1/%2/.qml").arg(pathutil::sysDataDir().absolutePath(), QLatin1String(ProductIdentity::kId));
    const QString importPath = QmlModuleArchive::install(exeDir, moduleDir);
    if (!importPath.isEmpty())
        engine.addImportPath(importPath);

    const QUrl mainUrl(QStringLiteral("qrc:/main.qml"));
    // Queued, so exit(-1) arrives while exec() runs; called before the loop starts, exit would
    // have no effect.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [&engine, mainUrl](QObject* obj, const QUrl& url) {
            // objectCreated fires for each loaded file; only main.qml's result matters, and a null
            // object means that file failed to load.
            if (url != mainUrl)
                return;
            if (!obj) {
                QCoreApplication::exit(-1);
                return;
            }
            engine.rootContext()->setContextProperty("mainwin", obj);
        },
        Qt::QueuedConnection);

    QmlSetup::setRootProperties(&engine, &app);
    // Every way out passes the quit road: the main window's close quits the engine, a compact
    // window's close returns to the main window, and the termination signals come here too.
    AppQuit appQuit;
    QString signalErr;
    if (!appQuit.catchSignals(&signalErr))
        qWarning("termination signals end the program without storing: %s", qPrintable(signalErr));
    // Qt.quit() from QML emits quit, so the edits are stored and the project is left before the
    // loop ends; the later aboutToQuit call to leave then does nothing.
    QObject::connect(&engine, &QQmlEngine::quit, &appQuit, &AppQuit::leave);
    engine.rootContext()->setContextProperty("appquit", &appQuit);
    engine.load(mainUrl);

    const int rc = app.exec();
    // The return code of exec becomes the exit status.
    CheckUpdateThread::exitApp(rc);
}
