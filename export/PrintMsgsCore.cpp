#include "export/PrintMsgsCore.h"

#include "export/PrintTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>
#include <QTransform>
#include <QUrl>
#include <QtMath>

#include <algorithm>

namespace {

// The bubble as a filled outline, the shape of the bubble images: a rounded body with its tail
// at the top corner on the speaker's side. Drawn as a path, it costs the file a few bytes where
// the stretched images were embedded anew for every bubble.
QPainterPath bubblePath(const QRectF& r, bool right)
{
    const qreal w = r.width();
    const qreal h = r.height();
    QPainterPath p;
    p.moveTo(1, 1);
    p.lineTo(15, 0.5);
    p.lineTo(w - 4, 0.5);
    p.quadTo(w, 0.5, w, 4.5);
    p.lineTo(w, h - 4);
    p.quadTo(w, h, w - 4, h);
    p.lineTo(16, h);
    p.quadTo(12, h, 12, h - 4);
    p.lineTo(12, 13);
    p.lineTo(1, 2.5);
    p.closeSubpath();
    QTransform t = QTransform::fromTranslate(r.left(), r.top());
    if (right)
        t = QTransform(-1, 0, 0, 1, r.left() + w, r.top());
    return t.map(p);
}

void fillPath(QPainter& painter, const QPainterPath& path, const QColor& color)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
    painter.restore();
}

// How far the most indented block starts from the document's margin, as laid out.
int deepestIndent(QTextDocument& doc)
{
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    const qreal margin = doc.documentMargin();
    qreal deepest = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextLayout* lines = b.layout();
        if (!lines || lines->lineCount() == 0)
            continue;
        deepest = std::max(deepest, layout->blockBoundingRect(b).x() + lines->lineAt(0).x() - margin);
    }
    return qCeil(deepest);
}

} // namespace

bool PrintMsgsCore::printMsgDate(const QString& time)
{
    if (!withTime)
        return true;
    const int width = box.right() - box.left() + 1;
    const QSize s = measureText(time, defTextFont(), width);
    const int w = s.width();
    const int h = s.height();
    if (!checkAndNextPage(h + 22))
        return false;
    const int x1 = box.left() + (width - (w + 14)) / 2;
    QPainterPath badge;
    badge.addRoundedRect(QRectF(x1, y + 10, w + 14, h + 12), 5, 5);
    fillPath(painter, badge, QColor(0xDD, 0xEF, 0xFA));
    painter.setFont(defTextFont());
    painter.setPen(QColor(0x58, 0x67, 0x70));
    painter.drawText(QRect(x1 + 7, y + 15, w, h), Qt::AlignCenter, time);
    y += h + 22;
    return true;
}

bool PrintMsgsCore::printMsgPart(const PrintMsgsItem& item)
{
    QString markup = QStringLiteral("<div>");
    if (withSpeaker)
        markup += QStringLiteral("<p style=\"color:%1; text-align:%2\">%3</p>")
                      .arg(item.color, item.right ? QStringLiteral("right") : QStringLiteral("left"),
                           item.name.toHtmlEscaped());
    markup += item.html + QStringLiteral("</div>");

    PrintTextDocument doc;
    doc.setDefaultStyleSheet(QStringLiteral("*{text-decoration:none; color:#333333;}"));
    doc.setDefaultFont(defTextFont());
    // A word wider than the bubble breaks inside itself instead of running off the page.
    QTextOption opt = doc.defaultTextOption();
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(opt);
    doc.setBaseUrl(QUrl(item.baseUrl));
    doc.setHtml(markup);

    const int width = box.right() - box.left() + 1;
    const int maxW = int(width * 0.8);
    const int minW = markup.contains(QLatin1String("<img"), Qt::CaseInsensitive) ? 220 : 100;
    // The widest the bubble's inside can be on the page; a wider picture is shrunk to it.
    const int room = width - 37;
    const int margins = qCeil(2 * doc.documentMargin());
    const int widest = doc.preparePictures(room - margins);
    // List items stand indented from the text's edge: the plain text alone would wrap them.
    const int mw = std::min(measureText(doc.toPlainText(), doc.defaultFont(), maxW).width() + deepestIndent(doc), maxW);
    // Room for the text beside its widest picture, so the picture stays on the text's line.
    doc.setTextWidth(std::min(std::max({mw + 10 + widest, minW, widest + margins}), room));

    const QSizeF size = doc.size();
    const int c = std::min(std::max(qRound(size.width()), minW), room);
    const int H = std::max(qRound(size.height()), 20);
    // The colours of the bubble images.
    const QColor fill = item.right ? QColor(0xD9, 0xF5, 0xCF) : QColor(0xF7, 0xF7, 0xF7);
    const int W = item.right ? c + 37 : c + 36;
    const int bubbleLeft = item.right ? box.right() - W : box.left();
    const int textLeft = bubbleLeft + (item.right ? 12 : 25);

    return placeBlock(H, 30, lineBreaks(doc), [&](const Piece& piece) {
        const int pieceH = qCeil(piece.to - piece.from);
        fillPath(painter, bubblePath(QRectF(bubbleLeft, y + 5, W, pieceH + 20), item.right), fill);
        // A JPEG may be stored lossy again; any other picture is kept as it is.
        painter.setRenderHint(QPainter::LosslessImageRendering, doc.needsLossless());
        drawDocPiece(doc, QPoint(textLeft, y + 15), piece, QColor(0x33, 0x33, 0x33), c);
    });
}
