// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/IniFile.h"
#include "platform/win/Regional.h"
#include "platform/dos/Drives.h"
#include "ScopedEnvironment.h"
#include "support/TempTree.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// Checks how the regional settings come about from the host locale and from win.ini, and how
// TIniFile reads the text of such a file. The regional tests set the environment, call
// ReloadRegionalSettings and then compare RegionalSettings(). That call is needed after each
// change because the settings are kept between readings and Environment::set reloads only the
// drive table. This helper compares six fields; sDecimal is checked separately where it matters.
void expectSettings(const IntlSettings& s, const char* thousand, const char* shortDate, int tlZero, int time,
                    const char* am, const char* pm)
{
    EXPECT_EQ(s.sThousand, QString::fromUtf8(thousand));
    EXPECT_EQ(s.sShortDate, QString::fromUtf8(shortDate));
    EXPECT_EQ(s.iTLZero, tlZero);
    EXPECT_EQ(s.iTime, time);
    EXPECT_EQ(s.s1159, QString::fromUtf8(am));
    EXPECT_EQ(s.s2359, QString::fromUtf8(pm));
}

TEST(RegionalTest, CAndPosixLocalesGiveTheOldDefaults)
{
    // LC_ALL outranks the German LANG. An empty LC_ALL counts as not set, so for the last name
    // LANG is emptied too, or the German settings would appear.
    for (const char* name : {"C", "C.UTF-8", "C.utf8", "POSIX", ""}) {
        // Created anew in each pass, so the old values are back before the next name is tried.
        Environment env;
        env.set("LC_ALL", QByteArray(name));
        env.set("LANG", QByteArray("de_DE.UTF-8"));
        if (!*name)
            env.set("LANG", QByteArray());
        ReloadRegionalSettings();
        expectSettings(RegionalSettings(), ",", "m/d/yy", 0, 0, "am", "pm");
        EXPECT_EQ(RegionalSettings().sDecimal, ".");
    }
}

TEST(RegionalTest, HostLocaleGivesItsOwnSettings)
{
    Environment env;
    env.set("LC_ALL", QByteArray("de_DE.UTF-8"));
    ReloadRegionalSettings();
    const IntlSettings& german = RegionalSettings();
    EXPECT_EQ(german.sThousand, ".");
    EXPECT_EQ(german.sDecimal, ",");
    EXPECT_EQ(german.sShortDate, "dd.mm.yy");
    EXPECT_EQ(german.iTime, 1);
    EXPECT_EQ(german.iTLZero, 1);

    env.set("LC_ALL", QByteArray("en_US.UTF-8"));
    ReloadRegionalSettings();
    expectSettings(RegionalSettings(), ",", "m/d/yy", 0, 0, "AM", "PM");
}

TEST(RegionalTest, NumbersFollowNumericAndDatesFollowTimeCategory)
{
    Environment env;
    // An empty LC_ALL lets the single categories count.
    env.set("LC_ALL", QByteArray());
    env.set("LANG", QByteArray("en_US.UTF-8"));
    env.set("LC_NUMERIC", QByteArray("de_DE.UTF-8"));
    env.set("LC_TIME", QByteArray("C"));
    ReloadRegionalSettings();
    // The thousands separator is German, while the date and the lower case "am" and "pm" come from
    // the C locale; LANG alone would give "AM" and "PM".
    expectSettings(RegionalSettings(), ".", "m/d/yy", 0, 0, "am", "pm");

    env.set("LC_NUMERIC", QByteArray());
    env.set("LC_TIME", QByteArray("de_DE.UTF-8"));
    ReloadRegionalSettings();
    EXPECT_EQ(RegionalSettings().sThousand, ","); // from LANG
    EXPECT_EQ(RegionalSettings().sShortDate, "dd.mm.yy");
}

TEST(RegionalTest, WinIniKeysOverrideTheHostLocaleOneByOne)
{
    TempTree tree;
    // Any spelling of the file, section and key names; Windows-1252 text.
    tree.file(QStringLiteral("Win/WIN.INI"),
              "; settings\r\n"
              "[windows]\r\nsThousand=x\r\n"
              "[Intl]\r\n"
              "  STHOUSAND = ' \r\n"
              "s1159=\"vorm. \"\r\n"
              "s2359=\x80nachm.\r\n"
              "iTime=0\r\n"
              "sThousand=;\r\n"
              "[other]\r\niTLZero=0\r\n");
    Environment env;
    env.set("LC_ALL", QByteArray("de_DE.UTF-8"));
    env.set("WINDIR", QFile::encodeName(tree.path(QStringLiteral("Win"))));
    ReloadRegionalSettings();
    // From the file: the first sThousand of [intl], the markers, the clock;
    // from the host: the date format and the leading zero.
    expectSettings(RegionalSettings(), "'", "dd.mm.yy", 1, 0, "vorm. ", "\u20ACnachm.");
    EXPECT_EQ(RegionalSettings().sDecimal, ",");
}

