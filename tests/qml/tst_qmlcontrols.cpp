// Qt Quick tests of the window frame, navigation, message box, toast and controls.
#include <QtQuickTest>

#include "qmltestcontext.h"

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        installSonavertCatalogue();
        registerFakeUpdateCheck();
    }
    void qmlEngineAvailable(QQmlEngine* engine) { setSonavertRootProperties(engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(qmlcontrols, Setup)

#include "tst_qmlcontrols.moc"
