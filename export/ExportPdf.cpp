#include "export/ExportPdf.h"

#include "export/ExportFile.h"
#include "export/ExportHandlingItemModel.h"
#include "export/PdfTextMapDevice.h"
#include "export/PrintCItemExec.h"
#include "export/PrintMsgsExec.h"
#include "export/TodoInThread.h"
#include "export/exportutil.h"

#include <QFileInfo>
#include <QPdfWriter>
#include <QUrl>

using namespace exportutil;

ExportPdf::Output::Output() = default;
ExportPdf::Output::~Output() = default;

ExportPdf::ExportPdf(QDir out, QString project, ExportHandlingItemModel* model)
    : IExportHandling(model)
    , outDir(std::move(out))
    , projectDir(std::move(project))
{}

ExportPdf::~ExportPdf()
{
    if (m_loader)
        m_loader->wait();
    releaseEngines(false);
}

void ExportPdf::start()
{
    m_loader = newTodoInThread([this]() { return load(); }, this, this, "afterInit");
    m_loader->start(QThread::InheritPriority);
}

bool ExportPdf::load()
{
    QString loadErr;
    if (!loadProject(projectDir, model()->withHLCMMT(), &segs, &citems, &loadErr)) {
        setErr(loadErr);
        return false;
    }
    // A picture that cannot be read is only missing from its bubble; one that cannot be written fails.
    QString copyErr;
    if (!copyPictures(projectDir, outDir, &written, &copyErr)) {
        setErr(copyErr);
        return false;
    }
    msgsDone = 0;
    citemsDone = 0;
    return true;
}

bool ExportPdf::open(Output& out, const QString& name)
{
    out.file = std::make_unique<ExportFile>(ExportFile::fittedPath(outDir, name));
    if (!out.file->open()) {
        setErr(QStringLiteral("Create file failed. ") + out.file->errorText());
        out.file.reset();
        return false;
    }
    out.text = std::make_unique<PdfTextMapDevice>(&out.file->device());
    out.device = std::make_unique<QPdfWriter>(out.text.get());
    out.device->setResolution(120);
    out.device->setPageSize(QPageSize(QPageSize::A4));
    out.device->setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
    return true;
}

void ExportPdf::afterInit(bool res)
{
    // A batch cancelled while the project was read paints nothing.
    if (!res || isCanceled()) {
        fail();
        return;
    }
    ExportHandlingItemModel* m = model();
    const bool withItems = m->withHLCMMT();

    const QString base = QFileInfo(outDir.absolutePath()).fileName();
    if (!open(m_msgsOut, base + QStringLiteral(".pdf"))) {
        fail();
        return;
    }
    if (withItems && !open(m_citemOut, highlightsName(m_msgsOut.file->path(), QStringLiteral(".pdf")))) {
        fail();
        return;
    }

    const QString baseUrl = QUrl::fromLocalFile(outDir.absolutePath()).toString() + QLatin1Char('/');
    QList<PrintMsgsItem> msgs;
    msgs.reserve(segs.size());
    for (const VoskProSeg& seg : segs) {
        PrintMsgsItem item;
        item.time = segTimeText(seg);
        // An imported project's rich text is outside input.
        item.html = sanitizeRichText(seg.html, projectDir);
        item.baseUrl = baseUrl;
        item.color = VoskProDb::spkColor(seg.spk_id);
        item.name = seg.spk_name;
        item.right = false; // every bubble of the pages stands on the left
        msgs << item;
    }
    segs.clear();

    msgsFinished = false;
    msgsExec = new PrintMsgsExec(this);
    msgsExec->init(m_msgsOut.device.get(), msgs, m->withSpeaker(), m->withTime(), 0, 0);
    connect(msgsExec, &PrintExec::updateProgress, this, [this](int cur, int) {
        msgsDone = cur;
        mergedProgress();
    });
    connect(msgsExec, &PrintExec::finished, this, [this]() {
        msgsFinished = true;
        onEngineFinished();
    });

    QList<PrintCItemItem> entries;
    citemsFinished = true;
    if (withItems) {
        citemsFinished = false;
        for (const CItemMap& c : citems) {
            if (isCanceled())
                break;
            entries << PrintCItemItem{c.value(QStringLiteral("type")).toInt() == 1 ? PrintCItemItem::Highlight
                                                                                   : PrintCItemItem::Comment,
                                      QString(), c.value(QStringLiteral("text")).toString()};
            for (const QVariant& r : c.value(QStringLiteral("replies")).toList()) {
                const QVariantMap reply = r.toMap();
                entries << PrintCItemItem{PrintCItemItem::Reply, dtText(reply.value(QStringLiteral("dt")).toLongLong()),
                                          reply.value(QStringLiteral("text")).toString()};
            }
        }
        citems.clear();
        citemExec = new PrintCItemExec(this);
        citemExec->init(m_citemOut.device.get(), entries, m->withSpeaker(), m->withTime(), 0, 0);
        connect(citemExec, &PrintExec::updateProgress, this, [this](int cur, int) {
            citemsDone = cur;
            mergedProgress();
        });
        connect(citemExec, &PrintExec::finished, this, [this]() {
            citemsFinished = true;
            onEngineFinished();
        });
    }
    total = msgs.size() + entries.size();

    msgsExec->start();
    if (citemExec)
        citemExec->start();
}

