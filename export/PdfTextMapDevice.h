#pragma once

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QVector>

#include <memory>

class PdfContentPacker;

// Passes a PDF through to `target`, mending the text layer's character maps on the way.
// Qt's PDF writer gives each glyph the lowest code point that the font maps to it. CJK fonts
// share the glyph of an ideograph with its radical (U+4E00 and U+2F00), so copied or searched
// text would read radicals ("⼀" for "一"). The maps are rewritten to the ideographs, and the
// cross-reference table is moved by the bytes that changed. Page content is packed on the way
// (PdfContentPacker); everything else is written as is.
class PdfTextMapDevice : public QIODevice
{
public:
    explicit PdfTextMapDevice(QIODevice* target);
    ~PdfTextMapDevice() override;

    // The ideograph a radical stands for; `uc` itself when it is none.
    static uint ideographFor(uint uc);
    // A ToUnicode character map with radicals replaced by their ideographs.
    static QByteArray mendMap(const QByteArray& cmap);

    bool isSequential() const override { return true; }
    void close() override;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool process(bool atEnd);
    bool put(const QByteArray& bytes);
    qint64 shifted(qint64 offset) const;
    void addShift(qint64 at, qint64 added);
    // 1 when a content stream at `start` was written (packed or as is), 0 when it is not
    // complete yet, -1 on a write error.
    int packContent(int start, int flate, bool atEnd);
    QByteArray mendTail(const QByteArray& tail) const;

    QIODevice* m_target;
    std::unique_ptr<PdfContentPacker> m_packer;
    QByteArray m_pending;
    qint64 m_inPos = 0; // input offset of m_pending's first byte
    bool m_inTail = false;
    bool m_failed = false;
    // (input offset, bytes added from there on), ascending
    QVector<QPair<qint64, qint64>> m_shifts;
};
