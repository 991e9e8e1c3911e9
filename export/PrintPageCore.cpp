/*
 * Holds the page state shared by the painters: the content box, the running y, the page number and
 * the painter. begin() derives the box from the device's layout and opens the painter.
 * checkAndNextPage and nextPage move to a new page within pageLimit. placeBlock fits a laid-out
 * block, splitting one taller than a page at the line ends from lineBreaks, and drawDocPiece
 * paints each piece. Page numbers run on across parts.
 */
#include "export/PrintPageCore.h"

#include "export/PrintTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace {

QFont arial(int pixelSize)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixelSize);
    return f;
}

} // namespace

QFont defTextFont()
{
    // Built on the first call, then copied out on every call.
    static const QFont f = arial(12);
    return f;
}

QFont subTextFont()
{
    static const QFont f = arial(11);
    return f;
}

PrintPageCore::~PrintPageCore()
{
    end();
}

void PrintPageCore::init(QPagedPaintDevice* dev, bool speaker, bool time, int limit, int part)
{
    device = dev;
    withSpeaker = speaker;
    withTime = time;
    pageLimit = limit;
    partIndex = part;
}

bool PrintPageCore::begin()
{
    if (!device)
        return false;
    QPageLayout layout = device->pageLayout();
    layout.setUnits(QPageLayout::Point);
    const QMarginsF m = layout.margins();
    const QRect paint = layout.paintRectPixels(120);
    // The margins once more inside the paint rectangle, points taken as pixels.
    const int left = int(m.left());
    const int top = int(m.top());
    // With margins of 20 points and a paint width of 1000, left is 20 and right is 20 + 960 - 1 =
    // 979.
    const int right = left + int(paint.width() - m.left() - m.right()) - 1;
    const int bottom = top + int(paint.height() - m.top() - m.bottom()) - 1;
    box = QRect(QPoint(left, top), QPoint(right, bottom));
    y = top;
    page = 1;
    // If the painter cannot begin, box and page are already set but nothing is drawn.
    if (!painter.begin(device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    drawPageNumber();
    return true;
}

void PrintPageCore::end()
{
    if (painter.isActive())
        painter.end();
}

QSize PrintPageCore::measureText(const QString& text, const QFont& font, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, text).size();
}

bool PrintPageCore::checkAndNextPage(int h)
{
    // The room left counts row y itself, so with y at box.bottom() one pixel remains.
    if (box.bottom() - y + 1 >= h)
        return true;
    return nextPage();
}

bool PrintPageCore::nextPage()
{
    // A pageLimit of zero or less means no limit. At the limit no page is added, and the caller
    // reports failure.
    if (pageLimit > 0 && page >= pageLimit)
        return false;
    device->newPage();
    y = box.top();
    ++page;
    drawPageNumber();
    return true;
}

bool PrintPageCore::placeBlock(qreal contentH, int pad, const QVector<LineEnd>& breaks,
                               const std::function<void(const Piece&)>& paint)
{
    const int needed = qCeil(contentH) + pad;
    const bool tallerThanPage = needed > box.height();
    // A block that fits a page is kept whole; a taller one starts at the top of a page, but
    // never leaves an empty page before itself.
    if (!tallerThanPage || y != box.top()) {
        if (!checkAndNextPage(needed))
            return false;
    }
    if (!tallerThanPage) {
        // Both positions at -1 mark the whole document for drawDocPiece.
        paint({0, contentH, -1, -1});
        y += needed;
        return true;
    }
    Piece piece{0, 0, -1, -1};
    while (piece.from < contentH) {
        // Example: contentH 1500, pad 30, box from 0 to 999 with y at 0 gives a room of 970. If a
        // line ends at 960, the piece ends there. On the next page the piece reaches 1930, which
        // is past 1500, so it is cut to 1500 with toPos -1. The room is at least 1 so each piece
        // advances.
        const int room = std::max(1, box.bottom() - y + 1 - pad);
        piece.to = piece.from + room;
        // -2 marks a cut inside a line, which drawDocPiece draws by clipping.
        piece.toPos = -2;
        if (piece.to >= contentH) {
            piece.to = contentH;
            piece.toPos = -1;
        } else {
            // The last line end that fits; a line taller than the page is cut where the page ends.
            auto it = std::upper_bound(breaks.begin(), breaks.end(), piece.to,
                                       [](qreal v, const LineEnd& e) { return v < e.y; });
            // A line end at or above from would make no progress, so then the cut stays at the
            // page's end.
            if (it != breaks.begin() && (it - 1)->y > piece.from) {
                piece.to = (it - 1)->y;
                piece.toPos = (it - 1)->pos;
            }
        }
        paint(piece);
        y += qCeil(piece.to - piece.from) + pad;
        piece.from = piece.to;
        piece.fromPos = piece.toPos;
        // No page is added after the last piece; y then stands below it.
        if (piece.from < contentH && !nextPage())
            return false;
    }
    return true;
}

QVector<PrintPageCore::LineEnd> PrintPageCore::lineBreaks(QTextDocument& doc)
{
    QVector<LineEnd> breaks;
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QRectF br = layout->blockBoundingRect(b);
        const QTextLayout* tl = b.layout();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            // pos is where the next line starts: the next line in the same block, else the next
            // block's start, else -1 at the document's end.
            const int pos = i + 1 < tl->lineCount() ? b.position() + tl->lineAt(i + 1).textStart()
                            : b.next().isValid()    ? b.next().position()
                                                    : -1;
            breaks.append({br.top() + line.y() + line.height(), pos});
        }
    }
    // Sorted by y for the binary search in placeBlock.
    std::sort(breaks.begin(), breaks.end(), [](const LineEnd& a, const LineEnd& b) { return a.y < b.y; });
    return breaks;
}

