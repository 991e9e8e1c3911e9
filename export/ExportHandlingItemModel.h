#pragma once

#include "projects/BatchHandlingItemModel.h"

#include <QDir>
#include <QString>
#include <QVariantList>

class IExportHandling;
class QThread;

// One export batch: a dated export folder under the chosen folder, one output folder and one
// writer per project, all writers running at once, one row per project.
class ExportHandlingItemModel : public BatchHandlingItemModel
{
    Q_OBJECT
    Q_PROPERTY(QVariantList projectUrls READ projectUrls WRITE setProjectUrls NOTIFY projectUrlsChanged)
    Q_PROPERTY(QString saveRootUrl READ saveRootUrl WRITE setSaveRootUrl NOTIFY saveRootUrlChanged)
    Q_PROPERTY(QString exportType READ exportType WRITE setExportType NOTIFY exportTypeChanged)
    Q_PROPERTY(bool withSpeaker READ withSpeaker WRITE setWithSpeaker NOTIFY withSpeakerChanged)
    Q_PROPERTY(bool withTime READ withTime WRITE setWithTime NOTIFY withTimeChanged)
    Q_PROPERTY(bool withAudio READ withAudio WRITE setWithAudio NOTIFY withAudioChanged)
    Q_PROPERTY(bool withHLCMMT READ withHLCMMT WRITE setWithHLCMMT NOTIFY withHLCMMTChanged)
    Q_PROPERTY(QString exportDirUrl READ exportDirUrl CONSTANT)
public:
    // Each type has one fixed file extension; see `extension`.
    enum class Type { Txt, Pdf, Html, Docx, Invalid };

    struct Item : Row
    {
        IExportHandling* handler = nullptr;
        QString projectDir;
        QString outDir;
        // Copies the project audio after a successful export; its error text stays in audioErr.
        QThread* audioCopy = nullptr;
        QString audioErr;
    };

    explicit ExportHandlingItemModel(QObject* parent = nullptr);
    ~ExportHandlingItemModel() override;

    QVariantList projectUrls() const { return m_projectUrls; }
    void setProjectUrls(const QVariantList& v);
    QString saveRootUrl() const { return m_saveRootUrl; }
    void setSaveRootUrl(const QString& v);
    QString exportType() const { return m_exportType; }
    void setExportType(const QString& v);
    bool withSpeaker() const { return m_withSpeaker; }
    void setWithSpeaker(bool v);
    bool withTime() const { return m_withTime; }
    void setWithTime(bool v);
    bool withAudio() const { return m_withAudio; }
    void setWithAudio(bool v);
    bool withHLCMMT() const { return m_withHLCMMT; }
    void setWithHLCMMT(bool v);
    // The export folder as a file URL; empty before `init` or when no folder was made.
    QString exportDirUrl() const;
    QDir exportDir() const { return m_exportDir; }

    // The first of ".txt", ".pdf", ".html", ".docx" found in the text, in any letter case.
    static Type typeOf(const QString& exportType);
    // "txt", "pdf", "html" or "docx"; empty for Invalid.
    static QString extension(Type type);

    // Copies "data.wav" to a new file `dst`. A source still being recorded is copied up to its
    // length at the start, with the header's sizes set to match the copied data.
    static bool copyProjectAudio(const QString& src, const QString& dst, QString* err);

    // Makes the export folder, one output folder and writer per project, and starts them all.
    Q_INVOKABLE void init();

    // Joins every writer and audio copy; after a cancel removes the whole export folder.
    void wait() override;

signals:
    void projectUrlsChanged();
    void saveRootUrlChanged();
    void exportTypeChanged();
    void withSpeakerChanged();
    void withTimeChanged();
    void withAudioChanged();
    void withHLCMMTChanged();

private:
    Item& item(int row) const { return rowAs<Item>(row); }
    void update(Item* item);
    void checkTotalFinished();
    void onWriterFinished(Item* item);
    void endRow(Item* item, int status, const QString& err);
    void joinAll();

    QVariantList m_projectUrls;
    QString m_saveRootUrl;
    QString m_exportType;
    bool m_withSpeaker = false;
    bool m_withTime = false;
    bool m_withAudio = false;
    bool m_withHLCMMT = false;
    QDir m_exportDir;
    bool m_hasExportDir = false;
};
