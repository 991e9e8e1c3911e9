#pragma once
// Exporting checked projects from the projects page the way a person does: a row's check box,
// Export, the folder typed into the folder dialog, the settings form filled in and saved, and the
// export page waited for until every row is marked done.

#include "AppDriver.h"
#include "ExportLayout.h"

#include <QTest>

namespace exportdrive {

struct FormChoice
{
    int typeIndex = 0; // in the order the type box lists them: TXT, PDF, HTML, DOCX
    QVector<QPoint> switches;
};

inline QPoint rowCheck(int row)
{
    return layout::kFirstRowCheck + QPoint(0, row * layout::kProjectRowPitch);
}

inline QRect around(QPoint p, const QRect& r)
{
    return r.translated(p);
}

// The box's accent border shows while the pointer is over its row; the filled box once checked.
inline int checkPixels(const QImage& img, int row)
{
    return AppDriver::pixels(img, around(rowCheck(row), QRect(-8, -8, 16, 16)), layout::kAccent, 40).size();
}

// A row's check box is clicked once it is drawn, since a click beside it opens the project.
inline bool checkRow(AppDriver& drv, const QString& wid, int row)
{
    return AppDriver::moveIn(wid, rowCheck(row)) &&
           drv.waitShown(
               wid, [row](const QImage& img) { return checkPixels(img, row) > 20; }, 10000) &&
           AppDriver::clickIn(wid, rowCheck(row)) &&
           drv.waitShown(
               wid, [row](const QImage& img) { return checkPixels(img, row) > 80; }, 10000);
}

inline QVector<QPoint> doneMarks(const QImage& img)
{
    return AppDriver::blobsInColumn(img, layout::kExportMarkColumn, layout::kDoneGreen, 10);
}

// OK, drawn in the accent colour below the last row's mark, ends the export page; null when not drawn.
inline QPoint okButton(const QImage& img, const QVector<QPoint>& marks)
{
    const QRect below(layout::kPageArea.left(), marks.constLast().y() + 10, layout::kPageArea.width(), 150);
    const QVector<QPoint> px = AppDriver::pixels(img, below, layout::kAccent);
    if (px.size() < 500)
        return QPoint();
    QPoint sum;
    for (const QPoint& p : px)
        sum += p;
    return sum / px.size();
}

// Export, `saveRoot` typed into the folder dialog, the form filled in as `choice` and saved;
// returns once all `rows` rows of the export page are marked done and OK is drawn (`ok`).
inline bool exportSelected(AppDriver& drv, const QString& wid, const QString& saveRoot, const FormChoice& choice,
                           int rows, const QString& shotPrefix, QPoint* ok)
{
    using namespace layout;
    if (!AppDriver::clickIn(wid, kExportButton))
        return false;
    const QString dlg = AppDriver::waitWindow(kExportFolderDialogTitle);
    if (dlg.isEmpty()) {
        qWarning("no folder dialog");
        return false;
    }
    AppDriver::settledGeometry(dlg);
    drv.shot(shotPrefix + "-folder-dialog");
    if (!AppDriver::clickIn(dlg, kFileDialogPathField) || !AppDriver::key("ctrl+a") || !AppDriver::type(saveRoot) ||
        !AppDriver::key("Return") || !AppDriver::waitWindowGone(kExportFolderDialogTitle))
        return false;

    if (!drv.waitShown(wid,
                       [](const QImage& img) { return AppDriver::pixels(img, kExportSaveArea, kAccent).size() > 1000; })) {
        drv.shot(shotPrefix + "-no-form");
        qWarning("no settings form with its Save button");
        return false;
    }
    drv.shot(shotPrefix + "-form");

    if (choice.typeIndex != 0) {
        if (!AppDriver::clickIn(wid, kExportTypeBox))
            return false;
        QTest::qWait(300); // the list opens
        drv.shot(shotPrefix + "-type-list");
        if (!AppDriver::clickIn(wid,
                                kExportTypeBox + QPoint(0, choice.typeIndex * kExportTypeItemPitch + kExportTypeItemPitch)))
            return false;
    }
    for (const QPoint& sw : choice.switches) {
        if (!AppDriver::clickIn(wid, sw))
            return false;
        if (!drv.waitShown(
                wid,
                [&](const QImage& img) { return AppDriver::pixels(img, around(sw, kSwitchArea), kAccent).size() > 200; },
                5000)) {
            drv.shot(shotPrefix + "-switch-off");
            qWarning("a switch did not turn on");
            return false;
        }
    }
    drv.shot(shotPrefix + "-form-filled");

    if (!AppDriver::clickIn(wid, kExportSave))
        return false;
    const bool done = drv.waitShown(
        wid,
        [&](const QImage& img) {
            const QVector<QPoint> marks = doneMarks(img);
            if (marks.size() != rows)
                return false;
            *ok = okButton(img, marks);
            return !ok->isNull();
        },
        30000);
    drv.shot(shotPrefix + "-exported");
    if (!done)
        qWarning("the export page did not mark every project done");
    return done;
}

} // namespace exportdrive
