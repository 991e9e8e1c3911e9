#include "projects/ProjectMainController.h"

#include "foundation/BaseUtil.h"
#include "projects/ProjectManifest.h"
#include "projects/ProjectsMgr.h"
#include "projects/VoskProDb.h"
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QUrl>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {
constexpr int kSampleRate = 16000;
constexpr int kConvertRingBytes = 64000;
constexpr int kLiveRingBytes = 160000;
const char* const kHighlightAnchor = "<a href=\"#hl%1\" style=\"background-color:#A7E4FB;color:#333333;\">%2</a>";

QString rawWordsJson(const VoskWordList& words)
{
    QJsonArray array;
    for (const VoskWord& w : words) {
        array.append(QJsonObject{{"pre", double(w.pre)},
                                 {"start", double(w.start)},
                                 {"end", double(w.end)},
                                 {"conf", double(w.conf)},
                                 {"word", w.word}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}
} // namespace

QString parseVoskWords(const VoskWordList& words, bool withSpaces, double srate)
{
    double threshold = srate;
    if (srate <= 0)
        threshold = 0.05;
    else if (srate > 1)
        threshold = 1.0;
    QString text;
    for (int i = 0; i < words.size(); ++i) {
        if (i > 0 && double(words[i].pre) > threshold)
            text += QStringLiteral("<br/>");
        if (withSpaces)
            text += QLatin1Char(' ');
        // Recognised text goes into rich text: "<unk>" or "&" must stay text.
        text += words[i].word.toHtmlEscaped();
    }
    return text;
}

ProjectMainController::ProjectMainController(QObject* parent)
    : QObject(parent)
    , ring(new RingBuffer)
{
    qRegisterMetaType<VoskProSeg>("VoskProSeg");
    qRegisterMetaType<VoskSpeakerInfo>("VoskSpeakerInfo");
    qRegisterMetaType<VoskResult>("VoskResult");
    qRegisterMetaType<VoskWordList>("VoskWordList");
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

void ProjectMainController::setInfo(const QString& key, const QVariant& val)
{
    infoMap.insert(key, val);
    ProjectsMgr::saveProjectManifest(dir.absoluteFilePath(ProjectFiles::kManifest), infoMap);
}

void ProjectMainController::setInfo2(const QVariantMap& vals)
{
    for (auto it = vals.cbegin(); it != vals.cend(); ++it)
        infoMap.insert(it.key(), it.value());
    ProjectsMgr::saveProjectManifest(dir.absoluteFilePath(ProjectFiles::kManifest), infoMap);
}

// --- properties -------------------------------------------------------------------------------

void ProjectMainController::exchangeFlag(std::atomic<int>& flag, int v, void (ProjectMainController::*changed)())
{
    if (flag.exchange(v) != v)
        (this->*changed)();
}

void ProjectMainController::setLastErr(const QString& v)
{
    if (m_lastErr == v)
        return;
    m_lastErr = v;
    emit lastErrChanged();
}

void ProjectMainController::setHasErr(bool v)
{
    if (m_hasErr == v)
        return;
    m_hasErr = v;
    emit hasErrChanged();
}

void ProjectMainController::setIsStarting(int v) { exchangeFlag(m_isStarting, v, &ProjectMainController::isStartingChanged); }
void ProjectMainController::setIsRunning(int v) { exchangeFlag(m_isRunning, v, &ProjectMainController::isRunningChanged); }
void ProjectMainController::setIsPaused(int v) { exchangeFlag(m_isPaused, v, &ProjectMainController::isPausedChanged); }

void ProjectMainController::setMode(Mode v)
{
    if (m_mode == v)
        return;
    m_mode = v;
    emit modeChanged();
}

void ProjectMainController::setDevid(int v)
{
    if (m_devid == v)
        return;
    m_devid = v;
    emit devidChanged();
}

QString ProjectMainController::projectName() const
{
    return infoMap.value(ManifestKey::kName).toString();
}

void ProjectMainController::setProjectName(const QString& v)
{
    if (projectName() == v)
        return;
    setInfo(ManifestKey::kName, v);
    emit projectNameChanged();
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
    if (m_playIdx == v)
        return;
    m_playIdx = v;
    emit playIdxChanged();
}

void ProjectMainController::setPlayPaused(bool v)
{
    if (m_playPaused == v)
        return;
    m_playPaused = v;
    emit playPausedChanged();
}

void ProjectMainController::setHighlightLast(bool v)
{
    if (m_highlightLast == v)
        return;
    m_highlightLast = v;
    emit highlightLastChanged();
}

void ProjectMainController::setStartSecs(qint64 v)
{
    if (m_startSecs == v)
        return;
    m_startSecs = v;
    emit startSecsChanged();
}

void ProjectMainController::setConvertFileUrl(const QString& v)
{
    if (m_convertFileUrl == v)
        return;
    m_convertFileUrl = v;
    emit convertFileUrlChanged();
}

void ProjectMainController::setConvertSkip(qint64 v)
{
    if (m_convertSkip == v)
        return;
    m_convertSkip = v;
    emit convertSkipChanged();
}

void ProjectMainController::setConvertProgress(int v)
{
    if (m_convertProgress == v)
        return;
    m_convertProgress = v;
    emit convertProgressChanged();
}

void ProjectMainController::setErr(const QString& err)
{
    setHasErr(true);
    setLastErr(err);
}

QString ProjectMainController::speakerModelPath()
{
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../Resources/models/spkm")));
}

bool ProjectMainController::isChineseModel() const
{
    return modelCtx && modelCtx->isChinese();
}

// --- runs -------------------------------------------------------------------------------------

void ProjectMainController::startRecord() { start(Record); }

void ProjectMainController::startConvert()
{
    // Only a resumed conversion skips input; a new one starts at the beginning.
    setConvertSkip(0);
    start(Convert);
}

void ProjectMainController::startTranscribe() { start(Transcribe); }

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
            replaced.clearAtEnd = infoMap.value(ManifestKey::kConvertStatus).toInt() <= 0;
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
    connect(voskThread, &QThread::finished, this, [this, run] {
        if (run == m_run)
            onVoskTdFinished();
    }, Qt::QueuedConnection);
    if (!voskThread->init(modelCtx, ring, kSampleRate, dir.absoluteFilePath(ProjectFiles::kAudio), true))
        return fail(voskThread->lastErr());
    voskThread->timeOffset = db ? db->lastSecs() : 0.0f;

    connect(voskThread, &VoskThread::newWords, this, [this, run](VoskResult vres) {
        if (run == m_run)
            onVoskNewWords(vres);
        else
            onReplacedRunWords(run, vres);
    }, Qt::QueuedConnection);
    connect(voskThread, &VoskThread::partialNewWord, this, [this, run](VoskWordList words) {
        if (run == m_run)
            onVoskPartialNewWord(words);
    }, Qt::QueuedConnection);
    connect(voskThread, &VoskThread::atEnd, this, [this, run] {
        if (run == m_run)
            onVoskAtEnd();
        else
            onReplacedRunAtEnd(run);
    }, Qt::QueuedConnection);
    voskThread->start(QThread::LowPriority);
    m_runEndDue = true;

    QString sourceErr;
    switch (m_mode) {
    case Record:
        if (micDevice)
            micDevice->deleteLater();
        micDevice = new MALoopbackDevice(this);
        if (!startDevice(micDevice, false, sourceErr))
            return fail(sourceErr);
        curDevice = micDevice;
        setDevid(2);
        break;
    case Transcribe:
        if (loopbackDevice)
            loopbackDevice->deleteLater();
        loopbackDevice = new MALoopbackDevice(this);
        if (!startDevice(loopbackDevice, true, sourceErr))
            return fail(sourceErr);
        curDevice = loopbackDevice;
        setDevid(2);
        break;
    case Convert:
        if (!startConvertSource(sourceErr))
            return fail(sourceErr);
        setDevid(2);
        break;
    default:
        break;
    }

    setIsRunning(1);
    emit started(true);
    setStartSecs(QDateTime::currentSecsSinceEpoch());
}

bool ProjectMainController::startDevice(MALoopbackDevice* device, bool loopback, QString& err)
{
    if (!device->init(loopback, ring, kSampleRate) || !device->start()) {
        err = device->lastErr();
        return false;
    }
    return true;
}

bool ProjectMainController::startConvertSource(QString& err)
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
    if (m_convertSkip != 0)
        decoder->convertSkip = m_convertSkip;

    setInfo2({{ManifestKey::kConvert, m_convertFileUrl},
              {ManifestKey::kConvertStatus, 0},
              {ManifestKey::kConvertErr, QString()},
              {ManifestKey::kConvertCur, m_convertSkip}});

    convertItemId = db ? db->findOrNewItem(m_convertFileUrl) : 0;
    if (convertItemId == 0) {
        err = db ? db->lastErr : QStringLiteral("database not open.");
        return false;
    }
    decoder->start(QThread::LowPriority);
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
    if (voskThread) {
        voskThread->wait();
        voskThread->deleteLater();
        voskThread = nullptr;
    }
    if (decoder) {
        decoder->stopRequested = 1;
        decoder->wait();
        if (m_mode == Convert) {
            const bool reachedEnd = decoder->reachedEnd;
            const bool failed = decoder->hasErr;
            const QString decoderErr = decoder->lastErr;
            const int status = reachedEnd ? 1 : (failed ? -1 : 0);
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
    if (curDevice && curDevice == micDevice)
        return true;
    if (!micDevice) {
        micDevice = new MALoopbackDevice(this);
        QString err;
        if (!startDevice(micDevice, false, err)) {
            delete micDevice;
            micDevice = nullptr;
            setLastErr(err);
            // The source stays as it was: views that showed the refused one re-read it.
            emit devidChanged();
            return false;
        }
    }
    if (loopbackDevice)
        loopbackDevice->setPause(true);
    curDevice = micDevice;
    micDevice->setPause(m_isPaused != 0);
    setDevid(1);
    return true;
}

bool ProjectMainController::switchToLoopback()
{
    if (curDevice && curDevice == loopbackDevice)
        return true;
    if (!loopbackDevice) {
        loopbackDevice = new MALoopbackDevice(this);
        QString err;
        if (!startDevice(loopbackDevice, true, err)) {
            delete loopbackDevice;
            loopbackDevice = nullptr;
            setLastErr(err);
            // The source stays as it was: views that showed the refused one re-read it.
            emit devidChanged();
            return false;
        }
    }
    if (micDevice)
        micDevice->setPause(true);
    curDevice = loopbackDevice;
    loopbackDevice->setPause(m_isPaused != 0);
    setDevid(2);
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
    if (vres.words.isEmpty())
        return;

    VoskProSeg seg;
    seg.device = m_devid;
    seg.start = vres.words.first().start;
    seg.end = vres.words.last().end;
    seg.fstart = vres.startPos;
    seg.fend = vres.endPos;
    seg.html = parseVoskWords(vres.words, !isChineseModel(), infoMap.value(ManifestKey::kSpeechRate).toDouble());
    seg.item_id = itemId;

    if (!db) {
        setLastErr(QStringLiteral("database not open."));
        return;
    }
    const VoskSpeakerInfo spk = db->findOrNewSpeaker(vres.spk, vres.spkFrames, 0);
    seg.spk_id = spk.id;
    seg.id = db->insertSeg(seg, rawWordsJson(vres.words), itemId);
    if (seg.id == 0) {
        // A row the database does not hold would fail every later edit of it.
        setLastErr(db->lastErr);
        return;
    }

    if (mayHighlight && m_highlightLast) {
        const QString text = BaseUtil::html2text(seg.html);
        const CItemMap hl = db->addCItem(seg.id, text, 1);
        const qint64 hlId = hl.value(QStringLiteral("id")).toLongLong();
        if (hlId != 0) {
            QString html = QString::fromLatin1(kHighlightAnchor).arg(hlId).arg(seg.html);
            if (db->updateSegHtml(seg.id, html))
                seg.html = html;
        }
        emit newHighlight(QVariant(hl));
        setHighlightLast(false);
    }
    emit newResult(spk, seg);
}

void ProjectMainController::onVoskPartialNewWord(VoskWordList words)
{
    emit partialResult(m_devid,
                       parseVoskWords(words, !isChineseModel(), infoMap.value(ManifestKey::kSpeechRate).toDouble()));
}

// --- conversion bookkeeping -------------------------------------------------------------------

void ProjectMainController::onFFMpegFinished()
{
    if (ring)
        ring->stop();
}

void ProjectMainController::onFFMpegProgress(qlonglong cur, qlonglong total, qlonglong totalsecs)
{
    setInfo2({{ManifestKey::kConvertCur, cur}, {ManifestKey::kConvertTotal, total}, {ManifestKey::kConvertSecs, totalsecs}});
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
    if (m_mode == Convert && infoMap.value(ManifestKey::kConvertStatus).toInt() <= 0)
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
