#pragma once

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>

class QColor;
class QPagedPaintDevice;
class QTextDocument;

// Arial at 12 and 11 pixels, the fonts of every printed page.
QFont defTextFont();
QFont subTextFont();

// The page state shared by the page painters: the content box, the running y, page numbers
// and page breaks. Plain state; the painter is active between begin() and end().
struct PrintPageCore
{
    PrintPageCore() = default;
    PrintPageCore(const PrintPageCore&) = delete;
    PrintPageCore& operator=(const PrintPageCore&) = delete;
    ~PrintPageCore();

    void init(QPagedPaintDevice* device, bool withSpeaker, bool withTime, int pageLimit, int partIndex);
    // Lays out the first page and begins the painter; false when it cannot paint on the device.
    bool begin();
    void end();

    static QSize measureText(const QString& text, const QFont& font, int width);
    // True when `h` more pixels fit on the page, else after starting a new page (false at the page limit).
    bool checkAndNextPage(int h);
    bool nextPage();

    // Where a line of a document ends: its bottom and the document position after it.
    struct LineEnd
    {
        qreal y;
        int pos;
    };
    // One page's part of a block: content rows [from, to), and the document positions
    // [fromPos, toPos) when it was cut at line ends (-1: the document's start or end; -2: cut
    // inside a line taller than the page).
    struct Piece
    {
        qreal from;
        qreal to;
        int fromPos;
        int toPos;
    };

    // Places a block whose content is `contentH` high and that needs `pad` more rows around it.
    // A block taller than a page is split into pieces, each at the top of a page, cut only at
    // `breaks` (ascending) unless a single line is taller than the page. `paint` paints one
    // piece with its top at `y`.
    bool placeBlock(qreal contentH, int pad, const QVector<LineEnd>& breaks,
                    const std::function<void(const Piece&)>& paint);

    static QVector<LineEnd> lineBreaks(QTextDocument& doc);
    // Paints a piece of the document with its top at `at`, text in `color` unless the markup sets
    // one, clipped to `clipWidth` (0: the document's laid-out width).
    void drawDocPiece(QTextDocument& doc, QPoint at, const Piece& piece, const QColor& color, int clipWidth = 0);

    QPagedPaintDevice* device = nullptr;
    QPainter painter;
    QRect box; // content box in device pixels, edges inclusive; empty until begin()
    int y = 0;
    int page = 0;
    int pageLimit = 0; // 0: no limit
    int partIndex = 0; // only for the page numbers
    bool withSpeaker = false;
    bool withTime = false;

private:
    void drawPageNumber();
};
