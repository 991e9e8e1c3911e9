#pragma once

#include "foundation/DownloadFileThread.h"

#include <QString>

#include <atomic>

// Installs one language model: downloads its archive from the model service into the chosen
// folder (or takes an archive already there, or one given directly), unpacks it into a hidden
// folder beside itself, moves the model folder into place once it is complete, as
// "language-model-<id>" whatever the archive calls it, and records it in LangDb. An archive
// whose top folder is not named after the id (bare or with that prefix) is refused. A failed install leaves no folder, nor an archive it downloaded. Progress and the outcome come from the base:
// progressUpdate, hasErr and lastErr.
//
// The "UNCOMPRESSING..." and "IDS_INVALID_LANG_MODEL_FILE" texts are translated in the context
// "LangModelInstallThread"; without a catalogue entry the key itself shows.
class LangModelInstallThread : public DownloadFileThread
{
    Q_OBJECT

public:
    // `targetUrl`: a folder URL (or path) to install into, or the URL of an archive file.
    LangModelInstallThread(const QString& lang, const QString& targetUrl, QObject* parent = nullptr);
    ~LangModelInstallThread() override;

    QString lang() const { return m_lang; }
    QString targetUrl() const { return m_targetUrl; }
    // Whether the archive is deleted after a successful unpacking (set by beginDownload).
    bool removeArchive() const { return m_removeArchive; }

    // Stops the download or the unpacking from any thread; a cancelled install records nothing.
    void cancel();
    bool isCanceled() const { return m_canceled.load(); }

    // Removes the staging folders in `folder` that no running install holds (left by a killed
    // one, in this or another process); a model moved aside by such an install goes back first.
    static void removeLeftovers(const QString& folder);

public slots:
    void unzipProgressUpdate(qlonglong cur, qlonglong total, QString curfile);

protected:
    bool beginDownload() override;
    void afterDownload() override;
    // Moves a folder; the moves that put a model in place go through here.
    virtual bool renamePath(const QString& from, const QString& to);

private:
    void failWith(const QString& err);

    const QString m_lang;
    const QString m_targetUrl;
    bool m_removeArchive = false;
    std::atomic<bool> m_canceled{false};
};