void ExportPdf::mergedProgress()
{
    // Both engines report the index of the item just painted, so this stays below 100.
    emit progress(total == 0 ? 0 : (msgsDone + citemsDone) * 100 / total);
}

void ExportPdf::onEngineFinished()
{
    if (!msgsFinished || !citemsFinished)
        return;
    for (PrintExec* e : {static_cast<PrintExec*>(msgsExec), static_cast<PrintExec*>(citemExec)})
        if (e && e->hasFailed() && !hasErr)
            setErr(e->err());
    // The painters have ended their documents; what is left is getting the bytes to disk.
    for (Output* out : {&m_msgsOut, &m_citemOut}) {
        if (hasErr || !out->file)
            continue;
        out->device.reset();
        out->text->close(); // the whole file goes to the target here
        const QString textErr = out->text->errorText();
        out->text.reset();
        if (!textErr.isEmpty())
            setErr(QStringLiteral("Write %1 failed. %2").arg(out->file->fileName(), textErr));
        else if (out->file->commit())
            written.append(out->file->path());
        else
            setErr(writeFailed(*out->file));
    }
    if (hasErr) {
        fail();
        return;
    }
    emit progress(100);
    end();
}

void ExportPdf::wait()
{
    if (m_loader)
        m_loader->wait();
    const bool painting = (msgsExec || citemExec) && !m_ended;
    // The documents cut short are dropped with their temporary files. wait() may come from a
    // receiver of an engine's own signal (a cancel on a progress report), while that engine is
    // still inside its painting turn.
    releaseEngines(true);
    if (painting) {
        discardOutputs();
        if (!isCanceled())
            setErr(QStringLiteral("The export was stopped before it ended."));
        QMetaObject::invokeMethod(this, "reportEnd", Qt::QueuedConnection);
    }
}

void ExportPdf::releaseEngines(bool deferred)
{
    // Each engine ends its painter before its device and file go; a cancelled engine touches
    // neither again, so only the engine itself may have to outlive this call.
    for (PrintExec* e : {static_cast<PrintExec*>(msgsExec), static_cast<PrintExec*>(citemExec)}) {
        if (!e)
            continue;
        e->setCancel();
        e->disconnect(this);
        if (deferred) {
            e->setParent(nullptr);
            e->deleteLater();
        } else {
            delete e;
        }
    }
    msgsExec = nullptr;
    citemExec = nullptr;
    for (Output* out : {&m_msgsOut, &m_citemOut}) {
        out->device.reset();
        out->text.reset();
        out->file.reset();
    }
}

void ExportPdf::fail()
{
    // Reached before painting or once both painters have ended: the devices are free to go, and
    // with them the temporary files. The engines stay until the writer goes.
    for (Output* out : {&m_msgsOut, &m_citemOut}) {
        out->device.reset();
        out->text.reset();
        out->file.reset();
    }
    discardOutputs();
    end();
}

void ExportPdf::reportEnd()
{
    end();
}

void ExportPdf::end()
{
    if (m_ended)
        return;
    m_ended = true;
    emit finished();
}
