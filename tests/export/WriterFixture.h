#pragma once
// One project with known content, and a writer run on its own outside a batch.

#include "ExportFixture.h"

#include "export/ExportWriterFactory.h"
#include "export/IExportHandling.h"
#include "export/exportutil.h"

namespace fixture {

struct KnownProject
{
    QString url;
    QString dir;
    QStringList replyTimes; // as the exports show them, oldest first
};

// Three segments (a named speaker whose name needs escaping, the right-hand side, two lines,
// a picture), a highlight and a comment with two replies.
inline KnownProject makeKnownProject(const QString& name)
{
    KnownProject p;
    ProjectMainController* cp = newProject(name);
    if (!cp)
        return p;
    VoskProDb* db = cp->database().data();
    const qint64 ann = addSpeaker(db, 1, QStringLiteral("Ann <&\">"));
    const qint64 other = addSpeaker(db, 2);
    const qint64 a = addSeg(db, QStringLiteral(" hello world"), 0.5f, ann);
    const qint64 b = addSeg(db, QStringLiteral(" first line<br/> second line"), 3723.5f, other, 1);
    addSeg(db,
           QStringLiteral(
               " look <a href=\"images/p.png\"><img src=\"images/p.png\" width=\"20\" height=\"10\"/></a> here"),
           61.25f, ann);
    db->addCItem(a, QStringLiteral("hello world"), 1);
    const qint64 c = db->addCItem(b, QStringLiteral("second <line> & \"more\""), 2).value("id").toLongLong();
    db->addReply(c, QStringLiteral("I agree"));
    db->addReply(c, QStringLiteral("me <too> & \"you\""));
    for (const QVariant& r : db->replies(c))
        p.replyTimes << exportutil::dtText(r.toMap().value("dt").toLongLong());
    QDir images(cp->projectDir().absoluteFilePath(QStringLiteral("images")));
    images.mkpath(QStringLiteral("."));
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.save(images.filePath(QStringLiteral("p.png")));
    p.url = projectUrl(cp);
    p.dir = cp->projectDir().absolutePath();
    ProjectsMgr::instance()->existProject();
    return p;
}

// Runs one writer into `outDir` and waits for its one `finished`; the progress values land in `steps`.
inline IExportHandling* runWriter(ExportHandlingItemModel* m, const QString& outDir, const QString& projectDir,
                                  QList<int>* steps = nullptr, int* finishedCount = nullptr)
{
    QString err;
    IExportHandling* w =
        ExportWriterFactory::make(ExportHandlingItemModel::typeOf(m->exportType()), QDir(outDir), projectDir, m, &err);
    if (!w)
        return nullptr;
    QSignalSpy progress(w, &IExportHandling::progress);
    QSignalSpy finished(w, &IExportHandling::finished);
    w->start();
    w->wait();
    QCoreApplication::processEvents(); // the signals crossed threads
    if (!finished.count())
        finished.wait(5000);
    if (steps)
        for (const QList<QVariant>& args : progress)
            steps->append(args.at(0).toInt());
    if (finishedCount)
        *finishedCount = finished.count();
    return w;
}

} // namespace fixture
