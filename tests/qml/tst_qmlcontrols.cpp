// Qt Quick tests of the window frame, navigation, message box, toast and controls.
#include <QtQuickTest>

#include "FakeUpdateCheck.h"

#include <QQmlEngine>
#include <QTranslator>

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        registerTypesWithFakeUpdateCheck();
        QmlSetup::installCatalogue(m_translator);
    }
    void qmlEngineAvailable(QQmlEngine* engine) { QmlSetup::setRootProperties(engine, engine); }

private:
    QTranslator m_translator;
};

QUICK_TEST_MAIN_WITH_SETUP(qmlcontrols, Setup)

#include "tst_qmlcontrols.moc"
