// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Glyph.h"

#include "platform/rtl/Exception.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

namespace {

// Loads pictures and cuts button strips into a normal and a disabled look. Reading goes through
// ReadImage, which raises Exception rather than hand on a null image. LoadGlyph makes the
// background transparent before cutting, because DisabledFrom, used when there is only one part,
// relies on that transparency to leave the background out.
QImage ReadImage(const QString& path)
{
    if (!QFile::exists(path))
        throw Exception(QStringLiteral("Ressource %1 nicht gefunden").arg(path));
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        throw Exception(QStringLiteral("Das Bild %1 ist ungültig").arg(path));
    return image;
}

// The same test as the drawing script's: what would stay white on a
// monochrome mask vanishes in the disabled look.
bool IsLight(QRgb pixel)
{
    // qGray weighs green most and blue least: pure yellow gives 215 and is light, pure red gives
    // 87 and is dark.
    return qAlpha(pixel) == 0 || qGray(pixel) >= 160;
}

// Reads the rows as QRgb, so the picture must have 32 bits per pixel; LoadGlyph converts it first.
// A dark pixel at (3,2) turns grey there and white at (4,3).
QImage DisabledFrom(const QImage& normal)
{
    QImage out(normal.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the loops write only some of them.
    out.fill(Qt::transparent);
    const QRgb white = qRgb(0xFF, 0xFF, 0xFF);
    const QRgb gray = qRgb(0x80, 0x80, 0x80);
    const int w = normal.width();
    const int h = normal.height();
    // White first, so that a grey pixel always wins where both fall.
    for (int y = 0; y + 1 < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(normal.constScanLine(y));
        QRgb* below = reinterpret_cast<QRgb*>(out.scanLine(y + 1));
        for (int x = 0; x + 1 < w; ++x)
            if (!IsLight(line[x]))
                below[x + 1] = white;
    }
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(normal.constScanLine(y));
        QRgb* target = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            if (!IsLight(line[x]))
                target[x] = gray;
    }
    return out;
}

}

Glyph LoadGlyph(const QString& resourcePath, int parts)
{
    QImage image = ReadImage(resourcePath).convertToFormat(QImage::Format_ARGB32);
    // Also keeps the division below from a zero divisor and each part at least one pixel wide.
    if (parts < 1 || image.width() < parts)
        throw Exception(QStringLiteral("Das Bild %1 hat keine %2 Teile").arg(resourcePath).arg(parts));

    // One colour for all parts: the one in the picture's bottom-left corner.
    const QRgb key = image.pixel(0, image.height() - 1) & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
        // The key has its alpha bits masked off, so writing it back clears the pixel's alpha:
        // 0xFFC0C0C0 becomes 0x00C0C0C0.
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & RGB_MASK) == key)
                line[x] = key;  // alpha 0
    }

    // Columns left over by the division are dropped: 33 pixels in 2 parts give 16 each.
    const int partWidth = image.width() / parts;
    const QImage normal = image.copy(0, 0, partWidth, image.height());
    const QImage disabled =
        parts >= 2 ? image.copy(partWidth, 0, partWidth, image.height()) : DisabledFrom(normal);
    return {QPixmap::fromImage(normal), QPixmap::fromImage(disabled)};
}

QPixmap LoadPicture(const QString& resourcePath)
{
    return QPixmap::fromImage(ReadImage(resourcePath));
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/quendrix-%1.png").arg(size), QSize(size, size));
    return icon;
}
