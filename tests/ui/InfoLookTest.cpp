// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/info/Info.h"

#include "platform/vcl/Glyph.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSet>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Checks the look of the info dialog by rendering it into an image and reading single pixels, and
// checks the button's layout and its handling of Enter. SetUp creates the forms and takes one
// picture of the whole dialog; At() translates a control's own coordinates into that picture,
// while tests that need a control alone grab it separately. Expected colours come from the
// dialog's palette, and positions assume one image pixel per logical pixel. Captions are found by
// scanning for dark columns, so the tests do not depend on one particular font.
class InfoLook : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->CreateForm(mainForm);
        Application->CreateForm(InfoForm);
        image = InfoForm->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Set QX_INFO_PNG to a file name to look at the dialog.
        const QString png = qEnvironmentVariable("QX_INFO_PNG");
        if (!png.isEmpty())
            image.save(png);
    }
    void TearDown() override
    {
        Application->DestroyForms();
        // The global pointer would otherwise still refer to the form just destroyed.
        InfoForm = nullptr;
    }
    QColor At(QWidget* control, int x, int y) const
    {
        return image.pixelColor(control->mapTo(InfoForm, QPoint(x, y)));
    }
    QColor Face() const { return InfoForm->palette().color(QPalette::Button); }
    QColor Light() const { return InfoForm->palette().color(QPalette::Light); }
    QColor Shadow() const { return InfoForm->palette().color(QPalette::Dark); }

    TForm* mainForm = nullptr;
    QImage image;
};

// Black text on the light face, smoothed or not.
bool Ink(QRgb pixel) { return qGray(pixel) < 100; }

// The left-most and right-most columns with ink within the area given.
int FirstInkColumn(const QImage& image, QRect within)
{
    // The outer loop runs over columns, so the first hit is the left-most one whatever its row.
    // QRect's right() and bottom() still belong to the area, hence <=. An area without ink gives
    // -1, which the callers check for before they compare positions.
    for (int x = within.left(); x <= within.right(); ++x)
        for (int y = within.top(); y <= within.bottom(); ++y)
            if (Ink(image.pixel(x, y)))
                return x;
    return -1;
}

int LastInkColumn(const QImage& image, QRect within)
{
    // The same search from the right edge inwards, so the first hit is the last column with ink.
    for (int x = within.right(); x >= within.left(); --x)
        for (int y = within.top(); y <= within.bottom(); ++y)
            if (Ink(image.pixel(x, y)))
                return x;
    return -1;
}

TEST_F(InfoLook, PanelsHaveTheirBevelsAndTheButtonFace)
{
    // If the two colours were the same, the checks below could not tell a raised edge from a
    // lowered one.
    ASSERT_NE(Light(), Shadow());
    // The framed panel: lowered outside, raised inside.
    TPanel* framed = InfoForm->Panel1;
    // The last column and row. The outer bevel lies on 0 and on r and b, the inner one on 1 and on
    // r - 1 and b - 1, and the point (4, 4) is past both.
    const int r = framed->width() - 1, b = framed->height() - 1;
    EXPECT_EQ(At(framed, 0, 0), Shadow());
    EXPECT_EQ(At(framed, 0, b - 1), Shadow());
    EXPECT_EQ(At(framed, r, 0), Light());
    EXPECT_EQ(At(framed, r, b), Light());
    EXPECT_EQ(At(framed, 1, 1), Light());
    EXPECT_EQ(At(framed, r - 1, b - 1), Shadow());
    EXPECT_EQ(At(framed, 4, 4), Face());
    // A value panel: one raised line, then the face.
    TPanel* size = InfoForm->SizePanel;
    EXPECT_EQ(At(size, 0, 0), Light());
    EXPECT_EQ(At(size, size->width() - 2, 0), Light());
    // The corner at the top right belongs to the dark side: the light line at the top ends one
    // pixel before it.
    EXPECT_EQ(At(size, size->width() - 1, 0), Shadow());
    EXPECT_EQ(At(size, 0, size->height() - 1), Shadow());
    EXPECT_EQ(At(size, size->width() - 1, size->height() - 1), Shadow());
    EXPECT_EQ(At(size, size->width() - 3, 2), Face());
    // The dialog itself is the button face too.
    EXPECT_EQ(image.pixelColor(2, 2), Face());
    EXPECT_EQ(image.pixelColor(380, 268), Face());
}

// " Programmverzeichnis : " ends in a blank: drawn whole, its ink stops
// short of the panel's edge, in whatever face Arial resolves to.
TEST_F(InfoLook, PanelCaptionEndsInsideItsPanel)
{
    TPanel* label = InfoForm->Panel3;
    // Leaves out one pixel on every side, so that the dark line of the bevel is not taken for ink
    // of the caption.
    const QRect inside(label->mapTo(InfoForm, QPoint(1, 1)), label->size() - QSize(2, 2));
    const int last = LastInkColumn(image, inside);
    ASSERT_GE(last, 0) << "no caption drawn";
    // The ink must leave at least the last two columns of the area empty; a caption cut off at the
    // edge would reach into them.
    EXPECT_LT(last, inside.right() - 1);
}