TEST(RegionalTest, WinIniInTheWinePrefixCountsAndIsReadOnce)
{
    TempTree tree;
    tree.file(QStringLiteral("prefix/drive_c/windows/win.ini"), "[intl]\nsShortDate=yyyy-mm-dd\niTLZero=1\n");
    Environment env;
    env.set("WINEPREFIX", QFile::encodeName(tree.path(QStringLiteral("prefix"))));
    ReloadRegionalSettings();
    expectSettings(RegionalSettings(), ",", "yyyy-mm-dd", 1, 0, "am", "pm");

    // The changed file has no effect until the next reload.
    tree.file(QStringLiteral("prefix/drive_c/windows/win.ini"), "[intl]\nsShortDate=dd/mm/yy\n");
    EXPECT_EQ(RegionalSettings().sShortDate, "yyyy-mm-dd");
    ReloadRegionalSettings();
    EXPECT_EQ(RegionalSettings().sShortDate, "dd/mm/yy");
    // The new file no longer has iTLZero, and the 1 read earlier does not survive the reload.
    EXPECT_EQ(RegionalSettings().iTLZero, 0);
}

TEST(RegionalTest, WindirAsDosPathFindsWinIniIgnoringCase)
{
    TempTree tree;
    tree.file(QStringLiteral("Windows/Win.Ini"), "[INTL]\r\nsThousand=.\r\n");
    Environment env;
    env.set("QUENDRIX_DRIVES", "c=/;d=" + tree.rootBytes());
    // Drive letter, folder, file and section all differ in case from what the tree holds or the
    // code asks for.
    env.set("WINDIR", "D:\\WINDOWS\\");
    ReloadRegionalSettings();
    EXPECT_EQ(RegionalSettings().sThousand, ".");
}

TEST(RegionalTest, EmptyAndOddValues)
{
    TempTree tree;
    // An empty sThousand or s1159 is taken as empty text. For numbers the leading digits count:
    // "yes" gives 0 and "1x" gives 1. The missing s2359 falls back to "pm".
    tree.file(QStringLiteral("w/win.ini"), "[intl]\nsShortDate=\nsThousand=\niTime=yes\niTLZero=1x\ns1159=\n");
    Environment env;
    env.set("WINDIR", QFile::encodeName(tree.path(QStringLiteral("w"))));
    ReloadRegionalSettings();
    // An empty date format keeps the other one; everything else as written.
    expectSettings(RegionalSettings(), "", "m/d/yy", 1, 0, "", "pm");
}

TEST(RegionalTest, SeparatorsAreOneCharacterAndTextsAreTakenWhole)
{
    TempTree tree;
    // "ab" is cut to "a" and ",;" to ",", whereas the date format and both markers keep their full
    // length.
    tree.file(QStringLiteral("w/win.ini"), "[intl]\nsThousand=ab\nsDecimal=,;\nsShortDate=dd.mm.yyyy 'und noch viel mehr'\n"
                                           "s1159=vormittags\ns2359=nachmittags\n");
    Environment env;
    env.set("WINDIR", QFile::encodeName(tree.path(QStringLiteral("w"))));
    ReloadRegionalSettings();
    expectSettings(RegionalSettings(), "a", "dd.mm.yyyy 'und noch viel mehr'", 0, 0, "vormittags", "nachmittags");
    EXPECT_EQ(RegionalSettings().sDecimal, ",");
}

TEST(IniFileTest, ReadsValuesAsTheProfileFunctionsDid)
{
    // Of key and Key the first one wins, as names ignore case. The second [a] section adds to the
    // first, so late is found. The spaces in [ b ] do not belong to the name. Quotes are removed
    // only in pairs, so "open keeps its single one. A line starting with a semicolon or without an
    // equals sign gives no value.
    const TIniFile ini = TIniFile::FromBytes("[A]\r\nkey=1\r\nKey=2\r\n;x=3\r\n  n = 42abc \r\nq='quoted'\r\n"
                                             "half=\"open\r\nneg=-7\r\nword=abc\r\nbig=99999999999\r\n"
                                             "noequals\r\n[ b ]\r\nkey=b\r\n[a]\r\nlate=yes\r\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("KEY"), QString()), "1");
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("key"), QString()), "b");
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("late"), QString()), "yes");
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("q"), QString()), "quoted");
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("half"), QString()), "\"open");
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("a"), QStringLiteral("x")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("a"), QStringLiteral("noequals")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("c"), QStringLiteral("key"), QStringLiteral("none")), "none");

    // "42abc" gives 42 from its leading digits, and "abc" gives 0 rather than the default.
    // 99999999999 does not fit and stops at the largest int, 2147483647. Only the missing key
    // returns the default 5.
    const struct {
        const char* ident;
        int value;
    } integers[] = {{"n", 42}, {"neg", -7}, {"word", 0}, {"big", 2147483647}, {"missing", 5}};
    for (const auto& c : integers)
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("a"), QString::fromUtf8(c.ident), 5), c.value) << c.ident;
}

TEST(IniFileTest, MissingFileIsEmptyAndTextIsWindows1252)
{
    // A file that cannot be found raises no error; it just holds no values.
    EXPECT_FALSE(TIniFile(QByteArray("/nonexistent/win.ini")).ValueExists(QStringLiteral("intl"), QStringLiteral("sThousand")));
    // Byte 0xA0 is the no-break space, which must not be trimmed like a blank, since it can be the
    // thousands separator. Byte 0x81 has no character in Windows-1252 and comes through as U+0081.
    const TIniFile ini = TIniFile::FromBytes("[intl]\nsThousand=\xa0\ns1159=\x80\x81\xe4\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("intl"), QStringLiteral("sThousand"), QString()), QString(QChar(0x00A0)));
    EXPECT_EQ(ini.ReadString(QStringLiteral("intl"), QStringLiteral("s1159"), QString()), QString::fromUtf8("\u20AC\u0081\u00E4"));
}

} // namespace
