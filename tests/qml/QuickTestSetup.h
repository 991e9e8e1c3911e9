#pragma once
// Start-up of a Qt Quick test over the program's real QML set-up: its types (with the stand-in
// update check), the catalogue and the root context properties.

#include "FakeUpdateCheck.h"

#include <QObject>
#include <QQmlEngine>
#include <QTranslator>

class QuickTestSetup : public QObject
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
