#pragma once
// What the page tests need besides the program's own objects: projects on disk, speech files,
// pictures, and a look into a project database from outside the page.

#include "../projects/ControllerFixture.h"
#include "../projects/ProjectFixture.h"
#include "foundation/BaseUtil.h"
#include "projects/ProjectManifest.h"
#include "projects/VoskProDb.h"
#include "speech/VoskThread.h"

#include "TmpfsMount.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>

class PagesFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString tempDir READ tempDir CONSTANT)
    Q_PROPERTY(QString shotDir READ shotDir CONSTANT)
    Q_PROPERTY(QStringList openedUrls READ openedUrls NOTIFY openedUrlsChanged)
public:
    explicit PagesFixture(QObject* parent = nullptr)
        : QObject(parent)
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }

    QString tempDir() const { return m_dir.path(); }
    // Screenshots stay in the build folder to be looked at.
    QString shotDir() const
    {
        const QString d = QStringLiteral(SONAVERT_BINARY_DIR "/screenshots");
        QDir().mkpath(d);
        return d;
    }
    QStringList openedUrls() const { return m_opened; }

    Q_INVOKABLE void clearOpenedUrls()
    {
        m_opened.clear();
        emit openedUrlsChanged();
    }

    Q_INVOKABLE QString fileUrl(const QString& name) const
    {
        return QUrl::fromLocalFile(m_dir.filePath(name)).toString();
    }

    // espeak-ng speech as a WAV file in the temporary folder; its file URL, or "".
    Q_INVOKABLE QString speak(const QString& name, const QString& text)
    {
        const QString path = m_dir.filePath(name);
        return QFileInfo(path).isFile() || fixture::speak(path, text) ? QUrl::fromLocalFile(path).toString()
                                                                      : QString();
    }

    Q_INVOKABLE QString picture(const QString& name, int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString path = m_dir.filePath(name);
        return img.save(path) ? QUrl::fromLocalFile(path).toString() : QString();
    }

    Q_INVOKABLE QString textFile(const QString& name, const QString& text)
    {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(text.toUtf8());
        return QUrl::fromLocalFile(f.fileName()).toString();
    }

    Q_INVOKABLE QSize imageSize(const QString& url) const { return QImage(QUrl(url).toLocalFile()).size(); }

    Q_INVOKABLE bool removeFile(const QString& url) { return QFile::remove(QUrl(url).toLocalFile()); }

    // A new project under the temporary folder, as the home page makes it; its URL.
    Q_INVOKABLE QString newProject(const QString& name, bool showSpeaker = true)
    {
        return ProjectsMgr::instance()->createProject(name, QUrl::fromLocalFile(m_dir.path()).toString(),
                                                      QStringLiteral("en-s"), 0.5, showSpeaker);
    }

    Q_INVOKABLE QVariantMap manifest(const QString& projectUrl) const
    {
        return ProjectManifest::projectInfoFromManifest(ProjectManifest::manifestPath(QUrl(projectUrl).toLocalFile()));
    }

    Q_INVOKABLE bool setManifest(const QString& projectUrl, const QVariantMap& values)
    {
        QVariantMap m = manifest(projectUrl);
        for (auto it = values.begin(); it != values.end(); ++it)
            m.insert(it.key(), it.value());
        return ProjectManifest::saveProjectManifest(ProjectManifest::manifestPath(QUrl(projectUrl).toLocalFile()), m);
    }

    // Segments of one speaker, one second each, over a silent "data.wav" long enough to play them.
    Q_INVOKABLE bool addSegments(const QString& projectUrl, const QStringList& htmls)
    {
        const QDir dir(QUrl(projectUrl).toLocalFile());
        VoskProDb db;
        if (!db.init(dir.absoluteFilePath(ProjectFiles::kDatabase)))
            return false;
        const VoskSpeakerInfo spk = db.findOrNewSpeaker(VoskSpk(8, 0.5f), 100, 0);
        QList<VoskProSeg> old = db.segs(-1);
        const float base = old.isEmpty() ? 0.0f : float(old.last().end);
        for (int i = 0; i < htmls.size(); ++i) {
            VoskProSeg seg;
            seg.device = 2;
            seg.html = htmls[i];
            seg.start = base + i;
            seg.end = base + i + 1;
            seg.fstart = qint64(seg.start * 32000);
            seg.fend = qint64(seg.end * 32000);
            seg.spk_id = spk.id;
            if (db.insertSeg(seg, QStringLiteral("[]"), 0) == 0)
                return false;
        }
        QFile wav(dir.absoluteFilePath(ProjectFiles::kAudio));
        if (!wav.open(QIODevice::WriteOnly))
            return false;
        const qint64 bytes = qint64(base + htmls.size()) * 32000;
        wav.write(VoskThread::wavHeader(bytes + 44, 16000, 2));
        wav.write(QByteArray(int(bytes), '\0'));
        return true;
    }

    // The segments as a second connection reads them: [{id, html}].
    Q_INVOKABLE QVariantList storedSegments(const QString& projectUrl) const
    {
        VoskProDb db;
        QVariantList out;
        if (!db.init(QDir(QUrl(projectUrl).toLocalFile()).absoluteFilePath(ProjectFiles::kDatabase)))
            return out;
        for (const VoskProSeg& s : db.segs(-1))
            out << QVariantMap{{"id", s.id}, {"html", s.html}, {"start", s.start}, {"spk", s.spk_name}};
        return out;
    }

    Q_INVOKABLE QString htmlBody(const QString& html) const { return BaseUtil::htmlBody(html); }

    // The reply texts of one item as a second connection reads them, oldest first.
    Q_INVOKABLE QStringList storedReplies(const QString& projectUrl, qint64 cid) const
    {
        VoskProDb db;
        QStringList out;
        if (!db.init(QDir(QUrl(projectUrl).toLocalFile()).absoluteFilePath(ProjectFiles::kDatabase)))
            return out;
        for (const QVariant& r : db.replies(cid))
            out << r.toMap().value(QStringLiteral("text")).toString();
        return out;
    }

    Q_INVOKABLE QStringList files(const QString& dirUrl) const
    {
        return QDir(QUrl(dirUrl).toLocalFile()).entryList(QDir::Files | QDir::Hidden);
    }

    // A new project on a small disk of its own (a tmpfs; "" without the right to mount one).
    Q_INVOKABLE QString newProjectOnSmallDisk(const QString& name, int bytes)
    {
        m_disk.reset();
        m_disk = std::make_unique<TmpfsMount>(m_dir.filePath(QStringLiteral("disk-") + name), bytes);
        if (!m_disk->isMounted())
            return QString();
        return ProjectsMgr::instance()->createProject(name, QUrl::fromLocalFile(m_disk->path()).toString(),
                                                      QStringLiteral("en-s"), 0.5, true);
    }
    // Fills the small disk; the project's database log is emptied first, so its next change
    // needs room the disk no longer has.
    Q_INVOKABLE bool fillDisk(const QString& projectUrl)
    {
        return m_disk && fixture::truncateWal(QUrl(projectUrl).toLocalFile()) &&
               m_disk->fill(QStringLiteral("filler")) > 0;
    }
    // Gives the small disk its room back.
    Q_INVOKABLE bool freeDisk() { return m_disk && QFile::remove(QDir(m_disk->path()).filePath(QStringLiteral("filler"))); }
    Q_INVOKABLE void dropDisk() { m_disk.reset(); }

    // What a window manager does when a window comes to the front.
    Q_INVOKABLE bool activateWindowTitled(const QString& title) const
    {
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (w->isVisible() && w->title() == title) {
                w->requestActivate();
                return true;
            }
        }
        return false;
    }

public slots:
    void open(const QUrl& url)
    {
        m_opened << url.toString();
        emit openedUrlsChanged();
    }

signals:
    void openedUrlsChanged();

private:
    QTemporaryDir m_dir;
    QStringList m_opened;
    std::unique_ptr<TmpfsMount> m_disk;
};
