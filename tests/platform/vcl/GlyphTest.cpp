// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/Exception.h"
#include "platform/vcl/Glyph.h"
#include "support/TempTree.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// The classic sixteen Windows colours, in palette order.
const QRgb kWindowsPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// The entries carry no alpha, so a pixel must be masked with RGB_MASK before it is looked up here.
QSet<QRgb> WindowsColours()
{
    QSet<QRgb> colours;
    for (const QRgb c : kWindowsPalette)
        colours.insert(c);
    return colours;
}

// ASSERT macros need a function returning void, so a failed open is only recorded and an empty
// array comes back; callers that index into the data assert its size first.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// These three read at a byte offset without a bounds check. The caller must have made sure that
// the data is long enough.
quint32 U32(const QByteArray& data, int at) { return qFromLittleEndian<quint32>(data.constData() + at); }
qint32 I32(const QByteArray& data, int at) { return qFromLittleEndian<qint32>(data.constData() + at); }
quint16 U16(const QByteArray& data, int at) { return qFromLittleEndian<quint16>(data.constData() + at); }

struct PictureCase {
    const char* path;
    int width;
    int height;
};

// Every picture the program and its platform load.
const PictureCase kBitmaps[] = {
    {":/pictures/search.bmp", 32, 16},       {":/pictures/save.bmp", 32, 16},
    {":/pictures/cancel.bmp", 32, 16},       {":/pictures/ok.bmp", 36, 18},
    {":/pictures/info.bmp", 240, 180},       {":/pictures/floppy.bmp", 16, 16},
    {":/pictures/harddisk.bmp", 16, 16},     {":/pictures/network.bmp", 16, 16},
    {":/pictures/cdrom.bmp", 16, 16},        {":/pictures/ramdisk.bmp", 16, 16},
    {":/pictures/folder_open.bmp", 16, 16},  {":/pictures/folder_closed.bmp", 16, 16},
    {":/pictures/folder_current.bmp", 16, 16},
};

// The raw bytes are checked first, then the picture as Qt decodes it, so both the stored format
// and the visible result are covered.
TEST(Pictures, EveryBitmapIsAnUncompressed4BitWindowsBitmapOfItsSize)
{
    const QSet<QRgb> windows = WindowsColours();
    for (const PictureCase& pc : kBitmaps) {
        SCOPED_TRACE(pc.path);
        const QByteArray data = ReadAll(QString::fromLatin1(pc.path));
        // 118 is 14 bytes of file header, 40 of info header and 16 palette entries of 4 bytes. All
        // fixed offsets read below lie within it.
        ASSERT_GE(data.size(), 118);
        EXPECT_EQ(data.left(2), QByteArray("BM"));
        EXPECT_EQ(U32(data, 2), quint32(data.size()));  // bfSize
        EXPECT_EQ(U32(data, 10), 118u);                  // pixels after headers and palette
        EXPECT_EQ(U32(data, 14), 40u);                   // BITMAPINFOHEADER
        EXPECT_EQ(I32(data, 18), pc.width);
        EXPECT_EQ(I32(data, 22), pc.height);             // positive: bottom-up rows
        EXPECT_EQ(U16(data, 26), 1u);                    // planes
        EXPECT_EQ(U16(data, 28), 4u);                    // bits per pixel
        EXPECT_EQ(U32(data, 30), 0u);                    // BI_RGB, uncompressed
        // Zero colours used means the full palette for the bit depth, which is 16 at 4 bits.
        const quint32 used = U32(data, 46);
        EXPECT_TRUE(used == 0 || used == 16) << used;
        for (int i = 0; i < 16; ++i) {
            // Palette entries are stored blue, green, red, reserved, hence the offsets 2, 1, 0.
            // The quint8 casts keep bytes from 0x80 up from turning negative where char is signed.
            const QRgb entry = qRgb(quint8(data[54 + 4 * i + 2]), quint8(data[54 + 4 * i + 1]),
                                    quint8(data[54 + 4 * i]));
            // qRgb sets alpha to 255, which the palette constants lack, so it is masked off.
            EXPECT_EQ(entry & RGB_MASK, kWindowsPalette[i]) << "palette entry " << i;
        }
        // Rows are padded to four bytes. At width 36, 144 bits give (144 + 31) / 32 = 5 words or
        // 20 bytes, so the 18 rows of ok.bmp make a file of 118 + 360 = 478 bytes.
        const int rowBytes = ((pc.width * 4 + 31) / 32) * 4;
        EXPECT_EQ(data.size(), 118 + rowBytes * pc.height);

        const QImage image(QString::fromLatin1(pc.path));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(pc.width, pc.height));
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                seen.insert(image.pixel(x, y) & RGB_MASK);
        // Passing a set to contains asks whether all of its members are present, so one foreign
        // colour fails the check.
        EXPECT_TRUE(windows.contains(seen));
        EXPECT_GE(seen.size(), 3) << "a drawing, not a blank";
    }
}

