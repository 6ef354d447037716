#include "platform/dos/DosMask.h"

#include <gtest/gtest.h>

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
    EXPECT_TRUE(DosMask(QStringLiteral("*.txt")).hasWildcards());
    EXPECT_TRUE(DosMask(QStringLiteral("a?")).hasWildcards());
    EXPECT_FALSE(DosMask(QStringLiteral("file.txt")).hasWildcards());
    EXPECT_FALSE(DosMask(QStringLiteral("<>\"")).hasWildcards());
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