TEST_F(InfoLook, PanelCaptionsStartAfterTheirLeadingBlank)
{
    TPanel* label = InfoForm->Panel3;
    const QRect inside(label->mapTo(InfoForm, QPoint(1, 1)), label->size() - QSize(2, 2));
    const int first = FirstInkColumn(image, inside);
    ASSERT_GE(first, 0) << "no caption drawn";
    // Measured in the panel's own font, because the width of a blank depends on the font that is
    // really used.
    const int blank = QFontMetrics(label->font()).horizontalAdvance(QLatin1Char(' '));
    EXPECT_GE(first - inside.left(), blank);
    // Left-aligned: the caption starts near the left edge, not centred.
    EXPECT_LT(first - inside.left(), blank + 4);
}

TEST_F(InfoLook, PictureIsStretchedToItsBoxWithoutBlending)
{
    const QImage source = QImage(QStringLiteral(":/pictures/info.bmp")).convertToFormat(QImage::Format_RGB32);
    // The width and the height shrink by different factors, from 240 to 153 and from 180 to 154,
    // so the picture is expected to fill its box without keeping its proportions.
    ASSERT_EQ(source.size(), QSize(240, 180));
    TImage* picture = InfoForm->ProgramIcon;
    const QImage shown = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(153, 154));
    // Every pixel comes from the source pixel it stands for (or a neighbour).
    int mismatches = 0;
    for (int y = 0; y < 154; ++y)
        for (int x = 0; x < 153; ++x) {
            // Scales back to the source: the point (100, 77) comes from column 24000 / 153 = 156
            // and row 13860 / 154 = 90.
            const int sx = x * 240 / 153, sy = y * 180 / 154;
            bool found = false;
            // One pixel of tolerance each way allows for different rounding in the scaling. The
            // colour itself must match exactly, so a blended one that occurs in none of the nine
            // neighbours counts as a mismatch.
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const QPoint s(qBound(0, sx + dx, 239), qBound(0, sy + dy, 179));
                    found = source.pixel(s) == shown.pixel(x, y);
                }
            mismatches += found ? 0 : 1;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(shown.pixel(0, 0), source.pixel(0, 0));
    // Stricter than the loop: the formula gives column 238 and row 178 for this corner, but the
    // last source pixel itself is required, so the picture must reach its full extent.
    EXPECT_EQ(shown.pixel(152, 153), source.pixel(239, 179));

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(picture);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Graphic);
    EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
}

TEST_F(InfoLook, OkGlyphTwoPixelsFromTheLeftAndCaptionCentredInTheRoomBeside)
{
    TBitBtn* ok = InfoForm->OKButton;
    const Glyph glyph = LoadGlyph(QStringLiteral(":/pictures/ok.bmp"));
    const QImage g = glyph.normal.toImage().convertToFormat(QImage::Format_ARGB32);
    const BitBtnLayout layout = ok->CurrentLayout();
    // Centred in the button's height of 27 with halves rounded up: a glyph 18 high starts at (27 -
    // 18 + 1) / 2 = 5.
    EXPECT_EQ(layout.glyph, QPoint(2, (27 - g.height() + 1) / 2));

    const QImage button = ok->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int opaque = 0, matching = 0;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) {
            // Pixels that are not fully opaque let the button show through, so their final colour
            // is not the glyph's own.
            if (qAlpha(g.pixel(x, y)) != 255)
                continue;
            ++opaque;
            // The mask drops the alpha byte, which may differ between the two image formats.
            matching += (button.pixel(layout.glyph + QPoint(x, y)) & 0xFFFFFF) == (g.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
        }
    // Makes sure that there were enough pixels to compare; with none, the equality below would
    // hold without proving anything.
    ASSERT_GT(opaque, 20);
    EXPECT_EQ(matching, opaque);

    // The caption's ink, right of the glyph and inside the button's frame.
    const int room = 2 + g.width();
    // Starts just right of the glyph and ends at column 62 of the 67, which keeps the button's
    // frame out of the search for ink.
    const QRect inside(room + 1, 4, 67 - room - 5, 27 - 8);
    const int left = FirstInkColumn(button, inside), right = LastInkColumn(button, inside);
    ASSERT_GE(left, 0) << "no caption drawn";
    // The middle of the columns from left to right, both included. With a glyph 18 wide the room
    // runs from 20 to 67, so the middle has to lie within 2 pixels of 43.5.
    const double centre = (left + right + 1) / 2.0;
    EXPECT_NEAR(centre, (room + 67) / 2.0, 2.0);
}

