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

    // The request address; the base is the maker's web site.
    static QByteArray checkUrl(const QString& base);
    // Whether a reply body declares this version obsolete.
    static bool isObsoleteReply(const QByteArray& body);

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
};
