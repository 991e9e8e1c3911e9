#pragma once

#include "projects/BatchHandlingItemModel.h"
#include "projects/ProjectLock.h"

#include <QVariantList>

#include <memory>

class ProjectMainController;

// Converts several media files into new projects, one file after another, one row per file.
// Only the row being converted holds a controller (and its loaded models); each is released as
// soon as its row ends.
class ConvertFilesHandlingItemModel : public BatchHandlingItemModel
{
    Q_OBJECT
    Q_PROPERTY(QVariantList fileUrls READ fileUrls WRITE setFileUrls NOTIFY fileUrlsChanged)
    Q_PROPERTY(QString rootUrl READ rootUrl WRITE setRootUrl NOTIFY rootUrlChanged)
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)
    Q_PROPERTY(double speechRate READ speechRate WRITE setSpeechRate NOTIFY speechRateChanged)
    Q_PROPERTY(bool showSpeaker READ showSpeaker WRITE setShowSpeaker NOTIFY showSpeakerChanged)
public:
    struct Item : Row
    {
        QString prjUrl;
        QString fileUrl;
        ProjectMainController* ctrl = nullptr;
        // Held while the file converts, so that no window enters the project meanwhile.
        std::unique_ptr<ProjectLock> lock;
    };

    explicit ConvertFilesHandlingItemModel(QObject* parent = nullptr);
    ~ConvertFilesHandlingItemModel() override;

    QVariantList fileUrls() const { return m_fileUrls; }
    void setFileUrls(const QVariantList& v);
    QString rootUrl() const { return m_rootUrl; }
    void setRootUrl(const QString& v);
    QString lang() const { return m_lang; }
    void setLang(const QString& v);
    double speechRate() const { return m_speechRate; }
    void setSpeechRate(double v);
    bool showSpeaker() const { return m_showSpeaker; }
    void setShowSpeaker(bool v);

    // Makes one project per file, shows the rows and starts the first conversion.
    Q_INVOKABLE void init();

    // After `cancel`: stops the file being converted and drops every controller.
    void wait() override;

signals:
    void fileUrlsChanged();
    void rootUrlChanged();
    void langChanged();
    void speechRateChanged();
    void showSpeakerChanged();

private:
    Item& item(int row) const { return rowAs<Item>(row); }
    bool isCurrent(ProjectMainController* ctrl) const;
    void next();
    void endRow(int status, const QString& err);
    void finishRow(int row);
    void releaseController(Item& item);
    void announceRow(int row);
    void announceAll();

    void onStarted(ProjectMainController* ctrl, bool ok);
    void onProgress(ProjectMainController* ctrl);
    void onStopped(ProjectMainController* ctrl);
    void onIdleCheck(ProjectMainController* ctrl);

    QObject* m_ctx = nullptr;
    QVariantList m_fileUrls;
    QString m_rootUrl;
    QString m_lang;
    double m_speechRate = 0.5;
    bool m_showSpeaker = false;
    int m_cur = -1;
    bool m_initDone = false;
    // The current row's end has been recorded; later signals of its controller change nothing.
    bool m_rowEnded = false;
};
