// Qt Quick tests of the home page, the project page, the transcript and the play bar, on real
// projects with the real controller, models and the generated test model.
#include <QtQuickTest>

#include "FakeUpdateCheck.h"
#include "PagesFixture.h"
#include "RichTextFixture.h"
#include "app/AppQuit.h"
#include "app/LocalOnlyNetworkFactory.h"
#include "foundation/BaseUtil.h"
#include "projects/ProjectsMgr.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTranslator>

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        fixture::installTestModel();
        registerTypesWithFakeUpdateCheck();
        QmlSetup::installCatalogue(m_translator);
        // The file dialogs keep their settings under these.
        QCoreApplication::setOrganizationName(QStringLiteral("sonavert-tests"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("tests.invalid"));
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QmlSetup::setRootProperties(engine, engine);
        engine->setNetworkAccessManagerFactory(&m_network);
        engine->rootContext()->setContextProperty("fixture", new PagesFixture(engine));
        engine->rootContext()->setContextProperty("appquit", new AppQuit(engine));
        engine->rootContext()->setContextProperty("richfixture", new RichTextFixture(engine));
    }
    void cleanupTestCase() { ProjectsMgr::instance()->existProject(); }

private:
    QTranslator m_translator;
    LocalOnlyNetworkFactory m_network;
};

QUICK_TEST_MAIN_WITH_SETUP(projectpages, Setup)

#include "tst_projectpages.moc"
