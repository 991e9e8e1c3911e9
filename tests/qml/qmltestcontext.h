/*
 * Recreates what the screens expect from the program's start-up: root context properties, an
 * installed translation catalogue, and an update-check QML type that works without a network. The
 * properties and the catalogue must be in place before QML that reads them is loaded.
 * FakeUpdateCheck takes its answer from a static string that the test fills in, and
 * registerFakeUpdateCheck puts it under the CheckUpdateThread import.
 */
#pragma once

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QThread>
#include <QTranslator>
#include <QtQml>

// What the screens read from the root context, as the program sets it at start.
inline void setSonavertRootProperties(QQmlEngine* engine)
{
    QQmlContext* ctx = engine->rootContext();
    ctx->setContextProperty("engine", engine);
    ctx->setContextProperty("PROD_NAME", QObject::tr("Sonavert Quendix for Mac"));
    ctx->setContextProperty("PROD_VER", QStringLiteral("3.1.8"));
    ctx->setContextProperty("PROD_VERID", 8);
    ctx->setContextProperty("PROD_UID", QStringLiteral("sonavert_quendix_mac"));
    ctx->setContextProperty("FONTSIZE_TITLE1", 20);
    ctx->setContextProperty("FONTSIZE_TITLE", 17);
    ctx->setContextProperty("FONTSIZE_DEF", 14);
    ctx->setContextProperty("FONTSIZE_SUB", 13);
    ctx->setContextProperty("FONTSIZE_SUB2", 11);
    ctx->setContextProperty("FONTSIZE_SUB3", 9);
    ctx->setContextProperty("TEXTCOLOR_MAIN", QStringLiteral("black"));
    ctx->setContextProperty("TEXTCOLOR_MAIN2", QStringLiteral("#333333"));
    ctx->setContextProperty("FONTFAMILY_MAIN", QStringLiteral("Arial"));
}

inline void installSonavertCatalogue()
{
    // Static so the translator outlives this call, since installTranslator keeps only a pointer; a
    // second call reloads and reinstalls the same object.
    static QTranslator translator;
    translator.load(QStringLiteral(":/sonavert_en_US.qm"));
    QCoreApplication::installTranslator(&translator);
}

// Stands in for the update check: no network in tests. The answer is set before the window loads.
class FakeUpdateCheck : public QThread
{
    Q_OBJECT
    Q_PROPERTY(QString downloadUrl READ downloadUrl WRITE setDownloadUrl NOTIFY downloadUrlChanged)
    Q_PROPERTY(bool requireUpdate READ requireUpdate WRITE setRequireUpdate NOTIFY requireUpdateChanged)
public:
    using QThread::QThread;
    // Blocks until run has returned, so the thread object is never destroyed while still running.
    ~FakeUpdateCheck() override { wait(); }

    // Shared by every instance: the test writes it before QML creates the checker, and run copies
    // it.
    static QString& answer()
    {
        static QString body;
        return body;
    }
    static int& exitCalls()
    {
        // Counts exitApp calls, since the fake never ends the process.
        static int n = 0;
        return n;
    }

    QString downloadUrl() const { return m_downloadUrl; }
    void setDownloadUrl(const QString& v)
    {
        if (m_downloadUrl == v)
            return;
        m_downloadUrl = v;
        emit downloadUrlChanged();
    }
    bool requireUpdate() const { return m_requireUpdate; }
    void setRequireUpdate(bool v)
    {
        if (m_requireUpdate == v)
            return;
        m_requireUpdate = v;
        emit requireUpdateChanged();
    }

    Q_INVOKABLE static void exitApp() { ++exitCalls(); }

signals:
    void downloadUrlChanged();
    void requireUpdateChanged();

protected:
    void run() override
    {
        const QString body = answer();
        // Only a body containing "/download/" counts as an update; it then becomes downloadUrl and
        // requireUpdate turns true, while any other body leaves both unchanged.
        if (body.contains(QLatin1String("/download/"))) {
            setDownloadUrl(body);
            setRequireUpdate(true);
        }
    }

private:
    QString m_downloadUrl;
    bool m_requireUpdate = false;
};

inline void registerFakeUpdateCheck()
{
    // QML that imports CheckUpdateThread 1.0 creates this class for the type CheckUpdateThread.
    qmlRegisterType<FakeUpdateCheck>("CheckUpdateThread", 1, 0, "CheckUpdateThread");
}
