#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>

struct VoskModel;
struct VoskSpkModel;

// Loads the language model and the speaker model on its own thread and keeps them for the
// next start while their folders stay the same. After loading the models are only read.
// Held by shared pointer, so give it no QObject parent.
class VoskModelContext : public QThread
{
    Q_OBJECT
public:
    explicit VoskModelContext(QObject* parent = nullptr);
    ~VoskModelContext() override;

    VoskModel* model() const { return m_model.get(); }
    VoskSpkModel* spkModel() const { return m_spkModel.get(); }
    QString modelPath() const;
    QString spkModelPath() const;
    // First line of the language model's README.
    QString description() const;
    bool isChinese() const;

public slots:
    // mp: language-model folder; spkmp: speaker-model folder. Emits initEnd at once when both
    // are already loaded from these folders, otherwise loads what is missing on the thread.
    void beginInit(const QString& mp, const QString& spkmp);

signals:
    void initEnd(bool ok, QString err);

protected:
    void run() override;

private:
    struct ModelFree
    {
        void operator()(VoskModel* m) const;
    };
    struct SpkModelFree
    {
        void operator()(VoskSpkModel* m) const;
    };

    std::unique_ptr<VoskModel, ModelFree> m_model;
    std::unique_ptr<VoskSpkModel, SpkModelFree> m_spkModel;
    QString m_modelPath;
    QString m_spkModelPath;
    QString m_description;
    mutable QMutex m_mutex; // guards the paths and the description
};
