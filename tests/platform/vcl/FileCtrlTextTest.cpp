// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/FileCtrlText.h"

#include <gtest/gtest.h>

namespace {

// Each input is checked twice: against the exact lowered text, and against itself ignoring case,
// so a letter whose lower form would name something else has to stay unchanged.
TEST(DosLowerCase, LowersWhatStillFoldsToTheSameName)
{
    const struct {
        QString in, out;
    } cases[] = {
        {u"C:\\WINDOWS\\System"_qs, u"c:\\windows\\system"_qs},
        {u"c:\\ÄRGER\\ŒUVRE\\Straße"_qs, u"c:\\ärger\\œuvre\\straße"_qs},
        {u"c:\\ΣΟΦΊΑ\\ПАПКА"_qs, u"c:\\σοφία\\папка"_qs},
        // Outside the Basic Multilingual Plane (Deseret capital long I).
        {QString::fromUcs4(U"c:\\\U00010400x"), QString::fromUcs4(U"c:\\\U00010428x")},
        // Stand-ins for host bytes stay as they are.
        {QString::fromUcs4(U"c:\\A\uF0FFB\uF05C"), QString::fromUcs4(U"c:\\a\uF0FFb\uF05C")},
        // The dotted capital I has no simple lower form that folds back.
        {u"c:\\İSTANBUL"_qs, u"c:\\İstanbul"_qs},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DosLowerCase(c.in), c.out) << c.in.toStdString();
        // This holds whatever the table says: the lowered name must still equal the input under
        // Qt's case-insensitive comparison.
        EXPECT_EQ(QString::compare(DosLowerCase(c.in), c.in, Qt::CaseInsensitive), 0) << c.in.toStdString();
    }
    // A lone surrogate is kept, not lost.
    const QString lone = QString(QChar(0xD801)) + QLatin1Char('A');
    // The high surrogate has no partner, so the A after it must not be taken as its second half;
    // it is still lowered.
    EXPECT_EQ(DosLowerCase(lone), QString(QChar(0xD801)) + QLatin1Char('a'));
}

TEST(SortDirectoryNames, SortsAndKeepsOneOfNamesEqualIgnoringCase)
{
    // Nine names go in, and three of them differ only in case, so seven remain.
    QStringList names{"zeta", "beta", "alpha 2", "Beta", "alpha", "a_b", "BETA", "10", "9"};
    SortDirectoryNames(names);
    EXPECT_EQ(names.size(), 7);
    // Summing the three spellings leaves open which one survives; only the number of survivors is
    // fixed.
    EXPECT_EQ(names.count(QStringLiteral("beta")) + names.count(QStringLiteral("Beta"))
                  + names.count(QStringLiteral("BETA")),
              1);
    // A name that is a prefix of another sorts before it.
    EXPECT_LT(names.indexOf(QStringLiteral("alpha")), names.indexOf(QStringLiteral("alpha 2")));
    EXPECT_EQ(names.last(), QStringLiteral("zeta"));
    QStringList again = names;
    SortDirectoryNames(again);
    EXPECT_EQ(again, names) << "sorting is stable for sorted input";
}

TEST(DriveEntryText, LetterWithLabelInBracketsOrShareName)
{
    // A capital drive letter comes out small, only the network drive shows its name without
    // brackets, and an empty label leaves no trailing space after the colon.
    const struct {
        DriveInfo drive;
        const char* text;
    } cases[] = {
        {{u'c', "/", DriveKind::HardDisk, QString()}, "c:"},
        {{u'D', "/media/stick", DriveKind::Floppy, u"STICK"_qs}, "d: [STICK]"},
        {{u'e', "/media/cd", DriveKind::CdRom, u"Ubuntu 22.04"_qs}, "e: [Ubuntu 22.04]"},
        {{u'f', "/mnt/share", DriveKind::Network, u"public"_qs}, "f: public"},
        {{u'g', "/mnt/ram", DriveKind::RamDisk, QString()}, "g:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveEntryText(c.drive), QString::fromUtf8(c.text));
}

} // namespace