void PrintPageCore::drawDocPiece(QTextDocument& doc, QPoint at, const Piece& piece, const QColor& color, int clipWidth)
{
    // What is laid out wider than the text width (a picture) is drawn too, not cut at it.
    const qreal w = clipWidth > 0 ? clipWidth : std::max(doc.textWidth(), doc.size().width());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, color);
    painter.save();
    // Positions of -1 at both ends mean the whole document.
    const bool whole = piece.fromPos == -1 && piece.toPos == -1;
    if (whole || piece.fromPos == -2 || piece.toPos == -2) {
        // Clipping alone would still write the line above the clip into the file, so only a
        // whole document, or a line taller than the page, is drawn this way.
        painter.translate(at.x(), at.y() - piece.from);
        const QRectF clip(0, piece.from, w, piece.to - piece.from);
        painter.setClipRect(clip);
        ctx.clip = clip;
        doc.documentLayout()->draw(&painter, ctx);
    } else {
        // The lines of this piece as a document of their own, laid out the same way.
        PrintTextDocument part;
        part.setDefaultStyleSheet(doc.defaultStyleSheet());
        part.setDefaultFont(doc.defaultFont());
        part.setDefaultTextOption(doc.defaultTextOption());
        part.setDocumentMargin(doc.documentMargin());
        part.setBaseUrl(doc.baseUrl());
        QTextCursor sel(&doc);
        // A fromPos of -1 starts the part at the document's beginning.
        sel.setPosition(std::max(piece.fromPos, 0));
        if (piece.toPos >= 0)
            sel.setPosition(piece.toPos, QTextCursor::KeepAnchor);
        else
            sel.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        QTextCursor(&part).insertFragment(sel.selection());
        // The same text width makes the lines break where they did in the whole document.
        part.setTextWidth(doc.textWidth());
        // There is no shift by piece.from: the part document starts at its own top.
        painter.translate(at);
        part.documentLayout()->draw(&painter, ctx);
    }
    painter.restore();
}

void PrintPageCore::drawPageNumber()
{
    painter.setFont(defTextFont());
    painter.setPen(QColor(0x92, 0x92, 0xA5));
    // Example: with pageLimit 50, partIndex 2 and page 3, the number shown is 103.
    painter.drawText(QRectF(box.left(), box.bottom() + 2, box.right() - box.left() + 1, 18.0),
                     Qt::AlignRight | Qt::AlignTop, QString::number(pageLimit * partIndex + page));
}
