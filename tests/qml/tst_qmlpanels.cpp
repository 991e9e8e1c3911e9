// Qt Quick tests of the control bars, the compact windows and the highlights panel, over the real types.
#include <QtQuickTest>

#include "qmltestcontext.h"

#include "app/MainSettings.h"
#include "foundation/BaseUtil.h"
#include "projects/CommentItemModel.h"
#include "projects/ConversationsItemModel.h"
#include "projects/InitablesThread.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectsMgr.h"
#include "speech/LangDb.h"

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        installSonavertCatalogue();
        qmlRegisterType<ProjectMainController>("ProjectMainController", 1, 0, "ProjectMainController");
        qmlRegisterType<ConversationsItemModel>("ConversationsItemModel", 1, 0, "ConversationsItemModel");
        qmlRegisterType<CommentItemModel>("CommentItemModel", 1, 0, "CommentItemModel");
        qmlRegisterType<InitablesThread>("InitablesThread", 1, 0, "InitablesThread");
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        setSonavertRootProperties(engine);
        QQmlContext* ctx = engine->rootContext();
        ctx->setContextProperty("prosmgr", ProjectsMgr::instance());
        ctx->setContextProperty("langdb", LangDb::instance());
        ctx->setContextProperty("settings", new MainSettings(engine));
        ctx->setContextProperty("baseutil", new BaseUtil(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(qmlpanels, Setup)

#include "tst_qmlpanels.moc"
