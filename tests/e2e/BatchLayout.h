#pragma once
// Where the language-model dialog, the conversion page and the projects page's delete put their
// items, in pixels from the main window's top-left corner at its first size of 1024 by 768 (see
// MainWindowLayout.h for the frame). Measured on screenshots.

#include "MainWindowLayout.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

namespace layout {

const QString kLangFolderDialogTitle = QStringLiteral("Please select a file path to install.");

// The settings form's language row: Set opens the language-model dialog below it.
const QPoint kFormLangButton(707, 341);

// The language-model dialog: the search field, then the header and the rows of 50 pixels; the
// first row's standard-accuracy cell shows Install, an install's progress, or the choice box.
const QPoint kLangSearch(500, 382);
const QPoint kLangFirstStandardCell(465, 472);
const QRect kLangFirstStandardArea(395, 452, 140, 40);
const QRect kLangChoiceBoxArea(452, 462, 21, 21);
const QColor kProgressTrack(0xE6, 0xE6, 0xE6);

// The file dialog of the convert card, from the dialog window's corner: the first file under the
// list's header; Open from the dialog's bottom right corner.
const QPoint kFileDialogFirstFile(130, 73);
const QPoint kFileDialogOpenFromCorner(-43, -20);
const int kFileDialogRowPitch = 20;
const QColor kFileSelection(0x00, 0x77, 0xCC);

// The conversion page: a 400-pixel column centred in the page area; each row starts with its mark,
// green once converted, OK below the last row once all are done. A scroll bar would be drawn to
// the right of the column.
const QRect kBatchMarkColumn(410, 140, 24, 400);
const QColor kConvertedGreen(0x2E, 0xB8, 0x72);
const int kBatchOkBelowLastMark = 56;
const QRect kBatchCounterArea(410, 128, 120, 22);
const QRect kBatchScrollBarArea(795, 140, 25, 400);

// Projects page: the select-all box before Export once a row is checked, Delete after Export, and
// the question box's Yes.
const QPoint kSelectAll(248, 133);
const QPoint kDeleteButton(392, 133);
const QPoint kQuestionYes(628, 418);
const QRect kQuestionYesArea(608, 406, 40, 24);

} // namespace layout
