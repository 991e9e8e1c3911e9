/*
 * Lays out and paints one entry of the highlights page. Each entry becomes a QTextDocument set up
 * by setUpText and handed to placeBlock with its line ends; placeBlock splits the entry across
 * pages and calls back once per piece. A reply's pieces each get a grey rounded box behind the
 * text.
 */
#include "export/PrintCItemCore.h"

#include <QPainterPath>
#include <QTextDocument>
#include <QTextOption>
#include <QtMath>

namespace {

// Plain text laid out as it is drawn, so what is measured is what is painted.
void setUpText(QTextDocument& doc, const QString& text, const QFont& font, int width)
{
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    QTextOption opt = doc.defaultTextOption();
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(opt);
    doc.setPlainText(text);
    doc.setTextWidth(width);
}

} // namespace

bool PrintCItemCore::printMsgPart(const PrintCItemItem& item)
{
    QTextDocument doc;
    if (item.type == PrintCItemItem::Reply) {
        const QString s = item.dt + QLatin1Char('\n') + item.text;
        // A reply whose time and text are both blank paints nothing and still counts as placed, so
        // the run goes on.
        if (s.trimmed().isEmpty())
            return true;
        // box.right() - box.left() is one less than the box's width, so this lays the text out 20
        // narrower than the box. The text starts 10 in from the left, which leaves 10 on the
        // right.
        setUpText(doc, s, subTextFont(), box.right() - box.left() - 19);
        const QColor grey(0xF4, 0xF5, 0xF7);
        // The pad of 30 is 10 above the box, 10 inside its top and 10 inside its bottom. The box
        // starts at y+10 and is pieceH+20 tall, so it ends at y+pieceH+30.
        return placeBlock(doc.size().height(), 30, lineBreaks(doc), [&](const Piece& piece) {
            const int pieceH = qCeil(piece.to - piece.from);
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);
            path.addRoundedRect(QRectF(box.left(), y + 10, box.right() - box.left() + 1, pieceH + 20), 5, 5,
                                Qt::AbsoluteSize);
            painter.setPen(QPen(QBrush(grey), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            painter.setBrush(grey);
            painter.drawPath(path);
            painter.setBrush(Qt::NoBrush);
            drawDocPiece(doc, QPoint(box.left() + 10, y + 20), piece, QColor(0x8C, 0x93, 0x9C));
        });
    }

    QFont font = defTextFont();
    // Highlights are bold; comments keep the regular weight.
    if (item.type == PrintCItemItem::Highlight)
        font.setWeight(QFont::Bold);
    setUpText(doc, item.text, font, box.right() - box.left() + 1);
    return placeBlock(doc.size().height(), 25, lineBreaks(doc), [&](const Piece& piece) {
        drawDocPiece(doc, QPoint(box.left(), y + 25), piece, QColor(0x33, 0x33, 0x33));
    });
}
