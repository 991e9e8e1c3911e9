#pragma once

#include "projects/Initable.h"
#include "projects/VoskProSeg.h"
#include "projects/VoskResultStore.h"
#include "projects/VoskSpeakerInfo.h"
#include "speech/VoskPlaybackMgr.h"
#include "speech/VoskResult.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QVariantMap>

#include <atomic>

class AudioFFMpegDecodeThread;
class MALoopbackDevice;
class RingBuffer;
class VoskModelContext;
class VoskPlaybackNotif;
class VoskProDb;
class VoskThread;

// Controller of one open project folder: its manifest, database, playback, and one run at a time
// of recording, live transcription or file conversion.
class ProjectMainController : public QObject, public Initable
{
    Q_OBJECT
    Q_INTERFACES(Initable)
    Q_PROPERTY(QString lastErr READ lastErr WRITE setLastErr NOTIFY lastErrChanged)
    Q_PROPERTY(bool hasErr READ hasErr WRITE setHasErr NOTIFY hasErrChanged)
    Q_PROPERTY(int isStarting READ isStarting WRITE setIsStarting NOTIFY isStartingChanged)
    Q_PROPERTY(int isRunning READ isRunning WRITE setIsRunning NOTIFY isRunningChanged)
    Q_PROPERTY(int isPaused READ isPaused WRITE setIsPaused NOTIFY isPausedChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(int devid READ devid WRITE setDevid NOTIFY devidChanged)
    Q_PROPERTY(QString projectName READ projectName WRITE setProjectName NOTIFY projectNameChanged)
    Q_PROPERTY(bool showSpeaker READ showSpeaker WRITE setShowSpeaker NOTIFY showSpeakerChanged)
    Q_PROPERTY(QString projectLang READ projectLang WRITE setProjectLang NOTIFY projectLangChanged)
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY speedChanged)
    Q_PROPERTY(int playIdx READ playIdx WRITE setPlayIdx NOTIFY playIdxChanged)
    Q_PROPERTY(bool playPaused READ playPaused WRITE setPlayPaused NOTIFY playPausedChanged)
    Q_PROPERTY(QString projectUrl READ projectUrl CONSTANT)
    Q_PROPERTY(bool highlightLast READ highlightLast WRITE setHighlightLast NOTIFY highlightLastChanged)
    Q_PROPERTY(qint64 startSecs READ startSecs WRITE setStartSecs NOTIFY startSecsChanged)
    Q_PROPERTY(QString convertFileUrl READ convertFileUrl WRITE setConvertFileUrl NOTIFY convertFileUrlChanged)
    Q_PROPERTY(qint64 convertSkip READ convertSkip WRITE setConvertSkip NOTIFY convertSkipChanged)
    Q_PROPERTY(int convertProgress READ convertProgress WRITE setConvertProgress NOTIFY convertProgressChanged)
public:
    enum Mode { None = 0, Record = 1, Convert = 2, Transcribe = 3 };
    Q_ENUM(Mode)

    explicit ProjectMainController(QObject* parent = nullptr);
    ~ProjectMainController() override;

    void setProjectPath(const QString& path);
    bool init(QString& err) override;

    QString projectUrl() const;
    Q_INVOKABLE QVariant info(const QString& key) const;
    // Whether the manifest was stored; the value is kept in memory either way.
    Q_INVOKABLE bool setInfo(const QString& key, const QVariant& val);
    Q_INVOKABLE void setInfo2(const QVariantMap& vals);

    QSharedPointer<VoskProDb> database() const { return db; }
    QDir projectDir() const { return dir; }

    QString lastErr() const { return m_lastErr; }
    void setLastErr(const QString& v);
    bool hasErr() const { return m_hasErr; }
    void setHasErr(bool v);
    int isStarting() const { return m_isStarting; }
    void setIsStarting(int v);
    int isRunning() const { return m_isRunning; }
    void setIsRunning(int v);
    int isPaused() const { return m_isPaused; }
    void setIsPaused(int v);
    Mode mode() const { return m_mode; }
    void setMode(Mode v);
    int devid() const { return m_devid; }
    void setDevid(int v);
    QString projectName() const;
    void setProjectName(const QString& v);
    // As setProjectName; false only when the name could not be stored (`lastErr` says why).
    Q_INVOKABLE bool renameProject(const QString& v);
    bool showSpeaker() const;
    void setShowSpeaker(bool v);
    QString projectLang() const;
    void setProjectLang(const QString& v);
    double speed() const { return m_speed; }
    void setSpeed(double v);
    int playIdx() const { return m_playIdx; }
    void setPlayIdx(int v);
    bool playPaused() const { return m_playPaused; }
    void setPlayPaused(bool v);
    bool highlightLast() const { return m_highlightLast; }
    void setHighlightLast(bool v);
    qint64 startSecs() const { return m_startSecs; }
    void setStartSecs(qint64 v);
    QString convertFileUrl() const { return m_convertFileUrl; }
    void setConvertFileUrl(const QString& v);
    qint64 convertSkip() const { return m_convertSkip; }
    void setConvertSkip(qint64 v);
    int convertProgress() const { return m_convertProgress; }
    void setConvertProgress(int v);

    void setErr(const QString& err);

    Q_INVOKABLE void togglePause();
    Q_INVOKABLE bool switchToMic();
    Q_INVOKABLE bool switchToLoopback();

