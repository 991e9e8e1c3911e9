#pragma once

#include <QSize>
#include <QTextDocument>

class QPixmap;

// A rich-text document for the printed pages whose pictures are read at most at twice their
// drawn size and never wider than the room they are given. A picture's size is read from its
// header before anything is decoded, so a huge stored picture costs no more than a small one.
// The decoded pictures are shared between documents, so a page file holds each one once.
class PrintTextDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit PrintTextDocument(QObject* parent = nullptr);

    // Above this many pixels a picture is shown as a grey stand-in, not decoded; a JPEG, which
    // decodes scaled by up to an eighth each way, may have 64 times as many.
    static constexpr qint64 kMaxDecodePixels = 4096LL * 4096LL;

    // After setHtml: gives every picture its drawn size, at most `maxWidth` wide, and reads it.
    // Returns the widest drawn picture (0 without any).
    int preparePictures(int maxWidth);
    // True when a picture is not a JPEG, so the page file must keep it lossless.
    bool needsLossless() const { return m_lossless; }

    // The picture at `path` decoded for drawing at `drawn` (device pixels); a grey stand-in when
    // it is too large to decode, null when it cannot be read.
    static QPixmap picture(const QString& path, QSize drawn, bool* lossless = nullptr);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    bool m_lossless = false;
};