TEST(Pictures, InformationPictureIsExactly21718Bytes)
{
    // 240 pixels at 4 bits take 120 bytes, with no padding needed; 120 * 180 + 118 = 21718.
    EXPECT_EQ(ReadAll(QStringLiteral(":/pictures/info.bmp")).size(), 21718);
}

TEST(Pictures, IconsAre4BitPalettePngsWithATransparentBackground)
{
    const QSet<QRgb> windows = WindowsColours();
    for (const int size : {16, 32, 48, 64, 128}) {
        SCOPED_TRACE(size);
        const QString path = QStringLiteral(":/icons/quendrix-%1.png").arg(size);
        const QByteArray data = ReadAll(path);
        // 33 bytes cover the 8-byte signature and the whole IHDR chunk: 4 of length, 4 of type, 13
        // of data and 4 of checksum.
        ASSERT_GE(data.size(), 33);
        EXPECT_EQ(data.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(data.mid(12, 4), QByteArray("IHDR"));
        // PNG stores its numbers big-endian, unlike the bitmap fields above.
        EXPECT_EQ(qFromBigEndian<quint32>(data.constData() + 16), quint32(size));
        EXPECT_EQ(qFromBigEndian<quint32>(data.constData() + 20), quint32(size));
        EXPECT_EQ(int(data[24]), 4);  // bit depth
        EXPECT_EQ(int(data[25]), 3);  // palette colour

        const QImage image(path);
        ASSERT_EQ(image.size(), QSize(size, size));
        // The bottom-left pixel stands for the background.
        EXPECT_EQ(qAlpha(image.pixel(0, size - 1)), 0);
        int opaque = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb p = image.pixel(x, y);
                // The colour behind a fully transparent pixel is not seen, so it may lie outside
                // the palette. All other pixels must be fully opaque; soft edges are not allowed.
                if (qAlpha(p) == 0)
                    continue;
                EXPECT_EQ(qAlpha(p), 255);
                EXPECT_TRUE(windows.contains(p & RGB_MASK)) << x << "," << y;
                ++opaque;
            }
        // Guards against an icon that is almost empty: at size 16 more than 64 of the 256 pixels
        // must be drawn.
        EXPECT_GT(opaque, size * size / 4);
    }
}