TEST_F(InfoLook, TitleIsDrawnWithItsGrayShadow)
{
    TDSLabel* title = InfoForm->DSLabel1;
    const QImage drawn = title->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int white = 0, gray = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // Only exact colours count, so smoothed edge pixels are left out of both sums.
            white += c == QColor(Qt::white) ? 1 : 0;
            gray += c == QColor(128, 128, 128) ? 1 : 0;
        }
    EXPECT_GT(white, 100);
    EXPECT_GT(gray, 100);
    // A corner the text does not reach must show the dialog's face: the label paints no background
    // of its own colour.
    EXPECT_EQ(drawn.pixelColor(0, drawn.height() - 1), Face());
}

// Checks the layout as plain arithmetic, without a button on screen. In the second case 100 - 16 -
// 40 leaves 44 pixels, a third of which is 14: the glyph starts at 14 and the caption at 14 + 16 +
// 14 = 44. Vertically, halves round up: a caption 14 high in 30 starts at 17 / 2 = 8.
TEST(BitBtnLayout, GlyphAndCaptionPlacedByMarginAndSpacing)
{
    const struct {
        QSize client, glyph, text;
        // A value of -1 leaves the distance to the layout; other values are fixed distances in
        // pixels.
        int margin, spacing;
        QPoint glyphAt, textAt;
    } cases[] = {
        // Margin 2, caption centred in the room right of the glyph.
        {{67, 27}, {18, 18}, {20, 14}, 2, -1, {2, 5}, {2 + 18 + (67 - 20 - 20) / 2, 7}},
        // Both free: the same room left, between and right.
        {{100, 30}, {16, 16}, {40, 14}, -1, -1, {14, 7}, {44, 8}},
        // Fixed spacing, the pair centred.
        {{100, 30}, {16, 16}, {40, 14}, -1, 4, {20, 7}, {40, 8}},
        // No caption: spacing does not count.
        {{67, 27}, {18, 18}, {0, 0}, -1, 4, {25, 5}, {43, 14}},
        // Fixed margin and spacing.
        {{80, 20}, {10, 10}, {30, 12}, 3, 5, {3, 5}, {18, 4}},
    };
    for (const auto& c : cases) {
        const BitBtnLayout l = TBitBtn::Layout(c.client, c.glyph, c.text, c.margin, c.spacing);
        // The margin and spacing are printed with a failure to tell which case it was.
        EXPECT_EQ(l.glyph, c.glyphAt) << c.margin << " " << c.spacing;
        EXPECT_EQ(l.text, c.textAt) << c.margin << " " << c.spacing;
    }
}

// A window with an edit field and a default button of kind OK.
class DefaultButtonForm : public TForm {
public:
    DefaultButtonForm()
    {
        edit = new QLineEdit(Client());
        edit->setGeometry(5, 5, 100, 20);
        button = new TBitBtn(Client());
        button->setGeometry(5, 40, 67, 27);
        // Nothing in this class makes the button the default or gives it a modal result; the test
        // below relies on the kind for both.
        button->SetKind(TBitBtnKind::OK);
        button->SetCaption(QStringLiteral("OK"));
        button->OnClick = [this](QObject*) {
            ++clicks;
            // Keeps the value as it was during the click, so that the test can tell whether it was
            // set before the handler or only after it.
            resultAtClick = ModalResult;
        };
        SetClientSize(200, 100);
    }
    QLineEdit* edit;
    TBitBtn* button;
    int clicks = 0;
    int resultAtClick = -1;
};

TEST(BitBtnDefault, EnterLeftAloneByTheFocusedControlPressesTheDefaultButtonOnce)
{
    DefaultButtonForm form;
    form.show();
    form.edit->setFocus();
    // QLineEdit does not use up the Return key, so the event travels on to the window, which
    // presses the default button.
    QTest::keyClick(form.edit, Qt::Key_Return);
    EXPECT_EQ(form.clicks, 1);
    // The modal result reaches the window before the click handler runs.
    EXPECT_EQ(form.resultAtClick, mrOk);

    // Clears the result of the first press, so that the second starts from the same state.
    form.ModalResult = mrNone;
    form.button->setFocus();
    // With the button itself focused, both it and the window could react to the key; the count may
    // still go up by one only.
    QTest::keyClick(form.button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(form.clicks, 2);

    form.button->setEnabled(false);
    QTest::keyClick(form.edit, Qt::Key_Return);
    EXPECT_EQ(form.clicks, 2);
    // Made non-default before it is enabled again, so the last key press tests the missing default
    // alone, as the one before tested the disabled state alone.
    form.button->SetDefault(false);
    form.button->setEnabled(true);
    QTest::keyClick(form.edit, Qt::Key_Return);
    EXPECT_EQ(form.clicks, 2);
}

} // namespace
