// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Controls.h"
#include "platform/vcl/FontFit.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

const QString Text = QStringLiteral("Unterverzeichnisse durchsuchen");

int WidthOf(const QFont& font) { return QFontMetrics(font).horizontalAdvance(Text); }

struct Room {
    const char* name;
    int percent;  // of the text's natural width
};

class FittedFontTest : public ::testing::TestWithParam<Room> {};

TEST_P(FittedFontTest, NarrowsOnlyWhatDoesNotFitAndKeepsTheHeight)
{
    const QFont font = MakeFont(QStringLiteral("Arial"), 11, true);
    const int natural = WidthOf(font);
    const int width = natural * GetParam().percent / 100;
    const QFont fitted = FittedFont(font, Text, width);
    // Fitting again starts from the face's own width, not the last fit's.
    EXPECT_EQ(WidthOf(FittedFont(fitted, Text, natural)), natural);

    EXPECT_EQ(QFontInfo(fitted).pixelSize(), QFontInfo(font).pixelSize());
    EXPECT_EQ(fitted.bold(), font.bold());
    if (GetParam().percent >= 100) {
        EXPECT_EQ(fitted.stretch(), QFont::AnyStretch);
        EXPECT_EQ(WidthOf(fitted), natural);
    } else if (GetParam().percent >= MinimumStretch + 5) {
        EXPECT_LE(WidthOf(fitted), width);
        // Just enough: no narrower than the room needs, a pixel or two of
        // rounding aside.
        EXPECT_GE(WidthOf(fitted), width - 3);
    } else {
        // No further than the least stretch, however short the room.
        EXPECT_EQ(fitted.stretch(), MinimumStretch);
        EXPECT_LT(WidthOf(fitted), natural);
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, FittedFontTest,
                         ::testing::Values(Room{"Wider", 120}, Room{"Exact", 100}, Room{"ATenthShort", 90},
                                           Room{"AFifthShort", 80}, Room{"HalfTheText", 50}),
                         [](const ::testing::TestParamInfo<Room>& info) { return std::string(info.param.name); });

}
