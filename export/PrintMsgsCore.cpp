#include "export/PrintMsgsCore.h"

#include <QTextDocument>
#include <QTextOption>
#include <QUrl>
#include <QtMath>

#include <qdrawutil.h>

#include <algorithm>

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
    const QMargins m(7, 5, 7, 7);
    qDrawBorderPixmap(&painter, QRect(x1, y + 10, w + 14, h + 12), m, printImage(QStringLiteral("round.png")));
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

    QTextDocument doc;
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
    const int mw = std::min(measureText(doc.toPlainText(), doc.defaultFont(), maxW).width(), maxW);
    const int minW = markup.contains(QLatin1String("<img"), Qt::CaseInsensitive) ? 220 : 100;
    doc.setTextWidth(std::max(mw + 10, minW));

    const QSizeF size = doc.size();
    // A picture wider than the page still keeps the bubble on it.
    const int c = std::min(std::max(qRound(size.width()), minW), width - 37);
    const int H = std::max(qRound(size.height()), 20);
    const QString bubble = item.right ? QStringLiteral("bb2.png") : QStringLiteral("bb1.png");
    const QMargins m = item.right ? QMargins(6, 19, 19, 8) : QMargins(22, 19, 8, 8);
    const int W = item.right ? c + 37 : c + 36;
    const int bubbleLeft = item.right ? box.right() - W : box.left();
    const int textLeft = bubbleLeft + (item.right ? 12 : 25);

    return placeBlock(H, 30, lineBreaks(doc), [&](const Piece& piece) {
        const int pieceH = qCeil(piece.to - piece.from);
        qDrawBorderPixmap(&painter, QRect(bubbleLeft, y + 5, W, pieceH + 20), m, printImage(bubble));
        drawDocPiece(doc, QPoint(textLeft, y + 15), piece, QColor(0x33, 0x33, 0x33));
    });
}
