/*
 * Runs a batch conversion: init creates one project per given media file, each with its own
 * controller, and next starts the conversions one at a time. Controller signals go through the
 * m_ctx context object to handlers that accept only the current row, and only until m_rowEnded is
 * set. endRow records the outcome and defers finishRow, which frees the controller and the project
 * lock and moves on. Deleting m_ctx cuts every handler at once; the destructor and wait both do
 * this before any controller is destroyed.
 */
#include "projects/ConvertFilesHandlingItemModel.h"

#include "projects/ProjectMainController.h"
#include "projects/ProjectManifest.h"
#include "projects/ProjectsMgr.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {
// QML may pass either a url value or a plain string.
QString urlText(const QVariant& v)
{
    if (v.userType() == QMetaType::QUrl)
        return v.toUrl().toString();
    return v.toString();
}

// The decoded last path component: a url ending in My%20Talk.wav gives My Talk.wav.
QString fileNameOf(const QString& url)
{
    return QUrl(url).fileName(QUrl::FullyDecoded);
}
} // namespace

ConvertFilesHandlingItemModel::ConvertFilesHandlingItemModel(QObject* parent)
    : BatchHandlingItemModel(parent)
    , m_ctx(new QObject(this))
{}

ConvertFilesHandlingItemModel::~ConvertFilesHandlingItemModel()
{
    // Cut the handlers first: a controller's own destructor stops its run and would report it.
    delete m_ctx;
    m_ctx = nullptr;
    for (int row = 0; row < rows(); ++row) {
        Item& it = item(row);
        delete it.ctrl;
        it.ctrl = nullptr;
    }
}

void ConvertFilesHandlingItemModel::setFileUrls(const QVariantList& v)
{
    if (m_fileUrls == v)
        return;
    m_fileUrls = v;
    emit fileUrlsChanged();
}

void ConvertFilesHandlingItemModel::setRootUrl(const QString& v)
{
    if (m_rootUrl == v)
        return;
    m_rootUrl = v;
    emit rootUrlChanged();
}

void ConvertFilesHandlingItemModel::setLang(const QString& v)
{
    if (m_lang == v)
        return;
    m_lang = v;
    emit langChanged();
}

void ConvertFilesHandlingItemModel::setSpeechRate(double v)
{
    // Relative comparison. Going from 0.5 to 0.5 plus 1e-13 gives 0.1 against 0.5, so nothing
    // changes. If either value is 0, only exact equality counts as unchanged.
    if (std::abs(m_speechRate - v) * 1e12 <= std::min(std::abs(m_speechRate), std::abs(v)))
        return;
    m_speechRate = v;
    emit speechRateChanged();
}

void ConvertFilesHandlingItemModel::setShowSpeaker(bool v)
{
    if (m_showSpeaker == v)
        return;
    m_showSpeaker = v;
    emit showSpeakerChanged();
}

void ConvertFilesHandlingItemModel::announceRow(int row)
{
    emit dataChanged(index(row, 0), index(row, 0));
}

void ConvertFilesHandlingItemModel::announceAll()
{
    if (rows() > 0)
        emit dataChanged(index(0, 0), index(rows() - 1, 0));
}

void ConvertFilesHandlingItemModel::init()
{
    // The rows and their projects are made once per batch.
    if (m_initDone)
        return;
    m_initDone = true;

    ProjectsMgr* mgr = ProjectsMgr::instance();
    const int count = m_fileUrls.size();
    // With no files no rows are inserted, and the call to next below finishes the batch at once.
    if (count > 0)
        beginInsertRows(QModelIndex(), 0, count - 1);
    for (const QVariant& v : qAsConst(m_fileUrls)) {
        auto item = std::make_unique<Item>();
        item->fileUrl = urlText(v);
        const QString fileName = fileNameOf(item->fileUrl);
        item->name = QStringLiteral("File: ") + fileName;
        item->prjUrl =
            mgr->createProject(QStringLiteral("Convert-") + fileName, m_rootUrl, m_lang, m_speechRate, m_showSpeaker);
        // An empty url means creation failed. That row gets status -1 and no controller, so next
        // skips it.
        if (!item->prjUrl.isEmpty()) {
            auto* ctrl = new ProjectMainController(this);
            ctrl->setProjectPath(QUrl(item->prjUrl).toLocalFile());
            ctrl->setConvertFileUrl(item->fileUrl);
            // A project whose file is not converted yet resumes the conversion when opened later.
            ctrl->setInfo2({{ManifestKey::kConvert, item->fileUrl}, {ManifestKey::kConvertStatus, 0}});
            // Using m_ctx as the context ties each connection to that object rather than to this
            // model.
            connect(ctrl, &ProjectMainController::started, m_ctx, [this, ctrl](bool ok) { onStarted(ctrl, ok); });
            connect(ctrl, &ProjectMainController::convertProgressChanged, m_ctx, [this, ctrl] { onProgress(ctrl); });
            connect(ctrl, &ProjectMainController::stopped, m_ctx, [this, ctrl] { onStopped(ctrl); });
            // A start can also end without either signal; notice the controller falling idle.
            auto idle = [this, ctrl] {
                // Queued, so the check reads the controller's state after the call that emitted
                // the change has returned.
                QMetaObject::invokeMethod(
                    m_ctx, [this, ctrl] { onIdleCheck(ctrl); }, Qt::QueuedConnection);
            };
            connect(ctrl, &ProjectMainController::isStartingChanged, m_ctx, idle);
            connect(ctrl, &ProjectMainController::isRunningChanged, m_ctx, idle);
            item->ctrl = ctrl;
        } else {
            item->status = -1;
            item->err = QStringLiteral("Create Proejct failed. ") + mgr->lastErr();
        }
        appendRow(std::move(item));
    }
    if (count > 0)
        endInsertRows();
    announceAll();
    setTotal(count);
    setFinished(0);
    // Starting from -1 lets next begin at row 0.
    m_cur = -1;
    next();
}

