// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DosMask.h"

#include "platform/dos/HostName.h"

#include <gtest/gtest.h>

#include <random>

namespace {
struct Case {
    const char* mask;
    const char* name;
    bool match;
};

// Every example of the matching rules, and the corners around them.
const Case Cases[] = {
    // "*" and "*.*" match every name.
    {"*", "name", true},
    {"*", "name.doc", true},
    {"*", ".hidden", true},
    {"*", "a.b.c", true},
    {"*.*", "name", true},
    {"*.*", "name.doc", true},
    {"*.*", ".bashrc", true},
    {"*.*", "trailing.", true},
    // "*.txt": every name ending in ".txt", case ignored.
    {"*.txt", "a.txt", true},
    {"*.txt", "A.TXT", true},
    {"*.txt", ".txt", true},
    {"*.txt", "a.txt.bak", false},
    {"*.txt", "atxt", false},
    {"*.TXT", "notes.Txt", true},
    // "name.*": "name" and "name.doc", not "names".
    {"name.*", "name", true},
    {"name.*", "name.doc", true},
    {"name.*", "NAME.DOC", true},
    {"name.*", "name.tar.gz", true},
    {"name.*", "names", false},
    {"name.*", "nam", false},
    // "*.": names without a dot.
    {"*.", "readme", true},
    {"*.", "read.me", false},
    {"*.", ".profile", false},
    // "??.": names of one or two characters without a dot.
    {"??.", "a", true},
    {"??.", "ab", true},
    {"??.", "abc", false},
    {"??.", "a.b", false},
    // "?.??.": "a", ".a" and "a.b".
    {"?.??.", "a", true},
    {".a", ".a", true},
    {"?.??.", ".a", true},
    {"?.??.", "a.b", true},
    {"?.??.", "a.bc", true},
    {"?.??.", "a.bcd", false},
    {"?.??.", "ab", false},
    {"?.??.", "ab.c", false},
    // "?" is one character, or nothing at a dot or at the end.
    {"???", "ab", true},
    {"???", "abcd", false},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"a?c", "a.c", false},
    {"???.txt", "ab.txt", true},
    {"???.txt", "abcd.txt", false},
    {"?", "\xF0\x9F\x98\x80", true}, // one character, two code units
    // Trailing dots and blanks go; "name." is "name".
    {"name.", "name", true},
    {"name. .", "name", true},
    {"name.", "name.txt", false},
    {"*. ", "a.b", true},
    // Ordinary characters, case ignored also beyond ASCII.
    {"<a>\"b\"", "<A>\"B\"", true},
    {"Größe*", "GRÖSSE", false},
    {"größe*", "GRÖßE.txt", true},
    {"*.doc", "brief.doc", true},
    {"b*f.doc", "brief.doc", true},
    {"b*f.doc", "brie.doc", false},
    {"*a*b*", "xxaxxbxx", true},
    {"*a*b*", "xxbxxaxx", false},
    {"*.t?t", "a.txt", true},
    {"*.t?t", "a.tt", false},
    {"*.t?", "a.t", true},
    {"a*.", "abc", true},
    {"a*.", "abc.d", false},
    {"a*.", "a.b.c", false},
};
}

TEST(DosMask, MatchesAsTheLongNameRulesSay)
{
    for (const Case& c : Cases) {
        const DosMask mask(QString::fromUtf8(c.mask));
        EXPECT_EQ(mask.matches(QString::fromUtf8(c.name)), c.match) << c.mask << " on " << c.name;
    }
}

TEST(DosMask, KnowsItsWildcardsAndTheEmptyMask)
{
    EXPECT_TRUE(DosMask::hasWildcards(QStringLiteral("*.txt")));
    EXPECT_TRUE(DosMask::hasWildcards(QStringLiteral("a?")));
    EXPECT_FALSE(DosMask::hasWildcards(QStringLiteral("file.txt")));
    EXPECT_FALSE(DosMask::hasWildcards(QStringLiteral("<>\"")));
    EXPECT_TRUE(DosMask(QStringLiteral("*")).matchesEverything());
    EXPECT_TRUE(DosMask(QStringLiteral("*.*")).matchesEverything());
    EXPECT_FALSE(DosMask(QStringLiteral("*.")).matchesEverything());
    // Nothing left after the trailing dots: no name matches.
    for (const char* empty : {"", ".", "..", " . "}) {
        const DosMask mask(QString::fromLatin1(empty));
        EXPECT_FALSE(mask.matches(QStringLiteral("a"))) << empty;
        EXPECT_FALSE(mask.matches(QStringLiteral("."))) << empty;
    }
}

TEST(DosMask, LongRunsOfStarsStayFast)
{
    // A backtracking matcher takes exponential time here; the set of mask
    // positions does not.
    const DosMask mask(QStringLiteral("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_FALSE(mask.matches(QString(200, u'a')));
    EXPECT_TRUE(mask.matches(QString(200, u'a') + QStringLiteral("b")));
}

TEST(DosMask, TheByteShortcutAgreesWithTheText)
{
    // Host names with characters that fold to ASCII ("ſ" to "s", the Kelvin
    // sign to "k"), escaped bytes and plain ASCII, against the forms that
    // take the shortcut.
    const QByteArray pieces[] = {"a", "B", "s", "S", "k", ".", "x", "\xC5\xBF", "\xE2\x84\xAA", "\xFF", "\\",
                                 ":", "\xC3\xA9", "txt", "TXT"};
    const char* masks[] = {"*.txt", "*s", "*bas", "*k", "ab*", "s*", "S.K", "bask", "*.*", "*", "a", "*é", "é*"};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> count(1, 6);
    for (const char* m : masks) {
        const DosMask mask(QString::fromUtf8(m));
        for (int round = 0; round < 3000; ++round) {
            QByteArray name;
            for (int i = count(random); i > 0; --i)
                name += pieces[pick(random)];
            const int quick = mask.quickMatch(name.constData(), name.size());
            if (quick >= 0) {
                ASSERT_EQ(quick == 1, mask.matches(DosNameOf(name))) << m << " on " << name.toHex().constData();
            }
        }
    }
    // The shortcut does decide the plain cases.
    EXPECT_EQ(DosMask(QStringLiteral("*.txt")).quickMatch("Notes.TXT", 9), 1);
    EXPECT_EQ(DosMask(QStringLiteral("*.txt")).quickMatch("Notes.doc", 9), 0);
    EXPECT_EQ(DosMask(QStringLiteral("*.*")).quickMatch("x", 1), 1);
}
