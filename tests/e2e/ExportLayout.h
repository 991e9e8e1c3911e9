#pragma once
// Where the projects page's selection and the export screens put their items, in pixels from the
// main window's top-left corner at its first size of 1024 by 768 (see MainWindowLayout.h for the
// frame). They follow from the QML layout; positions that depend on text widths were measured on
// screenshots.

#include "MainWindowLayout.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

namespace layout {

const QString kExportFolderDialogTitle = QStringLiteral("Choose a location");

// Projects page: a row's check box sits at the row's left, inside the list's 15-pixel overhang
// and the row's 15-pixel margin; rows are 65 pixels apart.
const QPoint kFirstRowCheck(248, 210);
const int kProjectRowPitch = 65;
// The toolbar below the title: the select-all box, then Export.
const QPoint kExportButton(310, 133);

// The export settings form (500 by 580, centred, content inset 40): the title, then rows of 61
// pixels, their switches at the right (the knob's track is 48 wide); Save at the bottom right.
const QPoint kExportTypeBox(540, 265);
const int kExportTypeItemPitch = 40;
const QPoint kWithSpeakerSwitch(672, 326);
const QPoint kWithTimeSwitch(672, 387);
const QPoint kWithHLCMMTSwitch(672, 509);
const QRect kSwitchArea(-20, -8, 40, 16); // about a switch's centre: blue once it is on
const QPoint kExportSave(682, 619);
const QRect kExportSaveArea(646, 607, 72, 24);

// The export page: a 400-pixel column centred in the page area; each row starts with its mark,
// green once the row is done, and OK (found by its colour below the last mark) closes the page.
const QRect kExportMarkColumn(410, 120, 24, 300);
const QColor kDoneGreen(0x2E, 0xB8, 0x72);

} // namespace layout