    Q_INVOKABLE bool isConvertingFile() const;
    Q_INVOKABLE int convertStatus() const;
    // Whether the file named by the manifest's "convert" is still there to be resumed.
    Q_INVOKABLE bool convertFileExists() const;
    Q_INVOKABLE void convertContinue();
    Q_INVOKABLE void convertClear();

    // Where the recogniser's speaker model is looked for ("<exe dir>/../Resources/models/spkm").
    static QString speakerModelPath();

public slots:
    void startRecord();
    void startConvert();
    void startTranscribe();
    void restart();
    void stop();

    void play(int idx, qint64 fstart, qint64 fend);
    void playStop();
    void playPause();
    void playResume();

    // Batch conversion starts a mode directly.
    void start(int mode);

signals:
    void lastErrChanged();
    void hasErrChanged();
    void isStartingChanged();
    void isRunningChanged();
    void isPausedChanged();
    void modeChanged();
    void devidChanged();
    void projectNameChanged();
    void showSpeakerChanged();
    void projectLangChanged();
    void speedChanged();
    void playIdxChanged();
    void playPausedChanged();
    void highlightLastChanged();
    void startSecsChanged();
    void convertFileUrlChanged();
    void convertSkipChanged();
    void convertProgressChanged();

    void started(bool suc);
    void stopped();
    void partialResult(int dev, QString html);
    void newResult(VoskSpeakerInfo spk, VoskProSeg seg);
    void playEnded(int playId, bool hasErr, QString err);
    void newHighlight(QVariant hl);
    void afterClearConvertTmp(qlonglong convertId);
    void voskAtEnd();

private slots:
    void onVoskModelInitEnd(bool suc, QString err);
    void onVoskTdFinished();
    void onVoskNewWords(VoskResult vres);
    void onVoskPartialNewWord(VoskWordList words);
    void onFFMpegFinished();
    void onFFMpegProgress(qlonglong cur, qlonglong total, qlonglong totalsecs);
    void onVoskAtEnd();
    void clearConvertTmp(qlonglong convertId);
    void onPlayEnded(bool hasErr, QString err);

private:
    using Notify = void (ProjectMainController::*)();
    // Stores `v` and emits `changed` only when the value differs.
    template <typename T>
    void setIfChanged(T& field, const T& v, Notify changed)
    {
        if (field == v)
            return;
        field = v;
        (this->*changed)();
    }
    // The same for the flags other threads read: one atomic exchange.
    void setIfChanged(std::atomic<int>& flag, int v, Notify changed);
    MALoopbackDevice*& deviceSlot(bool loopback);
    // The manifest names a conversion that is under way or was cut off ("convert" set, status 0):
    // its segments are kept for the resumption.
    bool isResumable() const;
    // Opens a new capture device for the microphone or the loopback source into its slot, which
    // holds none when it fails. Starting a run and switching the source both come here.
    bool openDevice(bool loopback, QString& err);
    bool switchSource(bool loopback);
    // Makes the decoder and the item row of a conversion, before the recogniser starts.
    bool prepareConvert(QString& err);
    // Lines the run up with the item's audio already in "data.wav" (resume) or records where it begins.
    bool placeConvertAudio(QString& err);
    bool isChineseModel() const;
    void storeResult(const VoskResult& vres, qint64 itemId, bool mayHighlight);
    // Late signals of a run that a newer start replaced.
    void onReplacedRunWords(quint64 run, const VoskResult& vres);
    void onReplacedRunAtEnd(quint64 run);

    QDir dir;
    QVariantMap infoMap;
    QSharedPointer<VoskProDb> db;
    QSharedPointer<RingBuffer> ring;
    QSharedPointer<VoskModelContext> modelCtx;
    MALoopbackDevice* curDevice = nullptr;
    MALoopbackDevice* loopbackDevice = nullptr;
    MALoopbackDevice* micDevice = nullptr;
    VoskThread* voskThread = nullptr;
    AudioFFMpegDecodeThread* decoder = nullptr;
    VoskPlaybackMgr playback;

    Mode m_mode = None;
    std::atomic<int> m_isStarting{0};
    std::atomic<int> m_isRunning{0};
    std::atomic<int> m_isPaused{0};
    int m_devid = 0;
    bool m_hasErr = false;
    QString m_lastErr;
    double m_speed = 1.0;
    int m_playIdx = -1;
    bool m_playPaused = false;
    bool m_highlightLast = false;
    qint64 m_startSecs = 0;
    QString m_convertFileUrl;
    qint64 m_convertSkip = 0;
    qint64 convertItemId = 0;
    // The next conversion continues the one named in the manifest.
    bool m_resume = false;
    int m_convertProgress = 0;

    // Every start begins a new run; the workers' queued signals carry the run they belong to,
    // so that a replaced run's late signals never act on the one that replaced it.
    quint64 m_run = 0;
    bool m_runEndDue = false; // the current run's recogniser has not sent its end notice yet
    struct ReplacedRun
    {
        qint64 itemId = 0;
        bool clearAtEnd = false; // a conversion that did not finish: its late results go too
    };
    QHash<quint64, ReplacedRun> m_replacedRuns;
    int m_modelAnswersDue = 0; // model loads asked for and not yet answered

    // Held while `init` runs on the initialiser thread, so the controller is not destroyed under it.
    QMutex m_initMutex;
};
