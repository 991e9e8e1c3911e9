#include "speech/VoskModelContext.h"

#include "speech/VoskApi.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

void VoskModelContext::ModelFree::operator()(VoskModel* m) const
{
    vosk_model_free(m);
}

void VoskModelContext::SpkModelFree::operator()(VoskSpkModel* m) const
{
    vosk_spk_model_free(m);
}

VoskModelContext::VoskModelContext(QObject* parent)
    : QThread(parent)
{}

VoskModelContext::~VoskModelContext()
{
    // The handles must not go while the loader may still be writing them.
    wait();
}

QString VoskModelContext::modelPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_modelPath;
}

QString VoskModelContext::spkModelPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_spkModelPath;
}

QString VoskModelContext::description() const
{
    QMutexLocker lock(&m_mutex);
    return m_description;
}

bool VoskModelContext::isChinese() const
{
    return description().contains(QLatin1String("chinese"), Qt::CaseInsensitive);
}

void VoskModelContext::beginInit(const QString& mp, const QString& spkmp)
{
    // No folder: "" would read the working directory's README and the library would look for
    // "/am/final.mdl". The models loaded so far stay.
    if (mp.isEmpty()) {
        emit initEnd(false, QStringLiteral("Failed to initialize vosk model."));
        return;
    }
    // A load still under way would race with the fields below.
    wait();

    QString description;
    QFile readme(QDir(mp).filePath(QStringLiteral("README")));
    if (readme.open(QIODevice::ReadOnly))
        description = QString::fromUtf8(readme.readLine()).trimmed();

    {
        QMutexLocker lock(&m_mutex);
        // Paths are compared exactly: on this file system "Model" and "model" are two folders.
        if (m_model && m_modelPath != mp)
            m_model.reset();
        if (m_spkModel && m_spkModelPath != spkmp)
            m_spkModel.reset();
        // The description belongs to the folder it came from: a folder without README has none.
        m_description = description;
        m_modelPath = mp;
        m_spkModelPath = spkmp;
    }

    if (m_model && m_spkModel) {
        emit initEnd(true, QString());
        return;
    }
    start(QThread::InheritPriority);
}

void VoskModelContext::run()
{
    const QString mp = modelPath();
    const QString spkmp = spkModelPath();
    if (!m_model) {
        m_model.reset(vosk_model_new(mp.toLocal8Bit().constData()));
        if (!m_model) {
            emit initEnd(false, QStringLiteral("Failed to initialize vosk model."));
            return;
        }
    }
    if (!m_spkModel) {
        m_spkModel.reset(vosk_spk_model_new(spkmp.toLocal8Bit().constData()));
        if (!m_spkModel) {
            emit initEnd(false, QStringLiteral("Failed to initialize vosk spk-model."));
            return;
        }
    }
    emit initEnd(true, QString());
}
