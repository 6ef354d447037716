// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/Exception.h"
#include "platform/vcl/FormatText.h"
#include "platform/win/Regional.h"
#include "support/TempTree.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Regional settings from a WIN.INI of a temporary Windows directory; the
// host locale stays C, so keys the file leaves out keep the old defaults.
class FormatTextTest : public ::testing::Test {
protected:
    // Writes the given [intl] lines and makes them current. A second call within a test replaces
    // the first one's settings, so keys it leaves out fall back to the defaults again.
    void useIntl(const QByteArray& keys)
    {
        tree_.file(QStringLiteral("windows/WIN.INI"), "[windows]\r\nload=\r\n[intl]\r\n" + keys);
        // The variable must be set before the reload, which finds WIN.INI through it.
        setenv("WINDIR", QFile::encodeName(tree_.path(QStringLiteral("windows"))).constData(), 1);
        ReloadRegionalSettings();
    }
    // The settings outlive the fixture object, so they are reloaded without WINDIR here; otherwise
    // the next test that relies on the defaults would see this test's separators and date formats.
    void TearDown() override
    {
        unsetenv("WINDIR");
        ReloadRegionalSettings();
    }

    // Destroyed only after TearDown has run, so the directory still exists while the settings are
    // reloaded.
    TempTree tree_;
};

// Date in the high word, time in the low word, as DOS packs them.
quint32 packed(int year, int month, int day, int hour, int minute, int second)
{
    // Seven bits of year since 1980, four of month, five of day. 5 November 1996 gives 16 << 9 |
    // 11 << 5 | 5 = 8549. Nothing is range-checked, which lets the tests build impossible dates
    // such as month 0.
    const quint32 date = static_cast<quint32>(((year - 1980) << 9) | (month << 5) | day);
    // Seconds are stored in steps of two, so an odd second would come back one lower; the expected
    // texts therefore use even seconds. Hour 24, minute 60 and second 60 still fit their bit
    // fields and reach the unpacking code unaltered.
    const quint32 time = static_cast<quint32>((hour << 11) | (minute << 5) | (second / 2));
    return (date << 16) | time;
}

// The optional # digits before the last 0 show nothing when unused, yet zero still prints as "0".
// Numbers longer than the picture keep being grouped by three.
const QString SizePicture = QStringLiteral("#,###,###,##0");

// One value with its text under the default comma and under a point as thousands separator.
struct SizeCase {
    double value;
    const char* comma;
    const char* point;
};

