#include "export/PrintTextDocument.h"

#include <QCache>
#include <QColor>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>
#include <QVector>
#include <QtMath>

#include <algorithm>

namespace {

struct Cached
{
    QPixmap pixmap;
    bool lossless;
};

// Shared by all documents of all exports; painting runs on the GUI thread only.
QCache<QString, Cached>& pictureCache()
{
    static QCache<QString, Cached> cache(64 * 1024); // cost in KiB
    return cache;
}

QPixmap standIn()
{
    // One small image for every picture that is not decoded, stretched to its drawn size.
    static QPixmap pm;
    if (pm.isNull()) {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(QColor(0xE4, 0xE6, 0xEA));
        pm = QPixmap::fromImage(img);
    }
    return pm;
}

} // namespace

PrintTextDocument::PrintTextDocument(QObject* parent)
    : QTextDocument(parent)
{}

QPixmap PrintTextDocument::picture(const QString& path, QSize drawn, bool* lossless)
{
    const QFileInfo fi(path);
    if (!fi.isFile())
        return QPixmap();
    const QString key = QStringLiteral("%1\n%2\n%3x%4")
                            .arg(fi.absoluteFilePath())
                            .arg(fi.lastModified().toMSecsSinceEpoch())
                            .arg(drawn.width())
                            .arg(drawn.height());
    if (const Cached* c = pictureCache().object(key)) {
        if (lossless)
            *lossless = c->lossless;
        return c->pixmap;
    }

    QImageReader r(path);
    r.setAutoTransform(true);
    const QSize full = r.size();
    if (!r.canRead() || full.isEmpty())
        return QPixmap();
    const bool isJpeg = r.format() == "jpeg" || r.format() == "jpg";
    // Twice the drawn size is sharp enough for print; with no drawn size, a page's width.
    const QSize most = drawn.isValid() && !drawn.isEmpty() ? drawn * 2 : QSize(2048, 2048);
    QSize target = full;
    if (full.width() > most.width() || full.height() > most.height())
        target = full.scaled(most, Qt::KeepAspectRatio);
    // Only a JPEG decodes a fraction of its pixels when read scaled; any other format goes
    // through every pixel (or holds them all), so above the limit it is not decoded at all.
    QPixmap pm;
    // A JPEG decodes at no less than an eighth of its width and height.
    const qint64 pixels = qint64(full.width()) * full.height();
    if (pixels > (isJpeg ? kMaxDecodePixels * 64 : kMaxDecodePixels)) {
        pm = standIn();
    } else {
        if (target != full)
            r.setScaledSize(target);
        const QImage img = r.read();
        if (img.isNull())
            return QPixmap();
        pm = QPixmap::fromImage(img);
    }
    auto* c = new Cached{pm, !isJpeg};
    pictureCache().insert(key, c, std::max(1, int(qint64(pm.width()) * pm.height() * 4 / 1024)));
    if (lossless)
        *lossless = !isJpeg;
    return pm;
}

int PrintTextDocument::preparePictures(int maxWidth)
{
    int widest = 0;
    // Formats are changed after the walk, which a change could disturb.
    QVector<QPair<QPair<int, int>, QTextImageFormat>> changes;
    for (QTextBlock b = begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().isImageFormat())
                continue;
            QTextImageFormat fmt = f.charFormat().toImageFormat();
            const QUrl url = baseUrl().resolved(QUrl(fmt.name()));
            QSize natural;
            if (url.isLocalFile()) {
                QImageReader r(url.toLocalFile());
                if (r.canRead()) {
                    natural = r.size();
                    m_lossless |= r.format() != "jpeg" && r.format() != "jpg";
                }
            }
            qreal w = fmt.width();
            qreal h = fmt.height();
            const bool hasW = fmt.hasProperty(QTextFormat::ImageWidth) && w > 0;
            const bool hasH = fmt.hasProperty(QTextFormat::ImageHeight) && h > 0;
            if (!natural.isEmpty()) {
                const qreal ratio = qreal(natural.height()) / natural.width();
                if (!hasW && !hasH) {
                    w = natural.width();
                    h = natural.height();
                } else if (!hasW) {
                    w = h / ratio;
                } else if (!hasH) {
                    h = w * ratio;
                }
            } else if (!hasW || !hasH) {
                continue; // not readable: left as the markup says
            }
            // A picture wider than the bubble is shrunk to it, not cut.
            if (w > maxWidth) {
                h = h * maxWidth / w;
                w = maxWidth;
            }
            if (w != fmt.width() || h != fmt.height()) {
                fmt.setWidth(w);
                fmt.setHeight(h);
                changes.append({{f.position(), f.length()}, fmt});
            }
            widest = std::max(widest, qCeil(w));
        }
    }
    QTextCursor cur(this);
    for (const auto& c : changes) {
        cur.setPosition(c.first.first);
        cur.setPosition(c.first.first + c.first.second, QTextCursor::KeepAnchor);
        cur.setCharFormat(c.second);
    }
    return widest;
}

QVariant PrintTextDocument::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return QTextDocument::loadResource(type, name);
    const QUrl url = baseUrl().resolved(name);
    if (!url.isLocalFile())
        return QVariant();
    // The drawn size is the largest use of this picture in the document.
    QSize drawn;
    for (QTextBlock b = begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().isImageFormat())
                continue;
            const QTextImageFormat fmt = f.charFormat().toImageFormat();
            if (baseUrl().resolved(QUrl(fmt.name())) != url)
                continue;
            drawn = drawn.expandedTo(QSize(qCeil(fmt.width()), qCeil(fmt.height())));
        }
    }
    bool lossless = false;
    const QPixmap pm = picture(url.toLocalFile(), drawn, &lossless);
    if (pm.isNull())
        return QVariant();
    m_lossless |= lossless;
    return pm;
}
