// Qt Quick tests of the home page, the project page, the transcript and the play bar, on real
// projects with the real controller, models and the generated test model.
#include <QtQuickTest>

#include "PagesFixture.h"
#include "app/LocalOnlyNetworkFactory.h"
#include "app/MainSettings.h"
#include "foundation/BaseUtil.h"
#include "projects/CommentItemModel.h"
#include "projects/ConversationsItemModel.h"
#include "projects/InitablesThread.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectsMgr.h"
#include "qmltestcontext.h"
#include "speech/LangDb.h"

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        installSonavertCatalogue();
        registerFakeUpdateCheck();
        fixture::installTestModel();
        qmlRegisterType<ProjectsMgr>("ProjectsMgr", 1, 0, "ProjectsMgr");
        qmlRegisterType<ProjectMainController>("ProjectMainController", 1, 0, "ProjectMainController");
        qmlRegisterType<ConversationsItemModel>("ConversationsItemModel", 1, 0, "ConversationsItemModel");
        qmlRegisterType<InitablesThread>("InitablesThread", 1, 0, "InitablesThread");
        qmlRegisterType<CommentItemModel>("CommentItemModel", 1, 0, "CommentItemModel");
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        setSonavertRootProperties(engine);
        gQmlEngine = qobject_cast<QQmlApplicationEngine*>(engine);
        engine->setNetworkAccessManagerFactory(&m_network);
        QQmlContext* ctx = engine->rootContext();
        ctx->setContextProperty("prosmgr", ProjectsMgr::instance());
        ctx->setContextProperty("langdb", LangDb::instance());
        ctx->setContextProperty("settings", new MainSettings(engine));
        ctx->setContextProperty("baseutil", new BaseUtil(engine));
        ctx->setContextProperty("fixture", new PagesFixture(engine));
    }
    void cleanupTestCase() { ProjectsMgr::instance()->existProject(); }

private:
    LocalOnlyNetworkFactory m_network;
};

QUICK_TEST_MAIN_WITH_SETUP(projectpages, Setup)

#include "tst_projectpages.moc"