TEST_F(FormatTextTest, SizePictureGroupsByThreeWithTheRegionalSeparator)
{
    // The values sit on both sides of the places where digits or types change: 999 and 1000 for
    // the first separator, 4294967295 and 4294967296 for 32 bits, 9007199254740992 for 2^53. 1e20
    // no longer fits a 64-bit integer, so a detour through one would fail here.
    const SizeCase cases[] = {
        {0, "0", "0"},
        {7, "7", "7"},
        {999, "999", "999"},
        {1000, "1,000", "1.000"},
        {65535, "65,535", "65.535"},
        {1234567, "1,234,567", "1.234.567"},
        {4294967295.0, "4,294,967,295", "4.294.967.295"},
        {4294967296.0, "4,294,967,296", "4.294.967.296"},
        {5368709120.0, "5,368,709,120", "5.368.709.120"},
        {123456789012.0, "123,456,789,012", "123.456.789.012"},
        {9007199254740991.0, "9,007,199,254,740,991", "9.007.199.254.740.991"},
        {9007199254740992.0, "9,007,199,254,740,992", "9.007.199.254.740.992"},
        {1e20, "100,000,000,000,000,000,000", "100.000.000.000.000.000.000"},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(FormatFloat(SizePicture, c.value), QString::fromUtf8(c.comma)) << c.value;
    // The same values run again after the switch, which shows that the separator is looked up anew
    // and not kept from the first round.
    useIntl("sThousand=.\r\n");
    for (const SizeCase& c : cases)
        EXPECT_EQ(FormatFloat(SizePicture, c.value), QString::fromUtf8(c.point)) << c.value;
}

TEST_F(FormatTextTest, SizePictureRoundsHalfAwayFromZeroAndKeepsTheSign)
{
    EXPECT_EQ(FormatFloat(SizePicture, 0.4), "0");
    EXPECT_EQ(FormatFloat(SizePicture, 0.5), "1");
    // Rounding half to even would give 2 here.
    EXPECT_EQ(FormatFloat(SizePicture, 2.5), "3");
    // The carry adds a digit, so grouping has to happen after rounding.
    EXPECT_EQ(FormatFloat(SizePicture, 999.5), "1,000");
    EXPECT_EQ(FormatFloat(SizePicture, 999999.5), "1,000,000");
    EXPECT_EQ(FormatFloat(SizePicture, -1234.5), "-1,235");
    // A negative value that rounds to zero loses its sign.
    EXPECT_EQ(FormatFloat(SizePicture, -0.2), "0");
}

TEST_F(FormatTextTest, OtherPictures)
{
    useIntl("sThousand=.\r\nsDecimal=,\r\n");
    // 0.285 and 1.005 are stored slightly below their decimal text, so rounding the binary value
    // would give 0,28 and 1,00. In pictures with sections, 0.2 rounds to zero and takes the third
    // one, while an empty second section sends -5 back to the first with a minus sign.
    const struct {
        const char* picture;
        double value;
        const char* text;
    } cases[] = {
        {"0.00", 3.14159, "3,14"},
        {"0.00", 0.285, "0,29"},   // the decimal the double stands for
        {"0.00", 1.005, "1,01"},
        {"0.00", 9.999, "10,00"},
        {"#.##", 1.5, "1,5"},
        {"#.##", 2, "2"},
        {"0.0#", 2, "2,0"},
        {"000", 7, "007"},
        {"#", 0, ""},
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"0 'Bytes'", 12, "12 Bytes"},
        {"'Summe: '#,##0", 4096, "Summe: 4.096"},
        {"0;(0)", -5, "(5)"},
        {"0;(0);'null'", 0, "null"},
        {"0;(0);'null'", 0.2, "null"},
        {"0;;'null'", -5, "-5"},
        {"'nichts'", 42, "nichts"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.picture), c.value), QString::fromUtf8(c.text)) << c.picture << " " << c.value;
    // Values that are not finite bypass the picture and give fixed texts.
    EXPECT_EQ(FormatFloat(SizePicture, NAN), "NAN");
    EXPECT_EQ(FormatFloat(SizePicture, -INFINITY), "-INF");
}

TEST_F(FormatTextTest, PicturesItCannotRenderAreRefused)
{
    // A literal between digits and an exponent raise an exception instead of producing a wrong
    // number.
    EXPECT_THROW(FormatFloat(QStringLiteral("000-000"), 123456), Exception);
    EXPECT_THROW(FormatFloat(QStringLiteral("0.00E+00"), 1), Exception);
}

TEST_F(FormatTextTest, IntegerTextsWithAndWithoutATextBehind)
{
    // The smallest qint64 has no positive counterpart, so an implementation that negates first and
    // then prints would overflow on it.
    const struct {
        qint64 value;
        const char* alone;
    } cases[] = {{0, "0"}, {7, "7"}, {-42, "-42"}, {1000000, "1000000"},
                 {std::numeric_limits<qint64>::max(), "9223372036854775807"},
                 {std::numeric_limits<qint64>::min(), "-9223372036854775808"}};
    for (const auto& c : cases) {
        EXPECT_EQ(IntToStr(c.value), QLatin1String(c.alone));
        EXPECT_EQ(IntToStr(c.value, u" Datei(en) gefunden !"), QLatin1String(c.alone) + QString::fromUtf8(" Datei(en) gefunden !"));
    }
    EXPECT_EQ(IntToStr(3, u" Größe"), QString::fromUtf8("3 Größe"));
}

TEST_F(FormatTextTest, FileDateUnpacksEveryField)
{
    // All six fields differ, so two swapped fields would show.
    const QDateTime t = FileDateToDateTime(packed(2023, 7, 19, 21, 45, 58));
    EXPECT_EQ(t.date(), QDate(2023, 7, 19));
    EXPECT_EQ(t.time(), QTime(21, 45, 58));
    EXPECT_EQ(FileDateToDateTime(packed(1980, 1, 1, 0, 0, 0)), QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
    // 2107 is the last year seven bits can hold: 1980 + 127.
    EXPECT_EQ(FileDateToDateTime(packed(2107, 12, 31, 23, 59, 58)), QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58)));
    // No month, day 31 in a 30-day month, hour 24, minute 60, second 60.
    for (quint32 bad : {packed(1996, 0, 5, 1, 1, 2), packed(1996, 11, 31, 1, 1, 2), packed(1996, 11, 5, 24, 0, 0),
                        packed(1996, 11, 5, 1, 60, 0), packed(1996, 11, 5, 1, 1, 60), 0u})
        EXPECT_FALSE(FileDateToDateTime(bad).isValid()) << bad;
    // A zero stamp has month 0 and day 0; it becomes an invalid QDateTime, which prints as empty
    // text.
    EXPECT_EQ(DateTimeToStr(FileDateToDateTime(0)), QString());
}