bool ConvertFilesHandlingItemModel::isCurrent(ProjectMainController* ctrl) const
{
    // Signals from any controller other than the current row's are ignored.
    return m_cur >= 0 && m_cur < rows() && ctrl && item(m_cur).ctrl == ctrl;
}

void ConvertFilesHandlingItemModel::next()
{
    // Rows already ended, or without a controller, are skipped. When the rows run out, m_cur stays
    // at the count and the batch is marked finished. With 3 rows, starting row 1 reports 1
    // finished.
    while (!isCanceled()) {
        ++m_cur;
        const int count = rows();
        if (m_cur >= count) {
            m_cur = count;
            setFinished(count);
            setTotalFinished(true);
            return;
        }
        setFinished(m_cur);
        Item& item = this->item(m_cur);
        if (item.status != 0 || !item.ctrl)
            continue;

        m_rowEnded = false;
        QString err;
        item.lock = std::make_unique<ProjectLock>();
        // The project is locked before init runs. A failure of either marks the row -1, releases
        // its controller and tries the next row.
        if (!item.lock->lock(QUrl(item.prjUrl).toLocalFile(), err) || !item.ctrl->init(err)) {
            item.status = -1;
            item.err = err;
            announceRow(m_cur);
            releaseController(item);
            continue;
        }
        item.ctrl->start(ProjectMainController::Convert);
        return;
    }
}

void ConvertFilesHandlingItemModel::endRow(int status, const QString& err)
{
    Item& item = this->item(m_cur);
    item.status = status;
    item.err = err;
    m_rowEnded = true;
    announceRow(m_cur);
    // We may be inside the controller's own stop: release it and go on once that has returned.
    const int row = m_cur;
    QMetaObject::invokeMethod(
        m_ctx, [this, row] { finishRow(row); }, Qt::QueuedConnection);
}

// Frees the row's controller even after a cancel, but moves on only if the batch is still running
// and this row is still current.
void ConvertFilesHandlingItemModel::finishRow(int row)
{
    if (row < 0 || row >= rows())
        return;
    releaseController(item(row));
    if (isCanceled() || row != m_cur)
        return;
    next();
}

void ConvertFilesHandlingItemModel::releaseController(Item& item)
{
    // Disconnecting before the delete keeps the controller's destruction from reaching the
    // handlers. The project lock is released after the controller is gone.
    ProjectMainController* ctrl = item.ctrl;
    if (!ctrl)
        return;
    item.ctrl = nullptr;
    if (m_ctx)
        ctrl->disconnect(m_ctx);
    // Frees the recogniser and its models before the next file loads its own.
    delete ctrl;
    item.lock.reset();
}

void ConvertFilesHandlingItemModel::onStarted(ProjectMainController* ctrl, bool ok)
{
    if (ok || !isCurrent(ctrl) || m_rowEnded)
        return;
    endRow(-1, ctrl->lastErr());
}

void ConvertFilesHandlingItemModel::onProgress(ProjectMainController* ctrl)
{
    if (!isCurrent(ctrl) || m_rowEnded)
        return;
    item(m_cur).progress = ctrl->convertProgress();
    announceRow(m_cur);
}

void ConvertFilesHandlingItemModel::onStopped(ProjectMainController* ctrl)
{
    if (!isCurrent(ctrl) || m_rowEnded)
        return;
    // A convertStatus of 0 means the file did not finish. Above 0 the row is complete and its
    // progress is forced to 100.
    int status = ctrl->convertStatus();
    QString err = ctrl->lastErr();
    if (status == 0 && !isCanceled()) {
        // Stopped short of the file's end without being asked to: that file failed.
        status = -1;
        if (err.isEmpty())
            err = QStringLiteral("Conversion stopped before the end of the file.");
    }
    if (status > 0)
        item(m_cur).progress = 100;
    endRow(status, err);
}

void ConvertFilesHandlingItemModel::onIdleCheck(ProjectMainController* ctrl)
{
    if (!isCurrent(ctrl) || m_rowEnded || isCanceled())
        return;
    // A controller that is still starting or running has not failed. Only one that fell idle
    // without giving a started or stopped result ends its row here.
    if (ctrl->isStarting() || ctrl->isRunning())
        return;
    QString err = ctrl->lastErr();
    if (err.isEmpty())
        err = QStringLiteral("Conversion failed to start.");
    endRow(-1, err);
}

void ConvertFilesHandlingItemModel::wait()
{
    if (m_cur < 0 || m_cur >= rows())
        return;
    // The current controller is asked to stop before m_ctx is deleted, so the handlers never hear
    // its stop.
    if (ProjectMainController* ctrl = item(m_cur).ctrl)
        ctrl->stop();
    delete m_ctx;
    m_ctx = nullptr;
    for (int row = 0; row < rows(); ++row) {
        Item& it = item(row);
        if (!it.ctrl)
            continue;
        // Later: cancel may be called from within one of the controller's own signals.
        it.ctrl->deleteLater();
        it.ctrl = nullptr;
        it.lock.reset();
    }
}
