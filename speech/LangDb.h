#pragma once

#include "foundation/Sqlite3DB.h"
#include "foundation/Sqlite3Row.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The list of languages with speech models ("lang.db" in the per-user data folder, seeded from
// the resource ":/qrc/lang.db"), where each installed model lives and when each language was
// last chosen. A language id is the two-letter code, "-", and "s" (standard) or "h" (higher
// accuracy), in any letter case.
//
// One process-wide instance (instance()). Its one connection is opened in serialized mode: the
// GUI thread and the install threads share it. Every failure gives the operation's empty result.
class LangDb : public QObject, public Sqlite3DB
{
    Q_OBJECT

public:
    explicit LangDb(QObject* parent = nullptr);
    ~LangDb() override;

    static LangDb* instance();

    // Seeds "lang.db" when missing and opens it; a failure leaves the object without a connection.
    void init();

    // Splits a language id into its lower-case code and accuracy; false when it does not parse.
    static bool parseLang(const QString& lang, QString* code = nullptr, bool* higher = nullptr);

    // "<exe dir>/../Resources/models", the models shipped with the application.
    static QString bundleModelsDir();
    // Replaces the bundle model folder (tests, relocated installs); empty restores the default.
    static void setBundleModelsDir(const QString& dir);
    // The model service's base address (the build's SONAVERT_WEBSITE unless replaced).
    static QString website();
    static void setWebsite(const QString& base);

    // The local path of the default model folder ("models" in the per-user data folder), created.
    static QString defaultSaveRoot();

    Q_INVOKABLE QString defaultSaveRootUrl();
    Q_INVOKABLE QString display(const QString& lang);
    Q_INVOKABLE QString modelPath(const QString& lang);
    Q_INVOKABLE bool isInstalled(const QString& lang);
    Q_INVOKABLE QString downloadUrl(const QString& lang);
    Q_INVOKABLE void touch(const QString& lang);

    // Rows of `lang` whose English or native name contains `kw`, chosen languages first.
    QList<Sqlite3Row> data(const QString& kw);
    // Records the folder of a newly installed model and clears its invalid mark.
    void savePath(const QString& lang, const QString& modelDir);
    void setInvalid(const QString& lang);
    // The default model folder and every folder that holds a recorded model.
    QStringList modelFolders();
};
