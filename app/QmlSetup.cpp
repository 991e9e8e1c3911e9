/*
 * Holds the start-up steps shared by the program and the QML tests: registering the metatypes and
 * QML types, installing the translation catalogue, and filling the engine's root context.
 * rootProperties only builds the list of names and values, creating the per-engine helpers as
 * children of owner and fetching the process-wide singletons. setRootProperties then applies that
 * list, in order, to the root context. registerTypes has to run before any QML that imports these
 * modules is loaded.
 */
#include "app/QmlSetup.h"

#include "app/CheckUpdateThread.h"
#include "app/MainSettings.h"
#include "export/ExportHandlingItemModel.h"
#include "foundation/BaseUtil.h"
#include "projects/CommentItemModel.h"
#include "projects/ConversationsItemModel.h"
#include "projects/ConvertFilesHandlingItemModel.h"
#include "projects/InitablesThread.h"
#include "projects/ProjectMainController.h"
#include "projects/ProjectsItemModel.h"
#include "projects/ProjectsMgr.h"
#include "projects/ProjectsSetup.h"
#include "projects/RichText.h"
#include "speech/LangDb.h"
#include "speech/LangModelInstallThreadMgr.h"
#include "speech/VoskLangItemModel.h"

#include <ProductIdentity.h>

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTranslator>

namespace QmlSetup {

void registerTypes(const std::function<void()>& registerUpdateCheck)
{
    ProjectsSetup::registerMetaTypes();
    registerType<ProjectsMgr>("ProjectsMgr");
    registerType<VoskLangItemModel>("VoskLangItemModel");
    // The type can be used from QML but not constructed there; the single instance reaches the
    // screens through the langdb context property.
    qmlRegisterUncreatableType<LangDb>("LangDb", 1, 0, "LangDb", QStringLiteral("LangDb is process-wide"));
    qmlRegisterUncreatableType<LangModelInstallThreadMgr>("LangModelInstallThreadMgr", 1, 0,
                                                          "LangModelInstallThreadMgr",
                                                          QStringLiteral("LangModelInstallThreadMgr is process-wide"));
    registerType<ProjectMainController>("ProjectMainController");
    registerType<ConversationsItemModel>("ConversationsItemModel");
    registerType<InitablesThread>("InitablesThread");
    registerType<CommentItemModel>("CommentItemModel");
    registerType<ProjectsItemModel>("ProjectsItemModel");
    registerType<ConvertFilesHandlingItemModel>("ConvertFilesHandlingItemModel");
    registerType<ExportHandlingItemModel>("ExportHandlingItemModel");
    // An empty std::function means no test override, so the real update checker is registered.
    if (registerUpdateCheck)
        registerUpdateCheck();
    else
        registerType<CheckUpdateThread>("CheckUpdateThread");
}

void installCatalogue(QTranslator& translator)
{
    // The result of load is ignored; after a failed load the translator holds nothing and the
    // source strings are shown.
    translator.load(QStringLiteral(":/sonavert_en_US.qm"));
    QCoreApplication::installTranslator(&translator);
}

RootProperties rootProperties(QQmlEngine* engine, QObject* owner)
{
    // Wraps the pointer as a QObject* variant, which QML sees as the object itself.
    const auto object = [](QObject* o) { return QVariant::fromValue(o); };
    // The product name goes through tr, so the catalogue may translate it; the version text and id
    // do not. New MainSettings, BaseUtil and RichText objects are made on every call, so two calls
    // for one owner keep both sets alive until owner goes.
    return {
        {QStringLiteral("engine"), object(engine)},
        {QStringLiteral("PROD_NAME"), QObject::tr(ProductIdentity::kName)},
        {QStringLiteral("PROD_VER"), QLatin1String(ProductIdentity::kVersionText)},
        {QStringLiteral("PROD_VERID"), ProductIdentity::kVersionId},
        {QStringLiteral("PROD_UID"), QLatin1String(ProductIdentity::kId)},
        {QStringLiteral("FONTSIZE_TITLE1"), 20},
        {QStringLiteral("FONTSIZE_TITLE"), 17},
        {QStringLiteral("FONTSIZE_DEF"), 14},
        {QStringLiteral("FONTSIZE_SUB"), 13},
        {QStringLiteral("FONTSIZE_SUB2"), 11},
        {QStringLiteral("FONTSIZE_SUB3"), 9},
        {QStringLiteral("TEXTCOLOR_MAIN"), QStringLiteral("black")},
        {QStringLiteral("TEXTCOLOR_MAIN2"), QStringLiteral("#333333")},
        {QStringLiteral("FONTFAMILY_MAIN"), QStringLiteral("Arial")},
        {QStringLiteral("prosmgr"), object(ProjectsMgr::instance())},
        {QStringLiteral("langdb"), object(LangDb::instance())},
        {QStringLiteral("installmgr"), object(LangModelInstallThreadMgr::instance())},
        {QStringLiteral("settings"), object(new MainSettings(owner))},
        {QStringLiteral("baseutil"), object(new BaseUtil(owner))},
        {QStringLiteral("richtext"), object(new RichText(owner))},
    };
}

void setRootProperties(QQmlEngine* engine, QObject* owner)
{
    QQmlContext* root = engine->rootContext();
    for (const auto& p : rootProperties(engine, owner))
        root->setContextProperty(p.first, p.second);
}

} // namespace QmlSetup
