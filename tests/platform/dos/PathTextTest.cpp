// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/PathText.h"

#include <gtest/gtest.h>

namespace {
const QString Emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two code units

// Builds the text by appending whole copies, so a surrogate pair in it is never split; an n of
// zero or less gives an empty string.
QString Repeat(const QString& s, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}
}

TEST(PathText, ConstructionKeepsTheFirst255Characters)
{
    // expectedLength counts characters, not UTF-16 code units: 254 letters and a pair make 255,
    // though they take 256 units.
    struct Case {
        QString input;
        int expectedLength;
        QString expectedEnd;
    } cases[] = {
        {QString(), 0, QString()},
        {QStringLiteral("c:\\"), 3, QStringLiteral("c:\\")},
        {QString(255, u'a'), 255, QStringLiteral("a")},
        {QString(254, u'a') + QStringLiteral("bc"), 255, QStringLiteral("ab")},
        {QString(300, u'x'), 255, QStringLiteral("x")},
        // A pair at the cut stays whole or goes whole.
        {QString(254, u'a') + Emoji + QStringLiteral("z"), 255, QStringLiteral("a") + Emoji},
        {QString(255, u'a') + Emoji, 255, QStringLiteral("a")},
        {Repeat(Emoji, 300), 255, Emoji},
    };
    for (const Case& c : cases) {
        const PathText p(c.input);
        // The size streamed on failure is the input's code units, which tells the cases apart; for
        // the 300 pairs it reads 600.
        EXPECT_EQ(p.length(), c.expectedLength) << c.input.size();
        EXPECT_TRUE(p.str().endsWith(c.expectedEnd)) << c.input.size();
        // Length and ending alone would let a changed middle through; being a prefix of the input
        // as well pins the whole result.
        EXPECT_TRUE(c.input.startsWith(p.str()));
    }
    // 255 characters of two code units each: a limit on units would have stopped at 255 here.
    EXPECT_EQ(PathText(Repeat(Emoji, 300)).str().size(), 510);
}

TEST(PathText, CompositionKeepsTheFirst255Characters)
{
    // 251 characters with the backslash, which leaves room for four: of "*.txt" the last t is
    // dropped.
    const PathText dir(QString(250, u'd') + QStringLiteral("\\"));
    const PathText spec = dir + QStringLiteral("*.txt");
    EXPECT_EQ(spec.length(), 255);
    EXPECT_EQ(spec.str(), QString(250, u'd') + QStringLiteral("\\*.tx"));

    // Every row joins to 259 characters, whichever operand type stands on the left, and so must
    // lose the same last four.
    struct Case {
        const char* what;
        PathText result;
    } cases[] = {
        {"PathText + PathText", dir + PathText(QStringLiteral("abcdefgh"))},
        {"PathText + QString", dir + QStringLiteral("abcdefgh")},
        {"PathText + const char*", dir + "abcdefgh"},
        {"QString + PathText", QString(250, u'd') + PathText(QStringLiteral("\\abcdefgh"))},
        {"const char* + PathText", "" + dir + "abcdefgh"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result.str(), QString(250, u'd') + QStringLiteral("\\abcd")) << c.what;

    // 253 and the two appended below fill the text exactly; the three appends after that, one for
    // each operand type, must leave it unchanged.
    PathText grow(QString(253, u'g'));
    grow += QLatin1Char('\\');
    grow += QStringLiteral("x");
    EXPECT_EQ(grow.length(), 255);
    grow += "more";
    grow += QChar(u'y');
    grow += PathText(QStringLiteral("z"));
    EXPECT_EQ(grow.str(), QString(253, u'g') + QStringLiteral("\\x"));

    // One character of room is enough for a pair, although the text then holds 256 code units.
    PathText pair(QString(254, u'p'));
    pair += Emoji;
    EXPECT_EQ(pair.length(), 255);
    EXPECT_EQ(pair.str().size(), 256);
    pair += QChar(u'q');
    EXPECT_EQ(pair.length(), 255);
    // With no room left the pair is dropped whole, so no lone surrogate ends the text.
    PathText tooMuch(QString(255, u'p'));
    tooMuch += Emoji;
    EXPECT_EQ(tooMuch.str(), QString(255, u'p'));
    EXPECT_EQ(QChar(u'c') + PathText(QStringLiteral(":\\")), PathText("c:\\"));
}

TEST(PathText, LastAndEmptiness)
{
    EXPECT_TRUE(PathText().isEmpty());
    EXPECT_TRUE(PathText().last().isNull());
    EXPECT_EQ(PathText(QStringLiteral("c:\\")).last(), QLatin1Char('\\'));
    EXPECT_EQ(PathText("c:\\dir").last(), QLatin1Char('r'));
    EXPECT_FALSE(PathText("x").isEmpty());
}

TEST(PathText, ComparesAndConvertsLikeText)
{
    const PathText a("c:\\a");
    const QString qa = QStringLiteral("c:\\a");
    EXPECT_TRUE(a == qa);
    EXPECT_TRUE(qa == a);
    EXPECT_TRUE(a == "c:\\a");
    EXPECT_FALSE(a == PathText("C:\\A")); // exact, as text compares
    EXPECT_TRUE(a != PathText("c:\\b"));
    EXPECT_TRUE(a < PathText("c:\\b"));
    EXPECT_TRUE(PathText("c:\\b") > qa);
    // Binding to a const QString& checks that a PathText can be passed where a function takes one.
    const QString& back = a;
    EXPECT_EQ(back, qa);
    EXPECT_EQ(a.str(), qa);
    // Non-ASCII literals are UTF-8.
    EXPECT_EQ(PathText("c:\\größe").str(), QString::fromUtf8("c:\\größe"));
}

TEST(PathText, FitsCountsCharactersNotCodeUnits)
{
    // Makes characters and code units differ: 255 of these are 510 units and fit, while 256 do
    // not.
    const QString clef = QString::fromUcs4(U"\U0001D11E");  // two UTF-16 code units
    const struct {
        QString text;
        bool fits;
    } cases[] = {
        {QString(), true},
        {QString(255, QLatin1Char('a')), true},
        {QString(256, QLatin1Char('a')), false},
        {clef.repeated(255), true},
        {clef.repeated(256), false},
        {QString(254, QLatin1Char('a')) + clef, true},
        {QString(255, QLatin1Char('a')) + clef, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathText::fits(c.text), c.fits) << c.text.size();
}
