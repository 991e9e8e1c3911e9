#pragma once

#include <QByteArray>

#include <memory>

struct z_stream_s;

// Writes a page's content, as Qt's PDF engine makes it, with fewer bytes and the same drawing.
// The engine writes every path in page coordinates with nine-digit numbers and sets the stroke
// state, colour space and graphics state anew for every glyph run and every fill, which makes up
// most of a transcript's file. Only lines of the shapes the engine writes are changed; anything
// else is kept as it is.
class PdfContentPacker
{
public:
    PdfContentPacker();
    ~PdfContentPacker();
    PdfContentPacker(const PdfContentPacker&) = delete;
    PdfContentPacker& operator=(const PdfContentPacker&) = delete;

    // The content with each filled path drawn relative to its first point, so that equal shapes
    // are equal bytes, unused stroke state and repeated settings dropped, and numbers written
    // without trailing zeros.
    static QByteArray pack(const QByteArray& content);
    // A zlib stream of packed content, or empty when `flate` is not page content.
    QByteArray packFlate(const QByteArray& flate);

private:
    // Kept from page to page: setting the compressor up anew costs more than packing a page.
    std::unique_ptr<z_stream_s> m_inflate;
    std::unique_ptr<z_stream_s> m_deflate;
    bool m_ready = false;
};
