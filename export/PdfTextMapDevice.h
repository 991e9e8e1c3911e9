#pragma once

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>

#include <memory>

class PdfContentPacker;
class QRawFont;
class QTemporaryFile;

// Passes a PDF through to `target`, mending the text layer's character maps on the way.
// Qt's PDF writer gives each glyph the lowest code point that the font maps to it. CJK fonts
// share the glyph of an ideograph with its radical (U+6237 and U+2F3E in a Chinese font), so
// copied or searched text would read radicals. Each font's map is rewritten to the ideographs
// that share a glyph with a radical in that font. Page content is packed on the way
// (PdfContentPacker).
//
// The file is held in a temporary file until close(): only its cross-reference table says where
// each object starts, so a string that looks like PDF structure (a link address) is never taken
// for it. Objects are rewritten only when the table and the objects agree; otherwise the bytes Qt
// wrote go to the target unchanged.
class PdfTextMapDevice : public QIODevice
{
public:
    explicit PdfTextMapDevice(QIODevice* target);
    // Without close(), nothing is written to the target.
    ~PdfTextMapDevice() override;

    // The radicals whose glyph in `font` is also an ideograph's, each with that ideograph.
    static QHash<uint, uint> sharedIdeographs(const QRawFont& font);
    // A ToUnicode character map with radicals replaced by the ideographs in `ideographs`.
    static QByteArray mendMap(const QByteArray& cmap, const QHash<uint, uint>& ideographs);

    bool isSequential() const override { return true; }
    // Writes the file to the target; hasFailed() then tells whether all of it got there.
    void close() override;
    bool hasFailed() const { return !m_err.isEmpty(); }
    // The system's reason for the first failure.
    QString errorText() const { return m_err; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool fail(int err);
    bool put(const char* data, qint64 len);
    bool put(const QByteArray& bytes) { return put(bytes.constData(), bytes.size()); }
    // The file with mended maps and packed pages; false only when the target failed.
    bool rewrite(const char* d, qint64 n);

    QIODevice* m_target;
    std::unique_ptr<QTemporaryFile> m_spool;
    std::unique_ptr<PdfContentPacker> m_packer;
    QString m_err;
};
