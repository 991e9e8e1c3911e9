#pragma once

#include <QThread>

// Asks the maker's update service once whether this version may still be used.
class CheckUpdateThread : public QThread
{
    Q_OBJECT
    Q_PROPERTY(QString downloadUrl READ downloadUrl WRITE setDownloadUrl NOTIFY downloadUrlChanged)
    Q_PROPERTY(bool requireUpdate READ requireUpdate WRITE setRequireUpdate NOTIFY requireUpdateChanged)
public:
    explicit CheckUpdateThread(QObject* parent = nullptr);
    ~CheckUpdateThread() override;

    QString downloadUrl() const { return m_downloadUrl; }
    void setDownloadUrl(const QString& v);
    bool requireUpdate() const { return m_requireUpdate; }
    void setRequireUpdate(bool v);

    // The most of an answer that is read; the transfer ends past it and the check counts as failed.
    static constexpr qint64 kMaxAnswerBytes = 4096;

    // The request address; the base is the maker's web site.
    static QByteArray checkUrl(const QString& base);
    // The download page when the reply declares this version obsolete, else "". Only an
    // HTTP 200 whose body, trimmed, is one absolute https address with "/download/" in it
    // counts: a captive portal or an error page must not end the program.
    static QString downloadUrlOf(int status, const QByteArray& body);

    // The service's base address (the build's SONAVERT_WEBSITE unless replaced, e.g. by tests).
    static QString serviceBase();
    static void setServiceBase(const QString& base);
    // Limit on the whole check, so that a stalled reply cannot keep the thread alive.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // Ends the process at once: no clean-up runs and no thread is waited for.
    Q_INVOKABLE static void exitApp(int code = 0);

signals:
    void downloadUrlChanged();
    void requireUpdateChanged();

protected:
    void run() override;

private:
    QString m_downloadUrl;
    bool m_requireUpdate = false;
    int m_timeoutMs = 30000;
};
