// Qt Quick tests of the control bars, the compact windows and the highlights panel, over the real types.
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

QUICK_TEST_MAIN_WITH_SETUP(qmlpanels, Setup)

#include "tst_qmlpanels.moc"
