#pragma once
// Where the main window's items are, in pixels from the window's top-left corner, for the window
// at its first size of 1024 by 768. They follow from the QML layout: the frame's content starts
// 11 pixels in (a 20-pixel margin for the shadow, less the content's own 9), a 40-pixel header, the
// 200-pixel navigation column, then the page area. Positions that depend on text widths were
// measured on screenshots.

#include <ProductIdentity.h>

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

namespace layout {

const QString kMainTitle = QString::fromUtf8(ProductIdentity::kName);
const QString kConvertDialogTitle = QStringLiteral("Select file to convert");
const QColor kAccent(0x02, 0xBA, 0xFF);

// Frame and navigation.
const QPoint kCloseButton(995, 31);
const QRect kNavHomeArea(30, 95, 160, 30);
const QPoint kNavProjects(111, 152);
const QRect kPageArea(211, 51, 802, 706);

// Home page: the 600 by 500 area centred in the page, its row of cards 280 high; Convert is the middle one.
const QPoint kConvertCard(612, 545);

// The file dialog's path field, from the dialog window's corner.
const QPoint kFileDialogPathField(200, 20);

// The settings form (550 by 550, centred in the window, content inset 40): OK at its bottom right.
const QPoint kFormOk(693, 604);
const QRect kFormOkArea(657, 592, 72, 24);

// Project page: the busy mask's dots at the page's centre, the accent colour at opacity 0.4 over the page.
const QRect kBusyIndicatorArea(575, 368, 72, 72);
const QColor kBusyDot(0x98, 0xE1, 0xFE);

// Project page: the page's 30-pixel margin, header, toolbar and line, then the list of bubbles above
// the control bar; each row starts with its 26-pixel voice button at the list's left edge.
const QRect kVoiceColumn(238, 195, 33, 470);
const QPoint kVoiceToText(76, 0);
const QPoint kCopyButton(609, 162);

// Projects page: title, toolbar and line, then rows of 65 pixels.
const QPoint kFirstProjectRow(500, 208);
const QRect kFirstProjectRowArea(270, 190, 300, 35);

} // namespace layout
