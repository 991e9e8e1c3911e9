#pragma once
// A picture of any size in a file of a few hundred kilobytes: a one-bit grey PNG of zero rows,
// compressed row by row, so that the test itself never holds the pixels.

#include <QFile>
#include <QtEndian>

#include <zlib.h>

namespace blankpng {

inline void chunk(QFile& f, const char* type, const QByteArray& data)
{
    uchar len[4];
    qToBigEndian(quint32(data.size()), len);
    f.write(reinterpret_cast<const char*>(len), 4);
    const QByteArray body = QByteArray(type, 4) + data;
    f.write(body);
    uchar crc[4];
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc);
    f.write(reinterpret_cast<const char*>(crc), 4);
}

inline bool write(const QString& path, quint32 w, quint32 h)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian(w, reinterpret_cast<uchar*>(ihdr.data()));
    qToBigEndian(h, reinterpret_cast<uchar*>(ihdr.data()) + 4);
    ihdr[8] = 1; // bit depth
    ihdr[9] = 0; // grey
    chunk(f, "IHDR", ihdr);
    z_stream z{};
    deflateInit(&z, 9);
    const QByteArray row(int(1 + (w + 7) / 8), '\0');
    QByteArray out(1 << 16, '\0');
    QByteArray idat;
    for (quint32 y = 0; y <= h; ++y) {
        const bool last = y == h;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.append(out.constData(), out.size() - int(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk(f, "IDAT", idat);
    chunk(f, "IEND", QByteArray());
    return f.error() == QFileDevice::NoError;
}

} // namespace blankpng
