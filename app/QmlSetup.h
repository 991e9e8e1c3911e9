#pragma once

#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QtQml/qqml.h>

#include <functional>

class QObject;
class QQmlEngine;
class QTranslator;

// The QML types, the catalogue and the root context properties every screen relies on, set up the
// same way by the program and by the QML tests.
namespace QmlSetup {

// Registers a type under a module of its own name, version 1.0, as the screens import it.
template <typename T>
void registerType(const char* name)
{
    qmlRegisterType<T>(name, 1, 0, name);
}

// Registers the layers' metatypes, then the program's QML types in their fixed order. A test
// passes its own registration of "CheckUpdateThread", which then takes the real one's place.
void registerTypes(const std::function<void()>& registerUpdateCheck = {});

// Loads the English catalogue into `translator` and installs it, whether the load worked or not.
void installCatalogue(QTranslator& translator);

using RootProperties = QVector<QPair<QString, QVariant>>;

// The root context properties in the order the program sets them. The objects made here are
// children of `owner`; the process-wide ones are created on first use.
RootProperties rootProperties(QQmlEngine* engine, QObject* owner);
void setRootProperties(QQmlEngine* engine, QObject* owner);

} // namespace QmlSetup