// What the program's glyphs look like after loading: transparent corners,
// a coloured normal look and a disabled look in grey and white only.
TEST(Pictures, ButtonGlyphsHaveAColouredNormalAndAGreyDisabledLook)
{
    const QSet<QRgb> greyLook = {0x808080, 0xFFFFFF};
    for (const char* path : {":/pictures/search.bmp", ":/pictures/save.bmp", ":/pictures/cancel.bmp",
                             ":/pictures/ok.bmp"}) {
        SCOPED_TRACE(path);
        // Called without a part count, LoadGlyph splits these pictures in two: 32x16 gives two
        // looks of 16x16, and 36x18 gives two of 18x18. That is why the width must equal the
        // height below.
        const Glyph glyph = LoadGlyph(QString::fromLatin1(path));
        const QImage normal = glyph.normal.toImage();
        const QImage disabled = glyph.disabled.toImage();
        // Fatal on purpose, since the loop reads both images at the same coordinates.
        ASSERT_EQ(normal.size(), disabled.size());
        EXPECT_EQ(normal.width(), normal.height());
        bool coloured = false;
        int normalOpaque = 0;
        int disabledOpaque = 0;
        for (int y = 0; y < normal.height(); ++y)
            for (int x = 0; x < normal.width(); ++x) {
                const QRgb n = normal.pixel(x, y);
                const QRgb d = disabled.pixel(x, y);
                if (qAlpha(n) != 0) {
                    ++normalOpaque;
                    // A pixel with unequal channels is neither grey, black nor white; one of them
                    // is enough.
                    coloured = coloured || qRed(n) != qGreen(n) || qGreen(n) != qBlue(n);
                }
                if (qAlpha(d) != 0) {
                    ++disabledOpaque;
                    EXPECT_TRUE(greyLook.contains(d & RGB_MASK)) << x << "," << y;
                }
            }
        EXPECT_TRUE(coloured);
        EXPECT_GT(normalOpaque, 30);
        EXPECT_GT(disabledOpaque, 20);
        // At least one pixel must have become transparent.
        EXPECT_LT(normalOpaque, normal.width() * normal.height());
        EXPECT_EQ(qAlpha(normal.pixel(0, normal.height() - 1)), 0);
        EXPECT_EQ(qAlpha(disabled.pixel(0, disabled.height() - 1)), 0);
    }
}

TEST(Pictures, DriveAndFolderPicturesLoadAsOnePartGlyphs)
{
    for (const char* path : {":/pictures/floppy.bmp", ":/pictures/harddisk.bmp", ":/pictures/network.bmp",
                             ":/pictures/cdrom.bmp", ":/pictures/ramdisk.bmp", ":/pictures/folder_open.bmp",
                             ":/pictures/folder_closed.bmp", ":/pictures/folder_current.bmp"}) {
        SCOPED_TRACE(path);
        // With one part there is no second look in the file, so the disabled one is derived from
        // the normal one and has the same size.
        const Glyph glyph = LoadGlyph(QString::fromLatin1(path), 1);
        EXPECT_EQ(glyph.normal.size(), QSize(16, 16));
        EXPECT_EQ(glyph.disabled.size(), QSize(16, 16));
        const QImage normal = glyph.normal.toImage();
        EXPECT_EQ(qAlpha(normal.pixel(0, 15)), 0);
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += qAlpha(normal.pixel(x, y)) != 0;
        // The upper bound is 16 * 16, so a picture whose background stayed opaque fails too.
        EXPECT_GT(opaque, 40);
        EXPECT_LT(opaque, 256);
    }
}

