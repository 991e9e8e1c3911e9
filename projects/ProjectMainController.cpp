#include "projects/ProjectMainController.h"

#include "projects/ProjectManifest.h"
#include "projects/ProjectsMgr.h"
#include "projects/ProjectsSetup.h"
#include "projects/RichText.h"
#include "projects/VoskProDb.h"
#include "projects/VoskResultStore.h"
#include "speech/AudioFFMpegDecodeThread.h"
#include "speech/LangDb.h"
#include "speech/MALoopbackDevice.h"
#include "speech/RingBuffer.h"
#include "speech/VoskModelContext.h"
#include "speech/VoskPlaybackNotif.h"
#include "speech/VoskThread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {
constexpr int kSampleRate = 16000;
constexpr int kPcmBytesPerSec = 2 * kSampleRate;
constexpr int kConvertRingBytes = 64000;
constexpr int kLiveRingBytes = 160000;
} // namespace

ProjectMainController::ProjectMainController(QObject* parent)
    : QObject(parent)
    , ring(new RingBuffer)
{
    // Its workers report across threads with these types, whoever made the controller.
    ProjectsSetup::registerMetaTypes();
}

ProjectMainController::~ProjectMainController()
{
    QMutexLocker initLock(&m_initMutex);
    stop();
}

void ProjectMainController::setProjectPath(const QString& path)
{
    dir = QDir(path);
    infoMap = ProjectsMgr::projectInfoFromManifest(dir.absoluteFilePath(ProjectFiles::kManifest));
}

bool ProjectMainController::init(QString& err)
{
    QMutexLocker initLock(&m_initMutex);
    playback.init(dir.absoluteFilePath(ProjectFiles::kAudio), kSampleRate);
    QSharedPointer<VoskProDb> newDb(new VoskProDb);
    if (!newDb->init(dir.absoluteFilePath(ProjectFiles::kDatabase))) {
        const QString text = newDb->lastErr;
        db = newDb;
        setHasErr(true);
        setLastErr(text);
        err = text;
        return false;
    }
    db = newDb;
    ProjectsMgr::touchProject(dir.absolutePath());
    return true;
}

QString ProjectMainController::projectUrl() const
{
    return QUrl::fromLocalFile(dir.absolutePath()).toString();
}

QVariant ProjectMainController::info(const QString& key) const
{
    return infoMap.value(key);
}

bool ProjectMainController::setInfo(const QString& key, const QVariant& val)
{
    infoMap.insert(key, val);
    return ProjectsMgr::saveProjectManifest(dir.absoluteFilePath(ProjectFiles::kManifest), infoMap);
}

void ProjectMainController::setInfo2(const QVariantMap& vals)
{
    for (auto it = vals.cbegin(); it != vals.cend(); ++it)
        infoMap.insert(it.key(), it.value());
    ProjectsMgr::saveProjectManifest(dir.absoluteFilePath(ProjectFiles::kManifest), infoMap);
}

// --- properties -------------------------------------------------------------------------------

void ProjectMainController::setIfChanged(std::atomic<int>& flag, int v, Notify changed)
{
    if (flag.exchange(v) != v)
        (this->*changed)();
}

void ProjectMainController::setLastErr(const QString& v)
{
    setIfChanged(m_lastErr, v, &ProjectMainController::lastErrChanged);
}
void ProjectMainController::setHasErr(bool v)
{
    setIfChanged(m_hasErr, v, &ProjectMainController::hasErrChanged);
}
void ProjectMainController::setIsStarting(int v)
{
    setIfChanged(m_isStarting, v, &ProjectMainController::isStartingChanged);
}
void ProjectMainController::setIsRunning(int v)
{
    setIfChanged(m_isRunning, v, &ProjectMainController::isRunningChanged);
}
void ProjectMainController::setIsPaused(int v)
{
    setIfChanged(m_isPaused, v, &ProjectMainController::isPausedChanged);
}
void ProjectMainController::setMode(Mode v)
{
    setIfChanged(m_mode, v, &ProjectMainController::modeChanged);
}
void ProjectMainController::setDevid(int v)
{
    setIfChanged(m_devid, v, &ProjectMainController::devidChanged);
}

QString ProjectMainController::projectName() const
{
    return infoMap.value(ManifestKey::kName).toString();
}

void ProjectMainController::setProjectName(const QString& v)
{
    renameProject(v);
}

