// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/components/DSLabel.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Face becomes the palette's button colour and Gray the shadow colour; they differ from each other
// and from white, so a pixel's colour tells which part it belongs to.
const QColor Face(192, 192, 192);
const QColor Gray(128, 128, 128);

// Pixel sets are compared as "x,y" keys.
using Pixels = QSet<quint64>;
// x fills the upper 32 bits and y the lower: (2, 5) becomes 0x0000000200000005. The cast to
// quint32 keeps a negative y from spilling into x.
quint64 Key(int x, int y) { return (quint64(quint32(x)) << 32) | quint32(y); }

// Only exact matches count, so a blended edge pixel would belong to no set.
Pixels PixelsOf(const QImage& image, const QColor& color)
{
    Pixels found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color)
                found.insert(Key(x, y));
    return found;
}

// Predicts where a copy of the caption lands. Pixels pushed out of the image are dropped, as the
// label's edge clips them: in a width of 159, x = 158 moved by 3 is gone.
Pixels Shifted(const Pixels& pixels, QPoint by, QSize within)
{
    Pixels moved;
    for (quint64 k : pixels) {
        const int x = int(k >> 32) + by.x(), y = int(quint32(k)) + by.y();
        if (x >= 0 && y >= 0 && x < within.width() && y < within.height())
            moved.insert(Key(x, y));
    }
    return moved;
}

// Uniting with a null rectangle gives the other one, so the box grows from the first pixel on; an
// empty set leaves it null, and isEmpty() reports that.
QRect Bounds(const Pixels& pixels)
{
    QRect box;
    for (quint64 k : pixels)
        box |= QRect(int(k >> 32), int(quint32(k)), 1, 1);
    return box;
}