// A picture written to a fixture file, one string per row, one letter per
// pixel.
QString WriteFixture(TempTree& tree, const QString& name, const QStringList& rows,
                     const QHash<QChar, QRgb>& colours)
{
    // The first row sets the width, so the list must not be empty and no row may be longer than
    // the first. The format has no alpha: any transparency seen after loading comes from the
    // loader.
    QImage image(int(rows.first().size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows[y].size(); ++x)
            image.setPixel(x, y, colours.value(rows[y][x]));
    const QString path = tree.path(name);
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
}

// A letter that is not listed here yields 0 from value(), which is drawn as black and not
// reported.
const QHash<QChar, QRgb> kFixtureColours = {
    {QLatin1Char('o'), qRgb(0x80, 0x80, 0x00)},  // the key: bottom-left
    {QLatin1Char('p'), qRgb(0x80, 0x80, 0x01)},  // one step away from the key
    {QLatin1Char('r'), qRgb(0xFF, 0x00, 0x00)},
    {QLatin1Char('k'), qRgb(0x00, 0x00, 0x00)},
    {QLatin1Char('w'), qRgb(0xFF, 0xFF, 0xFF)},
    {QLatin1Char('y'), qRgb(0xFF, 0xFF, 0x00)},
    {QLatin1Char('n'), qRgb(0x00, 0x00, 0x80)},
    {QLatin1Char('l'), qRgb(0x00, 0xFF, 0x00)},  // the darkest colour that is still dark
    {QLatin1Char('a'), qRgb(0x00, 0xFF, 0xFF)},  // the darkest colour that counts as light
};

// Compares a pixmap with the columns of the fixture from firstColumn on. The ASSERT leaves only
// this helper, so the calling test goes on after a size mismatch.
void ExpectPart(const QPixmap& pixmap, const QStringList& rows, int firstColumn, int width)
{
    const QImage image = pixmap.toImage();
    ASSERT_EQ(image.size(), QSize(width, int(rows.size())));
    // The key is fixed to 'o', so a fixture checked here needs an 'o' at its bottom left, the
    // pixel from which the loader takes its key.
    const QRgb key = kFixtureColours.value(QLatin1Char('o'));
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb want = kFixtureColours.value(rows[y][firstColumn + x]);
            const QRgb got = image.pixel(x, y);
            if (want == key) {
                EXPECT_EQ(qAlpha(got), 0) << "column " << firstColumn + x << " row " << y;
            } else {
                EXPECT_EQ(qAlpha(got), 255) << "column " << firstColumn + x << " row " << y;
                // The colour is compared only for opaque pixels; for the key, transparency alone
                // counts.
                EXPECT_EQ(got & RGB_MASK, want & RGB_MASK) << "column " << firstColumn + x << " row " << y;
            }
        }
}

TEST(LoadGlyph, SplitsIntoPartsAndMakesExactlyTheBottomLeftColourTransparent)
{
    TempTree tree;
    // The key colour stands in both parts, and a colour one step from it
    // beside it; the second part's own bottom-left pixel is not the key.
    const QStringList rows = {
        QStringLiteral("rpoknoyp"),
        QStringLiteral("okwrpwko"),
        QStringLiteral("oyprrpkn"),
    };
    const QString path = WriteFixture(tree, QStringLiteral("two.bmp"), rows, kFixtureColours);
    // Eight columns divided by the part count give the width: 8 / 2 = 4, 8 / 4 = 2 and 8 / 3 = 2
    // with two columns left over. Only the first two parts are used. With two parts the second
    // starts at column 4, whose bottom pixel is 'r' and must stay opaque; with part width 2 it is
    // 'p', one step from the key.
    const struct {
        int parts;
        int width;
    } cases[] = {{2, 4}, {4, 2}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parts);
        const Glyph glyph = LoadGlyph(path, c.parts);
        ExpectPart(glyph.normal, rows, 0, c.width);
        ExpectPart(glyph.disabled, rows, c.width, c.width);
    }
}

TEST(LoadGlyph, OnePartGetsAnEmbossedGreyDisabledLook)
{
    TempTree tree;
    const QStringList rows = {
        QStringLiteral("kwoor"),
        QStringLiteral("oyool"),
        QStringLiteral("oonao"),
        QStringLiteral("ooook"),
    };
    const QString path = WriteFixture(tree, QStringLiteral("one.bmp"), rows, kFixtureColours);
    const Glyph glyph = LoadGlyph(path, 1);
    // The normal look is the whole picture with only the key removed; white, yellow and aqua stay
    // visible here.
    ExpectPart(glyph.normal, rows, 0, 5);

    // Dark pixels (black, red, navy, lime) grey, a white copy one down and
    // right unless a grey pixel is there; white, yellow, aqua and the key
    // vanish; copies beyond the edge are dropped.
    const QStringList want = {
        QStringLiteral("g...g"),
        QStringLiteral(".w..g"),
        QStringLiteral("..g.."),
        QStringLiteral("...wg"),
    };
    // The expected grid uses its own letters, not those of the fixture. The black pixel at 0,0
    // turns grey and casts white at 1,1; navy at 2,2 casts white at 3,3. The copies of red and
    // lime in the last column would fall at column 5 and are dropped.
    const QImage disabled = glyph.disabled.toImage();
    ASSERT_EQ(disabled.size(), QSize(5, 4));
    for (int y = 0; y < want.size(); ++y)
        for (int x = 0; x < 5; ++x) {
            const QRgb got = disabled.pixel(x, y);
            const QChar w = want[y][x];
            if (w == QLatin1Char('.')) {
                EXPECT_EQ(qAlpha(got), 0) << x << "," << y;
            } else {
                EXPECT_EQ(qAlpha(got), 255) << x << "," << y;
                EXPECT_EQ(got & RGB_MASK, w == QLatin1Char('g') ? 0x808080u : 0xFFFFFFu) << x << "," << y;
            }
        }
}