bool ProjectMainController::renameProject(const QString& v)
{
    // A name is one line; a blank one is refused and the editor shows the stored name again.
    QString name = v;
    name.replace(QRegularExpression(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+")), QStringLiteral(" "));
    if (name.trimmed().isEmpty()) {
        emit projectNameChanged();
        return true;
    }
    const QString old = projectName();
    if (old == name) {
        if (name != v)
            emit projectNameChanged();
        return true;
    }
    const bool stored = setInfo(ManifestKey::kName, name);
    if (!stored) {
        // Only what the manifest holds is shown; the views showing the refused name read it again.
        infoMap.insert(ManifestKey::kName, old);
        setLastErr(QStringLiteral("Save project-manifest failed."));
    }
    emit projectNameChanged();
    return stored;
}

bool ProjectMainController::showSpeaker() const
{
    return !infoMap.value(ManifestKey::kDisableSpeaker).toBool();
}

void ProjectMainController::setShowSpeaker(bool v)
{
    if (showSpeaker() == v)
        return;
    setInfo(ManifestKey::kDisableSpeaker, !v);
    emit showSpeakerChanged();
}

QString ProjectMainController::projectLang() const
{
    return infoMap.value(ManifestKey::kLang).toString();
}

void ProjectMainController::setProjectLang(const QString& v)
{
    if (projectLang() == v)
        return;
    setInfo(ManifestKey::kLang, v);
    emit projectLangChanged();
}

void ProjectMainController::setSpeed(double v)
{
    if (std::abs(m_speed - v) * 1e12 <= std::min(std::abs(m_speed), std::abs(v)))
        return;
    m_speed = v;
    playback.setSpeed(float(v));
    emit speedChanged();
}

void ProjectMainController::setPlayIdx(int v)
{
    setIfChanged(m_playIdx, v, &ProjectMainController::playIdxChanged);
}
void ProjectMainController::setPlayPaused(bool v)
{
    setIfChanged(m_playPaused, v, &ProjectMainController::playPausedChanged);
}
void ProjectMainController::setHighlightLast(bool v)
{
    setIfChanged(m_highlightLast, v, &ProjectMainController::highlightLastChanged);
}
void ProjectMainController::setStartSecs(qint64 v)
{
    setIfChanged(m_startSecs, v, &ProjectMainController::startSecsChanged);
}
void ProjectMainController::setConvertFileUrl(const QString& v)
{
    setIfChanged(m_convertFileUrl, v, &ProjectMainController::convertFileUrlChanged);
}
void ProjectMainController::setConvertSkip(qint64 v)
{
    setIfChanged(m_convertSkip, v, &ProjectMainController::convertSkipChanged);
}
void ProjectMainController::setConvertProgress(int v)
{
    setIfChanged(m_convertProgress, v, &ProjectMainController::convertProgressChanged);
}

void ProjectMainController::setErr(const QString& err)
{
    setHasErr(true);
    setLastErr(err);
}

QString ProjectMainController::speakerModelPath()
{
    return QDir::cleanPath(
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../Resources/models/spkm")));
}

bool ProjectMainController::isChineseModel() const
{
    return modelCtx && modelCtx->isChinese();
}

// --- runs -------------------------------------------------------------------------------------

void ProjectMainController::startRecord()
{
    start(Record);
}

void ProjectMainController::startConvert()
{
    // Only a resumed conversion skips input; a new one starts at the beginning.
    m_resume = false;
    setConvertSkip(0);
    start(Convert);
}

void ProjectMainController::startTranscribe()
{
    start(Transcribe);
}

void ProjectMainController::restart()
{
    stop();
    QMetaObject::invokeMethod(this, "start", Qt::QueuedConnection, Q_ARG(int, int(m_mode)));
}

void ProjectMainController::start(int modeValue)
{
    // A run that is still active would otherwise be left running beside the new one.
    if (m_isRunning || m_isStarting || voskThread || decoder)
        stop();
    if (m_runEndDue) {
        ReplacedRun replaced;
        if (m_mode == Convert) {
            replaced.itemId = convertItemId;
            replaced.clearAtEnd = infoMap.value(ManifestKey::kConvertStatus).toInt() <= 0 && !isResumable();
        }
        m_replacedRuns.insert(m_run, replaced);
        m_runEndDue = false;
    }
    ++m_run;

    setHasErr(false);
    setLastErr(QString());
    setIsRunning(0);
    setIsPaused(0);
    setIsStarting(1);
    setMode(Mode(modeValue));
    setStartSecs(0);
    convertItemId = 0;
    setConvertProgress(0);

    playStop();

    ring.reset(new RingBuffer);
    if (!ring->init(m_mode == Convert ? kConvertRingBytes : kLiveRingBytes)) {
        setIsStarting(0);
        setErr(QStringLiteral("RingBuffer::init failed."));
        stop();
        // Callers wait for `started`; without it a failed start would look like one still under way.
        emit started(false);
        return;
    }

    if (!modelCtx) {
        modelCtx.reset(new VoskModelContext);
        connect(modelCtx.data(), &VoskModelContext::initEnd, this, &ProjectMainController::onVoskModelInitEnd,
                Qt::QueuedConnection);
    }
    ++m_modelAnswersDue;
    const QString modelPath = LangDb::instance()->modelPath(projectLang());
    if (modelPath.isEmpty()) {
        // An id that does not parse or is not installed names no folder; loading "" would probe
        // the working directory and the file system's root.
        QMetaObject::invokeMethod(this, "onVoskModelInitEnd", Qt::QueuedConnection, Q_ARG(bool, false),
                                  Q_ARG(QString, QStringLiteral("Failed to initialize vosk model.")));
        return;
    }
    modelCtx->beginInit(modelPath, speakerModelPath());
}

void ProjectMainController::onVoskModelInitEnd(bool suc, QString err)
{
    // Only the answer to the latest request may start a run: an earlier one may speak of
    // other folders, or come while the latest load still writes the models.
    if (m_modelAnswersDue > 0 && --m_modelAnswersDue > 0)
        return;
    if (m_isStarting == 0)
        return;
    setIsStarting(0);

    auto fail = [this](const QString& text) {
        setErr(text);
        stop();
        emit started(false);
    };

    if (!suc)
        return fail(err);
    if (!modelCtx)
        return fail(QStringLiteral("invalid vosk-model."));

    if (voskThread)
        voskThread->deleteLater();
    voskThread = new VoskThread(this);
    const quint64 run = m_run;
    connect(
        voskThread, &QThread::finished, this,
        [this, run] {
            if (run == m_run)
                onVoskTdFinished();
        },
        Qt::QueuedConnection);
    if (!voskThread->init(modelCtx, ring, kSampleRate, dir.absoluteFilePath(ProjectFiles::kAudio), true))
        return fail(voskThread->lastErr());
    voskThread->timeOffset = db ? db->lastSecs() : 0.0f;

    connect(
        voskThread, &VoskThread::newWords, this,
        [this, run](VoskResult vres) {
            if (run == m_run)
                onVoskNewWords(vres);
            else
                onReplacedRunWords(run, vres);
        },
        Qt::QueuedConnection);
    connect(
        voskThread, &VoskThread::partialNewWord, this,
        [this, run](VoskWordList words) {
            if (run == m_run)
                onVoskPartialNewWord(words);
        },
        Qt::QueuedConnection);
    connect(
        voskThread, &VoskThread::atEnd, this,
        [this, run] {
            if (run == m_run)
                onVoskAtEnd();
            else
                onReplacedRunAtEnd(run);
        },
        Qt::QueuedConnection);

    QString sourceErr;
    // A conversion may cut "data.wav" back first; the recogniser takes its start from the file.
    if (m_mode == Convert && !prepareConvert(sourceErr))
        return fail(sourceErr);
    voskThread->start(QThread::LowPriority);
    m_runEndDue = true;

    switch (m_mode) {
    case Record:
    case Transcribe: {
        const bool loopback = m_mode == Transcribe;
        if (!openDevice(loopback, sourceErr))
            return fail(sourceErr);
        curDevice = deviceSlot(loopback);
        setDevid(2);
        break;
    }
    case Convert:
        decoder->start(QThread::LowPriority);
        setDevid(2);
        break;
    default:
        break;
    }

    setIsRunning(1);
    emit started(true);
    setStartSecs(QDateTime::currentSecsSinceEpoch());
}

MALoopbackDevice*& ProjectMainController::deviceSlot(bool loopback)
{
    return loopback ? loopbackDevice : micDevice;
}

bool ProjectMainController::openDevice(bool loopback, QString& err)
{
    MALoopbackDevice*& device = deviceSlot(loopback);
    if (device)
        device->deleteLater();
    device = new MALoopbackDevice(this);
    if (!device->init(loopback, ring, kSampleRate) || !device->start()) {
        err = device->lastErr();
        delete device;
        device = nullptr;
        return false;
    }
    return true;
}

bool ProjectMainController::prepareConvert(QString& err)
{
    if (decoder) {
        decoder->stopRequested = 1;
        decoder->deleteLater();
        decoder = nullptr;
    }
    const QString path = QUrl(m_convertFileUrl).toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        err = QStringLiteral("%1 not exists.").arg(path);
        return false;
    }
    decoder = new AudioFFMpegDecodeThread(this);
    // Emitted on the decoder's thread, so these arrive queued; a replaced run's must neither
    // close the new run's ring nor write its position into the manifest.
    const quint64 run = m_run;
    connect(decoder, &QThread::finished, this, [this, run] {
        if (run == m_run)
            onFFMpegFinished();
    });
    connect(decoder, &AudioFFMpegDecodeThread::progress, this,
            [this, run](qlonglong cur, qlonglong total, qlonglong totalsecs) {
                if (run == m_run)
                    onFFMpegProgress(cur, total, totalsecs);
            });
    decoder->init(ring, path, kSampleRate, AV_SAMPLE_FMT_S16);

    setInfo2({{ManifestKey::kConvert, m_convertFileUrl},
              {ManifestKey::kConvertStatus, 0},
              {ManifestKey::kConvertErr, QString()},
              {ManifestKey::kConvertCur, m_convertSkip}});

    convertItemId = db ? db->findOrNewItem(m_convertFileUrl) : 0;
    if (convertItemId == 0) {
        err = db ? db->lastErr : QStringLiteral("database not open.");
        return false;
    }
    if (!placeConvertAudio(err)) {
        // Not started: `stop` must not record an outcome, which would delete the segments the
        // interrupted run left. The manifest stays resumable.
        delete decoder;
        decoder = nullptr;
        return false;
    }
    return true;
}

bool ProjectMainController::placeConvertAudio(QString& err)
{
    const qint64 pos = voskThread->position();
    if (!m_resume) {
        if (!db->setItemAudioStart(convertItemId, pos, voskThread->timeOffset)) {
            err = db->lastErr;
            return false;
        }
        return true;
    }

    // Resume after the last stored segment: audio written after it, whose results never reached
    // the database, is cut off and converted again, so that the file holds each second of the
    // input once and times keep their relation to byte offsets.
    VoskProDb::ItemAudio a;
    if (!db->itemAudio(convertItemId, a)) {
        err = db->lastErr;
        return false;
    }
    if (a.startPcm < 0 && a.endPcm < 0) {
        // Cut off before its audio start was recorded, so before any audio was decoded.
        a.startPcm = pos;
        a.startSecs = voskThread->timeOffset;
        if (!db->setItemAudioStart(convertItemId, a.startPcm, a.startSecs)) {
            err = db->lastErr;
            return false;
        }
    }
    const qint64 resumeAt = (a.endPcm >= 0 ? a.endPcm : a.startPcm) & ~qint64(1);
    // Never cut audio that other segments point into, nor beyond what the file holds: such a
    // project (or one from before the start was recorded) resumes by input position instead.
    if (a.startPcm < 0 || resumeAt < a.startPcm || resumeAt < a.allEndPcm || resumeAt > pos) {
        decoder->convertSkip = m_convertSkip;
        return true;
    }
    if (!voskThread->truncateTo(resumeAt)) {
        err = voskThread->lastErr();
        return false;
    }
    voskThread->timeOffset = float(a.startSecs + double(resumeAt - a.startPcm) / kPcmBytesPerSec);
    decoder->convertSkip = 0;
    decoder->skipBytes = resumeAt - a.startPcm;
    return true;
}

void ProjectMainController::stop()
{
    playback.stop();
    if (m_isStarting)
        setIsStarting(0);
    if (modelCtx)
        modelCtx->wait();
    if (ring)
        ring->stop();

    if (loopbackDevice) {
        loopbackDevice->stop();
        loopbackDevice->deleteLater();
        loopbackDevice = nullptr;
    }
    if (micDevice) {
        micDevice->stop();
        micDevice->deleteLater();
        micDevice = nullptr;
    }
    // A failed write of "data.wav" ends the recogniser like the end of input; it is the run's error.
    QString recogErr;
    bool lostResults = false;
    if (voskThread) {
        voskThread->wait();
        if (voskThread->hasErr())
            recogErr = voskThread->lastErr();
        lostResults = voskThread->lostResults();
        voskThread->deleteLater();
        voskThread = nullptr;
    }
    if (!recogErr.isEmpty() && m_mode != Convert)
        setErr(recogErr);
    if (decoder) {
        decoder->stopRequested = 1;
        decoder->wait();
        if (m_mode == Convert && lostResults) {
            // Results the recogniser could not read were never stored: the file is not converted.
            // The manifest keeps it as an interrupted conversion ("convert" set, status 0), which
            // resumes after the last stored segment, so that stretch is recognised again.
            setErr(recogErr);
        } else if (m_mode == Convert) {
            // The decoder may still reach its end after the recogniser failed: its last puts are
            // refused without error. Such a file was not converted.
            const bool failed = !recogErr.isEmpty() || decoder->hasErr;
            const QString decoderErr = !recogErr.isEmpty() ? recogErr : decoder->lastErr;
            const int status = failed ? -1 : (decoder->reachedEnd ? 1 : 0);
            if (status == 1) {
                if (db)
                    db->setItemSuc(convertItemId);
            } else {
                if (status == -1)
                    setErr(decoderErr);
                clearConvertTmp(convertItemId);
            }
            QVariantMap vals{{ManifestKey::kConvertStatus, status}, {ManifestKey::kConvert, QString()}};
            if (status == -1)
                vals.insert(ManifestKey::kConvertErr, decoderErr);
            setInfo2(vals);
        }
        decoder->deleteLater();
        decoder = nullptr;
    }
    curDevice = nullptr;
    // A highlight asked for during this run must not land on a segment of the next one.
    setHighlightLast(false);

    if (m_isRunning)
        emit stopped();
    setIsRunning(0);
    setIsPaused(0);
    setStartSecs(0);
}

void ProjectMainController::onVoskTdFinished()
{
    stop();
}

void ProjectMainController::togglePause()
{
    if (!m_isRunning || !curDevice)
        return;
    const bool pause = m_isPaused == 0;
    curDevice->setPause(pause);
    setIsPaused(pause ? 1 : 0);
}

bool ProjectMainController::switchToMic()
{
    return switchSource(false);
}
bool ProjectMainController::switchToLoopback()
{
    return switchSource(true);
}

bool ProjectMainController::switchSource(bool loopback)
{
    MALoopbackDevice* const device = deviceSlot(loopback);
    if (curDevice && curDevice == device)
        return true;
    if (!device) {
        QString err;
        if (!openDevice(loopback, err)) {
            setLastErr(err);
            // The source stays as it was: views that showed the refused one re-read it.
            emit devidChanged();
            return false;
        }
    }
    if (MALoopbackDevice* other = deviceSlot(!loopback))
        other->setPause(true);
    curDevice = deviceSlot(loopback);
    curDevice->setPause(m_isPaused != 0);
    setDevid(loopback ? 2 : 1);
    return true;
}

// --- results ----------------------------------------------------------------------------------

void ProjectMainController::onVoskNewWords(VoskResult vres)
{
    storeResult(vres, convertItemId, true);
}

void ProjectMainController::onReplacedRunWords(quint64 run, const VoskResult& vres)
{
    // Stored like the late results of any stopped run, under that run's item, so that its
    // end notice removes them with the item when its conversion did not finish.
    storeResult(vres, m_replacedRuns.value(run).itemId, false);
}

void ProjectMainController::onReplacedRunAtEnd(quint64 run)
{
    const ReplacedRun replaced = m_replacedRuns.take(run);
    if (!replaced.clearAtEnd || replaced.itemId == 0)
        return;
    // The manifest now describes the newer run: only the old item goes.
    if (db)
        db->clearItemData(replaced.itemId);
    emit afterClearConvertTmp(replaced.itemId);
}

void ProjectMainController::storeResult(const VoskResult& vres, qint64 itemId, bool mayHighlight)
{
    VoskResultStore::Run run;
    run.device = m_devid;
    run.itemId = itemId;
    run.withSpaces = !isChineseModel();
    run.speechRate = infoMap.value(ManifestKey::kSpeechRate).toDouble();
    run.highlight = mayHighlight && m_highlightLast;
    VoskResultStore::Stored stored;
    QString err;
    if (!VoskResultStore(db.data()).store(vres, run, stored, err)) {
        if (!err.isEmpty())
            setLastErr(err);
        return;
    }
    if (run.highlight) {
        emit newHighlight(QVariant(stored.highlight));
        setHighlightLast(false);
    }
    emit newResult(stored.spk, stored.seg);
}

void ProjectMainController::onVoskPartialNewWord(VoskWordList words)
{
    emit partialResult(
        m_devid, RichText::fromWords(words, !isChineseModel(), infoMap.value(ManifestKey::kSpeechRate).toDouble()));
}

// --- conversion bookkeeping -------------------------------------------------------------------

void ProjectMainController::onFFMpegFinished()
{
    if (ring)
        ring->stop();
}

void ProjectMainController::onFFMpegProgress(qlonglong cur, qlonglong total, qlonglong totalsecs)
{
    setInfo2(
        {{ManifestKey::kConvertCur, cur}, {ManifestKey::kConvertTotal, total}, {ManifestKey::kConvertSecs, totalsecs}});
    int percent = 0;
    if (total > 0)
        percent = int(std::clamp<qint64>(cur * 100 / total, 0, 100));
    setConvertProgress(percent);
}

void ProjectMainController::onVoskAtEnd()
{
    m_runEndDue = false;
    if (m_isRunning) {
        stop();
        return;
    }
    if (m_mode == Convert && infoMap.value(ManifestKey::kConvertStatus).toInt() <= 0 && !isResumable())
        clearConvertTmp(convertItemId);
}

void ProjectMainController::clearConvertTmp(qlonglong convertId)
{
    if (convertId == 0)
        return;
    if (db)
        db->clearItemData(convertId);
    setInfo(ManifestKey::kConvert, QString());
    emit afterClearConvertTmp(convertId);
}

bool ProjectMainController::isConvertingFile() const
{
    return !infoMap.value(ManifestKey::kConvert).toString().isEmpty();
}

bool ProjectMainController::isResumable() const
{
    return isConvertingFile() && convertStatus() == 0;
}

int ProjectMainController::convertStatus() const
{
    return infoMap.value(ManifestKey::kConvertStatus).toInt();
}

bool ProjectMainController::convertFileExists() const
{
    const QString path = QUrl(infoMap.value(ManifestKey::kConvert).toString()).toLocalFile();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void ProjectMainController::convertContinue()
{
    setConvertFileUrl(infoMap.value(ManifestKey::kConvert).toString());
    setConvertSkip(infoMap.value(ManifestKey::kConvertCur).toLongLong());
    // Progress is reported only once the item exists. With progress but no unfinished item, the
    // process ended between marking the file converted and clearing "convert": it is done, and
    // converting it again would append it a second time.
    if (db && m_convertSkip > 0) {
        qint64 id = 0;
        int status = 0;
        if (db->latestItem(m_convertFileUrl, id, status) && id != 0 && status == 1) {
            setInfo2({{ManifestKey::kConvertStatus, 1}, {ManifestKey::kConvert, QString()}});
            return;
        }
    }
    m_resume = true;
    start(Convert);
}

void ProjectMainController::convertClear()
{
    if (!db)
        return;
    const qint64 id = db->findOrNewItem(infoMap.value(ManifestKey::kConvert).toString());
    clearConvertTmp(id);
    setInfo(ManifestKey::kConvertStatus, 1);
}

// --- playback ---------------------------------------------------------------------------------

void ProjectMainController::play(int idx, qint64 fstart, qint64 fend)
{
    auto* notif = new VoskPlaybackNotif(this);
    notif->setIdx(idx);
    connect(notif, &VoskPlaybackNotif::playEnded, this, &ProjectMainController::onPlayEnded, Qt::QueuedConnection);
    playback.setSpeed(float(m_speed));
    // The row is current before playback can fail and end the notifier.
    setPlayPaused(false);
    setPlayIdx(idx);
    playback.play(fstart, fend, notif);
}

void ProjectMainController::onPlayEnded(bool hasErr, QString err)
{
    auto* notif = qobject_cast<VoskPlaybackNotif*>(sender());
    if (!notif)
        return;
    const int idx = notif->idx();
    emit playEnded(idx, hasErr, err);
    if (m_playIdx != -1 && m_playIdx == idx)
        setPlayIdx(-1);
    notif->deleteLater();
}

void ProjectMainController::playStop()
{
    playback.stop();
    setPlayPaused(false);
    setPlayIdx(-1);
}

void ProjectMainController::playPause()
{
    playback.pause();
    setPlayPaused(true);
}

void ProjectMainController::playResume()
{
    playback.resume();
    setPlayPaused(false);
}
