/*
 * Runs one batch export for the export page. init checks the save root against the projects,
 * claims a dated Export folder and one subfolder per project, reads each manifest, and starts a
 * writer from ExportWriterFactory for each valid row; rows that fail a check end at once with
 * status -1. A writer's finished signal leads to onWriterFinished, which either ends the row or
 * copies the project audio on its own thread and ends the row when that thread finishes. Every row
 * end passes through endRow, which refreshes the view and recounts finished rows. joinAll waits
 * for all writer and copy threads, and wait also deletes the export folder after a cancel.
 */
#include "export/ExportHandlingItemModel.h"

#include "export/ExportFile.h"
#include "export/ExportWriterFactory.h"
#include "export/IExportHandling.h"
#include "export/TodoInThread.h"
#include "foundation/pathutil.h"
#include "foundation/syserror.h"
#include "projects/ProjectManifest.h"
#include "projects/ProjectsMgr.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <QtEndian>

#include <cerrno>

namespace {

// Takes the first free name for `name` in `parent` by creating it; a name taken between the
// look-up and the creation (another export the same day) sends it to the next counter.
QString claimDir(const QDir& parent, const QString& name)
{
    // If mkdir fails because the name now exists, the next round asks getValidPath for another
    // name. If it fails and the path still does not exist, retrying cannot help, so the path is
    // returned.
    for (;;) {
        const QString path = getValidPath(parent, name);
        if (QDir().mkdir(path) || !QFileInfo::exists(path))
            return path; // created, or cannot be: the writer then reports its own failure
    }
}

// The folder's real path when it exists, else its cleaned absolute form.
QString realPath(const QString& path)
{
    const QFileInfo fi(path);
    // canonicalFilePath is empty for a path that does not exist, hence the fallback.
    const QString canon = fi.canonicalFilePath();
    return canon.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canon;
}

bool isInside(const QString& path, const QString& folder)
{
    // Matching on the folder plus "/" keeps "/a/proj2" from counting as inside "/a/proj". An equal
    // path counts as inside.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QString localPath(const QVariant& url)
{
    return QUrl(url.toString()).toLocalFile();
}

// The canonical header: the RIFF size field at offset 4, "WAVE" at 8, a 16-byte fmt chunk, then
// "data" at 36 and its size at 40.
const qint64 kWavHeader = 44;

} // namespace

ExportHandlingItemModel::ExportHandlingItemModel(QObject* parent)
    : BatchHandlingItemModel(parent)
{}

ExportHandlingItemModel::~ExportHandlingItemModel()
{
    // The writers read this model's flags until their threads end.
    joinAll();
}

void ExportHandlingItemModel::setProjectUrls(const QVariantList& v)
{
    if (m_projectUrls == v)
        return;
    m_projectUrls = v;
    emit projectUrlsChanged();
}

void ExportHandlingItemModel::setSaveRootUrl(const QString& v)
{
    if (m_saveRootUrl == v)
        return;
    m_saveRootUrl = v;
    emit saveRootUrlChanged();
}

void ExportHandlingItemModel::setExportType(const QString& v)
{
    if (m_exportType == v)
        return;
    m_exportType = v;
    emit exportTypeChanged();
}

void ExportHandlingItemModel::setWithSpeaker(bool v)
{
    if (m_withSpeaker == v)
        return;
    m_withSpeaker = v;
    emit withSpeakerChanged();
}

void ExportHandlingItemModel::setWithTime(bool v)
{
    if (m_withTime == v)
        return;
    m_withTime = v;
    emit withTimeChanged();
}

void ExportHandlingItemModel::setWithAudio(bool v)
{
    if (m_withAudio == v)
        return;
    m_withAudio = v;
    emit withAudioChanged();
}

void ExportHandlingItemModel::setWithHLCMMT(bool v)
{
    if (m_withHLCMMT == v)
        return;
    m_withHLCMMT = v;
    emit withHLCMMTChanged();
}

QString ExportHandlingItemModel::exportDirUrl() const
{
    // Empty until init has claimed a folder.
    return m_hasExportDir ? QUrl::fromLocalFile(m_exportDir.absolutePath()).toString() : QString();
}

ExportHandlingItemModel::Type ExportHandlingItemModel::typeOf(const QString& exportType)
{
    // The first type whose extension matches wins. The pattern is unanchored and case-insensitive,
    // so "Word (.DOCX)" gives Docx.
    static const Type order[] = {Type::Txt, Type::Pdf, Type::Html, Type::Docx};
    for (Type t : order) {
        const QRegularExpression re(QStringLiteral("\\.") + extension(t), QRegularExpression::CaseInsensitiveOption);
        if (re.match(exportType).hasMatch())
            return t;
    }
    return Type::Invalid;
}

QString ExportHandlingItemModel::extension(Type type)
{
    switch (type) {
    case Type::Txt:
        return QStringLiteral("txt");
    case Type::Pdf:
        return QStringLiteral("pdf");
    case Type::Html:
        return QStringLiteral("html");
    case Type::Docx:
        return QStringLiteral("docx");
    case Type::Invalid:
        break;
    }
    return QString();
}

bool ExportHandlingItemModel::copyProjectAudio(const QString& src, const QString& dst, QString* err)
{
    auto fail = [err](const QString& text) {
        if (err)
            *err = text;
        return false;
    };
    QFile in(src);
    if (!in.exists())
        return fail(QStringLiteral("The project has no audio file."));
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Read %1 failed. %2").arg(src, in.errorString()));
    // Written under a temporary name: a full disk or a kill leaves no "audio.wav" whose header
    // claims data it does not hold.
    if (QFileInfo::exists(dst) || QFileInfo(dst).isSymLink())
        return fail(QStringLiteral("Create file failed. %1").arg(syserror::text(EEXIST)));
    // The ExportFile destructor removes the temporary file on every early return below.
    ExportFile part(dst);
    if (!part.open())
        return fail(QStringLiteral("Create file failed. %1").arg(part.errorText()));
    auto writeFailed = [&]() { return fail(QStringLiteral("Write %1 failed. %2").arg(dst, part.errorText())); };
    // The size is taken once, so the loop copies at most this many bytes even while the source
    // grows.
    const qint64 length = in.size(); // a recording may go on growing the source meanwhile
    qint64 copied = 0;
    QByteArray buf;
    while (copied < length) {
        // Reads 1 MiB at a time. An empty read ends the loop early, and a read error is reported
        // after the loop.
        buf = in.read(qMin<qint64>(1 << 20, length - copied));
        if (buf.isEmpty())
            break;
        if (!part.write(buf))
            return writeFailed();
        copied += buf.size();
    }
    if (in.error() != QFileDevice::NoError)
        return fail(QStringLiteral("Read %1 failed. %2").arg(src, in.errorString()));

    // The recogniser updates the header's sizes only when a run ends: make them match the copy.
    in.seek(0);
    // The header is read from the source after the copy. The sizes are patched only when "data"
    // directly follows a 16-byte fmt chunk; any other file is copied unchanged.
    const QByteArray head = in.read(kWavHeader);
    if (copied >= kWavHeader && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE" && head.mid(36, 4) == "data") {
        // If 1045 bytes were copied, data = 1001 & ~1 = 1000. The file is cut to 1044 bytes, the
        // RIFF size becomes 1036 and the data size 1000.
        const qint64 data = (copied - kWavHeader) & ~qint64(1); // whole 16-bit samples
        if (data + kWavHeader != copied && !part.resize(data + kWavHeader))
            return writeFailed();
        uchar le[4];
        qToLittleEndian<quint32>(quint32(data + 36), le);
        if (!part.device().seek(4) || !part.write(QByteArray(reinterpret_cast<const char*>(le), 4)))
            return writeFailed();
        qToLittleEndian<quint32>(quint32(data), le);
        if (!part.device().seek(40) || !part.write(QByteArray(reinterpret_cast<const char*>(le), 4)))
            return writeFailed();
    }
    // The commit syncs the file, then renames it to dst, so audio.wav appears only complete.
    if (!part.commit())
        return writeFailed();
    return true;
}

void ExportHandlingItemModel::init()
{
    const QVariantList urls = m_projectUrls;
    const Type type = typeOf(m_exportType);
    const QString root = QUrl(m_saveRootUrl).toLocalFile();

    // Exporting into a project would write into it, and copying its pictures would copy into itself.
    QString refused;
    // A save URL that is not a local file gives an empty root.
    if (root.isEmpty())
        refused = QStringLiteral("The save folder is not a local folder.");
    const QString realRoot = realPath(root);
    for (const QVariant& url : urls) {
        const QString dir = localPath(url);
        // A root equal to or inside any existing project folder refuses the whole batch. Only the
        // first refusal's text is kept.
        if (refused.isEmpty() && !dir.isEmpty() && QFileInfo(dir).isDir() && isInside(realRoot, realPath(dir)))
            refused = QStringLiteral("The save folder lies inside an exported project.");
    }

    if (refused.isEmpty()) {
        // A failure here is not checked: claimDir then returns a path it cannot create, and that
        // row's writer reports the failure.
        QDir().mkpath(root);
        // A file name: ASCII digits whatever the user's locale writes dates with.
        const QString day = QLocale::c().toString(QDate::currentDate(), QStringLiteral("yyyyMMdd"));
        const QString name = QStringLiteral("Export-%1").arg(day);
        // m_exportDir is set only when nothing was refused, and a refusal ends every row before
        // this folder is used.
        m_exportDir = QDir(claimDir(QDir(root), name));
        m_hasExportDir = true;
    }

    const int n = urls.size();
    if (n > 0)
        beginInsertRows(QModelIndex(), 0, n - 1);
    for (const QVariant& url : urls) {
        auto item = std::make_unique<Item>();
        // The lambdas below keep this raw pointer. It stays valid while the row that owns the item
        // exists.
        Item* it = item.get();
        appendRow(std::move(item));

        const QString projectDir = localPath(url);
        const QVariantMap info =
            projectDir.isEmpty()
                ? QVariantMap()
                : ProjectsMgr::projectInfoFromManifest(QDir(projectDir).absoluteFilePath(ProjectFiles::kManifest));
        // An empty path or an unreadable manifest ends the row, which is named by its raw URL.
        if (info.isEmpty()) {
            it->err = QStringLiteral("Read manifest failed.");
            it->name = url.toString();
            it->status = -1;
            continue;
        }
        const QString prjName = info.value(ManifestKey::kName).toString();
        it->name = QStringLiteral("Project: ") + prjName;
        it->projectDir = projectDir;
        // Refused rows still get the project's name, so the list shows which projects were not
        // exported.
        if (!refused.isEmpty()) {
            it->err = refused;
            it->status = -1;
            continue;
        }
        // cleanPath drops a trailing slash, so "/home/x/proj/" gives "proj" rather than an empty
        // name.
        const QString folderName = prjName.isEmpty() ? QFileInfo(QDir::cleanPath(projectDir)).fileName() : prjName;
        it->outDir = claimDir(m_exportDir, folderName);

        if (type == Type::Invalid) {
            it->err = QStringLiteral("Invalid export type.");
            it->status = -1;
            continue;
        }
        // Export only reads a project: one without its database is not given a new empty one.
        if (!QFileInfo(QDir(projectDir).absoluteFilePath(ProjectFiles::kDatabase)).isFile()) {
            it->err = QStringLiteral("Read project data failed.");
            it->status = -1;
            continue;
        }
        QString err;
        IExportHandling* h = ExportWriterFactory::make(type, QDir(it->outDir), projectDir, this, &err);
        if (!h) {
            it->err = err;
            it->status = -1;
            continue;
        }
        it->handler = h;
        connect(h, &IExportHandling::progress, this, [this, it](int v) {
            it->progress = v;
            update(it);
        });
        connect(h, &IExportHandling::finished, this, [this, it]() { onWriterFinished(it); });
        h->start();
    }
    if (n > 0) {
        endInsertRows();
        // All rows are refreshed after insertion so that rows which failed inside the loop show
        // their status.
        emit dataChanged(index(0, 0), index(n - 1, 0));
    }
    setTotal(n);
    // If every row already failed, or there are no projects, the batch is finished here, before
    // init returns, so callers must check totalFinished before waiting for its signal.
    checkTotalFinished();
}

void ExportHandlingItemModel::onWriterFinished(Item* item)
{
    IExportHandling* h = item->handler;
    // The writer's error ends the row and skips the audio copy.
    if (h->hasErr) {
        endRow(item, -1, h->err);
        return;
    }
    // A canceled batch skips the copy but still ends the row with status 1; wait later removes the
    // whole export folder.
    if (!m_withAudio || isCanceled()) {
        endRow(item, 1, QString());
        return;
    }
    // The copy may be large: it runs on a thread of its own and the row ends with it.
    const QString src = QDir(item->projectDir).absoluteFilePath(ProjectFiles::kAudio);
    const QString dst = QDir(item->outDir).absoluteFilePath(QStringLiteral("audio.wav"));
    // audioErr is written by the copy thread and read only in the finished handler below, after
    // that thread has ended.
    QThread* t = newTodoInThread([src, dst, item]() { return copyProjectAudio(src, dst, &item->audioErr); }, this);
    item->audioCopy = t;
    connect(t, &QThread::finished, this, [this, item]() {
        // A row that fails keeps none of its files.
        if (!item->audioErr.isEmpty())
            item->handler->discardOutputs();
        endRow(item, item->audioErr.isEmpty() ? 1 : -1, item->audioErr);
    });
    t->start();
}

void ExportHandlingItemModel::endRow(Item* item, int status, const QString& err)
{
    item->err = err;
    item->status = status;
    update(item);
    checkTotalFinished();
}

void ExportHandlingItemModel::joinAll()
{
    // Both the destructor and wait pass through here, so no writer or copy thread outlives the
    // model's items.
    for (int row = 0; row < rows(); ++row) {
        const Item& it = item(row);
        if (it.handler)
            it.handler->wait();
        if (it.audioCopy)
            it.audioCopy->wait();
    }
}

void ExportHandlingItemModel::wait()
{
    joinAll();
    // removeRecursively takes hidden entries too and removes links, not what they point to.
    if (isCanceled() && m_hasExportDir)
        QDir(m_exportDir.absolutePath()).removeRecursively();
}

void ExportHandlingItemModel::update(Item* item)
{
    // Finds the item's row by a linear search, because items hold no row number.
    for (int row = 0; row < rows(); ++row) {
        if (&this->item(row) == item) {
            const QModelIndex idx = index(row, 0);
            emit dataChanged(idx, idx);
            return;
        }
    }
}

void ExportHandlingItemModel::checkTotalFinished()
{
    int done = 0;
    // Status 0 means still running, 1 done, and -1 failed.
    for (int row = 0; row < rows(); ++row)
        if (item(row).status != 0)
            ++done;
    setFinished(done);
    // With zero rows done equals rows(), so an empty batch counts as finished.
    setTotalFinished(done == rows());
}