// A title label as the information dialog has it, drawn without smoothing
// so that every pixel is exactly one of the colours.
struct Title {
    QWidget parent;
    // Owned by parent through the Qt parent link, so it is not deleted here.
    TDSLabel* label;
    Title()
    {
        QPalette p = parent.palette();
        p.setColor(QPalette::Window, QColor(0, 128, 0));
        p.setColor(QPalette::Button, Face);
        // Set without a colour group, so the disabled state has it too; the odd value cannot be
        // mistaken for Gray or Face.
        p.setColor(QPalette::Dark, QColor(64, 0, 64));
        parent.setPalette(p);
        parent.setAutoFillBackground(true);
        parent.resize(200, 60);
        label = new TDSLabel(&parent);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(19);
        font.setBold(true);
        font.setStyleStrategy(QFont::NoAntialias);
        label->setFont(font);
        label->SetFontColor(Qt::white);
        label->SetShadowColor(Gray);
        label->SetShadowDirection(TShadowDirection::BottomRight);
        label->SetShadowOffset(3);
        label->setGeometry(10, 10, 159, 24);
        label->SetCaption(QStringLiteral("QUENDRIX 11/96"));
    }
    // Format_RGB32 has no alpha, so pixels compare equal to the opaque colours above.
    QImage image() { return label->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// A face wider than the designed one: the caption is narrowed into the
// label's fixed size rather than cut at both ends.
TEST(DSLabel, CaptionWiderThanTheLabelIsDrawnWhole)
{
    Title t;
    const int natural = QFontMetrics(t.label->font()).horizontalAdvance(t.label->Caption());
    // The shadow takes 3 pixels, which leaves nine tenths of the natural width to the caption: for
    // 150 that is a label of 138 and a caption area of 135.
    t.label->resize(natural * 9 / 10 + 3, 24);
    const QRect white = Bounds(PixelsOf(t.image(), Qt::white));
    ASSERT_FALSE(white.isEmpty());
    // A caption cut at the sides would have white pixels in the outermost columns; free columns on
    // both sides show that it was narrowed instead.
    EXPECT_GT(white.left(), 0);
    EXPECT_LT(white.right(), t.label->CaptionRect().right());
    // Keeps the narrowing within reason: for a natural width of 150 the white must span more than
    // 105 pixels.
    EXPECT_GT(white.width(), natural * 7 / 10);
}

TEST(DSLabel, ShadowCopiesFollowStyleDirectionAndOffset)
{
    struct Case {
        TShadowStyle style;
        TShadowDirection direction;
        int offset;
        QList<QPoint> expected;
    };
    // The lists are compared in order, farthest copy first. Solid gives one copy for each step
    // down to 1, Plain only the farthest, and an offset of 0 none at all.
    const Case cases[] = {
        {TShadowStyle::Solid, TShadowDirection::BottomRight, 3, {{3, 3}, {2, 2}, {1, 1}}},
        {TShadowStyle::Plain, TShadowDirection::BottomRight, 3, {{3, 3}}},
        {TShadowStyle::Solid, TShadowDirection::TopLeft, 2, {{-2, -2}, {-1, -1}}},
        {TShadowStyle::Plain, TShadowDirection::Left, 4, {{-4, 0}}},
        {TShadowStyle::Solid, TShadowDirection::Bottom, 1, {{0, 1}}},
        {TShadowStyle::Solid, TShadowDirection::BottomRight, 0, {}},
    };
    QWidget parent;
    TDSLabel label(&parent);
    // One label serves all the cases, so each sets all three properties and inherits nothing from
    // the case before.
    for (const Case& c : cases) {
        label.SetShadowStyle(c.style);
        label.SetShadowDirection(c.direction);
        label.SetShadowOffset(c.offset);
        EXPECT_EQ(label.ShadowOffsets(), c.expected) << int(c.style) << " " << int(c.direction) << " " << c.offset;
    }
}

TEST(DSLabel, CaptionRectLeavesRoomOnTheShadowSide)
{
    QWidget parent;
    TDSLabel label(&parent);
    label.setGeometry(0, 0, 159, 24);
    label.SetShadowOffset(3);
    label.SetShadowDirection(TShadowDirection::BottomRight);
    // 159 - 3 = 156 and 24 - 3 = 21. A shadow to the top left keeps that size but moves the origin
    // to (3, 3); one to the right costs width only.
    EXPECT_EQ(label.CaptionRect(), QRect(0, 0, 156, 21));
    label.SetShadowDirection(TShadowDirection::TopLeft);
    EXPECT_EQ(label.CaptionRect(), QRect(3, 3, 156, 21));
    label.SetShadowDirection(TShadowDirection::Right);
    EXPECT_EQ(label.CaptionRect(), QRect(0, 0, 156, 24));
}

TEST(DSLabel, SolidShadowFillsEveryStepBehindTheWhiteCaption)
{
    Title title;
    const QImage image = title.image();
    const Pixels white = PixelsOf(image, Qt::white);
    const Pixels gray = PixelsOf(image, Gray);
    // Without this check a label that drew no caption and no shadow would pass, as empty sets are
    // equal.
    ASSERT_GT(white.size(), 100);

    Pixels expected;
    for (int k = 1; k <= 3; ++k)
        expected |= Shifted(white, {k, k}, image.size());
    // The caption is painted over its shadow, so shadow pixels below it are not visible as gray.
    expected -= white;
    EXPECT_EQ(gray, expected);
    // Everything else is the opaque button face.
    EXPECT_EQ(PixelsOf(image, Face).size() + white.size() + gray.size(), qsizetype(image.width()) * image.height());

    // The caption and its shadow together are centred.
    const QRect block = Bounds(white | gray);
    // Compares the free columns on both sides: with a width of 159, left 10 and right 147 leave 10
    // and 11. One pixel of difference is allowed, since an odd remainder cannot be halved.
    EXPECT_LE(std::abs(block.left() - (image.width() - 1 - block.right())), 1) << block.left() << " " << block.right();
    // The last shadow step must show in full, so this also fails if the label's edge cuts it off.
    EXPECT_EQ(Bounds(gray).bottomRight(), Bounds(white).bottomRight() + QPoint(3, 3));
}

TEST(DSLabel, PlainShadowIsOneCopyAtTheFullOffset)
{
    Title title;
    title.label->SetShadowStyle(TShadowStyle::Plain);
    const QImage image = title.image();
    const Pixels white = PixelsOf(image, Qt::white);
    ASSERT_GT(white.size(), 100);
    // The steps at 1 and 2 pixels must be absent: gray there that the full offset does not explain
    // breaks the equality.
    EXPECT_EQ(PixelsOf(image, Gray), Shifted(white, {3, 3}, image.size()) - white);
}

TEST(DSLabel, DisabledShadowTakesTheButtonShadowColour)
{
    Title title;
    title.label->setEnabled(false);
    // The colour comes from the palette's Dark role set in Title, not from SetShadowColor.
    EXPECT_EQ(title.label->DisabledShadowColor(), QColor(64, 0, 64));
    const QImage image = title.image();
    EXPECT_TRUE(PixelsOf(image, Gray).isEmpty());
    const Pixels white = PixelsOf(image, Qt::white);
    ASSERT_GT(white.size(), 100);
    Pixels expected;
    for (int k = 1; k <= 3; ++k)
        expected |= Shifted(white, {k, k}, image.size());
    EXPECT_EQ(PixelsOf(image, QColor(64, 0, 64)), expected - white);

    // Enabled again, the shadow is gray again.
    title.label->setEnabled(true);
    // SetShadowColor is not called again, so the label must have kept its own colour while
    // disabled.
    EXPECT_FALSE(PixelsOf(title.image(), Gray).isEmpty());
}

TEST(DSLabel, TransparentLabelLetsTheParentShowThrough)
{
    Title title;
    const QColor green(0, 128, 0);
    // Grabs the parent, because what lies behind the label shows only there. The point is the
    // label's last pixel, (168, 33) in the parent, where the background is expected rather than
    // caption or shadow.
    const auto corner = [&] {
        const QImage whole = title.parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return whole.pixelColor(title.label->geometry().bottomRight());
    };
    EXPECT_EQ(corner(), Face);
    title.label->SetTransparent(true);
    EXPECT_EQ(corner(), green);
    title.label->SetTransparent(false);
    // The label is made opaque again first, since only then does its own colour fill the corner.
    title.label->SetColor(Qt::yellow);
    EXPECT_EQ(corner(), QColor(Qt::yellow));
}

TEST(DSLabel, ReadsAsALabelNamedByItsCaption)
{
    Title title;
    title.parent.show();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(title.label);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::StaticText);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("QUENDRIX 11/96"));
    title.label->SetCaption(QStringLiteral("Anders"));
    // The interface obtained before the change is asked again, so the name must follow the caption
    // and not be a copy from the first query.
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Anders"));
}

} // namespace