TEST(LoadGlyph, RaisesForMissingBrokenOrTooNarrowPictures)
{
    TempTree tree;
    // The data starts with BM like a real bitmap, but what follows is no valid header, so decoding
    // must fail although the file exists.
    tree.file(QStringLiteral("broken.bmp"), QByteArray("BM this is no picture"));
    // Two pixels wide: three parts would each get 2 / 3 = 0 columns, and zero parts would mean a
    // division by zero. Both counts must be refused.
    const QString fixture =
        WriteFixture(tree, QStringLiteral("narrow.bmp"), {QStringLiteral("kw"), QStringLiteral("ok")},
                     kFixtureColours);
    const struct {
        QString path;
        int parts;
        const char* message;
    } cases[] = {
        {QStringLiteral(":/pictures/nothing.bmp"), 2, "Ressource :/pictures/nothing.bmp nicht gefunden"},
        {tree.path(QStringLiteral("broken.bmp")), 2, "ist ungültig"},
        {fixture, 0, "hat keine 0 Teile"},
        {fixture, 3, "hat keine 3 Teile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            LoadGlyph(c.path, c.parts);
            // Reached only if LoadGlyph returned normally. An exception of another type is not
            // caught here, and the test framework reports it as a failure.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // Only a fragment is compared, because the full text may contain the temporary path,
            // which differs from run to run.
            EXPECT_TRUE(e.Message.contains(QString::fromUtf8(c.message))) << e.Message.toStdString();
        }
    }
    // LoadPicture has to raise for the same missing and broken files, not return an empty pixmap.
    EXPECT_THROW(LoadPicture(QStringLiteral(":/pictures/nothing.bmp")), Exception);
    EXPECT_THROW(LoadPicture(tree.path(QStringLiteral("broken.bmp"))), Exception);
}

TEST(LoadPicture, KeepsThePictureAsItIsWithoutTransparency)
{
    const QPixmap picture = LoadPicture(QStringLiteral(":/pictures/info.bmp"));
    EXPECT_EQ(picture.size(), QSize(240, 180));
    const QImage image = picture.toImage();
    // The corner a glyph would lose keeps the colour that Qt reads directly from the file.
    EXPECT_EQ(image.pixel(0, 179), QImage(QStringLiteral(":/pictures/info.bmp")).pixel(0, 179));
    EXPECT_EQ(qAlpha(image.pixel(0, 179)), 255);
    EXPECT_FALSE(picture.hasAlphaChannel());

    // A glyph picture loaded plainly keeps its key colour visible.
    const QImage plain = LoadPicture(QStringLiteral(":/pictures/search.bmp")).toImage();
    // The picture is not split either: both looks stay side by side in the full 32 pixels.
    EXPECT_EQ(plain.size(), QSize(32, 16));
    // This magenta corner is the key that LoadGlyph turns transparent for the same file.
    EXPECT_EQ(plain.pixel(0, 15), qRgb(0xFF, 0x00, 0xFF));
}

TEST(ProgramIcon, OffersEverySizeWithATransparentBackground)
{
    const QIcon icon = ProgramIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : {16, 32, 48, 64, 128}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(sizes.contains(QSize(size, size)));
        // QIcon may return a smaller pixmap than requested when a size is lacking, so the size is
        // asserted before pixels are read at positions derived from it.
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(0, size - 1)), 0);
        // The centre must be drawn, so an entirely transparent image of the right size does not
        // pass.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }
}

}