struct DateCase {
    quint32 stamp;
    const char* text;
};

// Each stamp passes through both unpacking and formatting, so a failure can come from either step.
void expectTexts(const std::initializer_list<DateCase>& cases)
{
    for (const DateCase& c : cases)
        EXPECT_EQ(DateTimeToStr(FileDateToDateTime(c.stamp)), QString::fromUtf8(c.text)) << c.text;
}

TEST_F(FormatTextTest, DateAndTimeWithTheDefaults)
{
    // A time of exactly midnight is left out, while two seconds later it is shown as 12:00:02 am.
    // Noon is 12 pm.
    expectTexts({
        {packed(1996, 11, 5, 14, 7, 36), "11/5/96 2:07:36 pm"},
        {packed(1996, 11, 5, 9, 5, 2), "11/5/96 9:05:02 am"},
        {packed(1996, 11, 5, 0, 0, 0), "11/5/96"},
        {packed(1996, 11, 5, 0, 0, 2), "11/5/96 12:00:02 am"},
        {packed(1996, 11, 5, 12, 0, 0), "11/5/96 12:00:00 pm"},
        {packed(2005, 1, 31, 23, 59, 58), "1/31/05 11:59:58 pm"},
    });
}

TEST_F(FormatTextTest, DateAndTimeGermanStyle)
{
    // Empty s1159 and s2359 leave no marker and no trailing space after the time.
    useIntl("sShortDate=dd.mm.yyyy\r\niTime=1\r\niTLZero=1\r\ns1159=\r\ns2359=\r\n");
    expectTexts({
        {packed(1996, 11, 5, 14, 7, 36), "05.11.1996 14:07:36"},
        {packed(1996, 11, 5, 9, 5, 2), "05.11.1996 09:05:02"},
        {packed(1996, 11, 5, 0, 0, 0), "05.11.1996"},
        {packed(1996, 11, 5, 0, 0, 2), "05.11.1996 00:00:02"},
    });
}

TEST_F(FormatTextTest, DateAndTimeOnTheTwentyFourHourClockWithoutLeadingZero)
{
    // On this clock no am or pm is added although the markers are not set here, and the hour after
    // midnight is 0, not 12.
    useIntl("iTime=1\r\niTLZero=0\r\n");
    expectTexts({
        {packed(1996, 11, 5, 9, 5, 2), "11/5/96 9:05:02"},
        {packed(1996, 11, 5, 23, 0, 0), "11/5/96 23:00:00"},
        {packed(1996, 11, 5, 0, 30, 0), "11/5/96 0:30:00"},
    });
}

TEST_F(FormatTextTest, DateFormatsAndMarkersAsGiven)
{
    // Capital letters in the date picture mean the same as small ones. With iTLZero=1 the
    // twelve-hour clock is padded too, so 13:00 becomes 01:00:00 PM.
    useIntl("sShortDate=YYYY-MM-DD\r\niTLZero=1\r\ns1159=AM\r\ns2359=PM\r\n");
    expectTexts({{packed(2001, 2, 3, 9, 5, 2), "2001-02-03 09:05:02 AM"}, {packed(2001, 2, 3, 13, 0, 0), "2001-02-03 01:00:00 PM"}});
    // Quoted text is copied literally, so the d in 'de' is not replaced by the day.
    useIntl("sShortDate=d 'de' m yy\r\ns1159=\r\n");
    expectTexts({{packed(2001, 2, 3, 9, 5, 2), "3 de 2 01 9:05:02"}});
}

TEST_F(FormatTextTest, DateTimeToStrTakesAnyDateAndTime)
{
    // Fractions of a second are dropped, not rounded: 18:30:00.5 prints as 6:30:00, and 0.9
    // seconds after midnight still counts as midnight, so only the date appears.
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(1899, 12, 30), QTime(18, 30, 0, 500))), "12/30/99 6:30:00 pm");
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0, 900))), "2/29/24");
    EXPECT_EQ(DateTimeToStr(QDateTime()), QString());
}

} // namespace
