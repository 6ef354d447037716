// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/AnsiCodec.h"

#include <QList>

#include <gtest/gtest.h>

#include <iconv.h>

namespace {

// The C library's own Windows-1252 table, as an independent reference; 0 for
// a byte it leaves unassigned.
char32_t ReferenceCodePoint(unsigned char byte)
{
    // iconv_open takes the target encoding first. UTF-32LE gives four bytes per character and,
    // with the byte order named, no byte order mark in front.
    iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1252");
    // Kept apart from the 0 of an unassigned byte, so that the caller can tell a missing converter
    // from a gap in the table.
    if (cd == iconv_t(-1))
        return 0xFFFFFFFF;
    char in[1] = {char(byte)};
    unsigned char out[4] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = 4;
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == size_t(-1))
        return 0;
    // Lowest byte first: 0x80 comes out as AC 20 00 00, which makes 0x20AC, the euro sign.
    return char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
}

TEST(AnsiCodec, HighHalfDecodesByTheCodePageAndRoundTrips)
{
    // The reference has no answer for these five, so the test expects the code point with the
    // byte's own value, 0x81 for 0x81.
    const QList<unsigned char> unassigned = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
    for (int b = 0x80; b <= 0xFF; ++b) {
        SCOPED_TRACE(b);
        const QByteArray byte(1, char(b));
        const QString decoded = AnsiToString(byte);
        ASSERT_EQ(decoded.size(), 1);
        const char32_t expected = unassigned.contains(b) ? char32_t(b) : ReferenceCodePoint(b);
        ASSERT_NE(expected, 0xFFFFFFFFu) << "no Windows-1252 converter in the C library";
        EXPECT_EQ(char32_t(decoded[0].unicode()), expected);
        EXPECT_EQ(StringToAnsi(decoded), byte);
    }
}

TEST(AnsiCodec, WellKnownCharacters)
{
    EXPECT_EQ(AnsiToString("\x80\x84\x93\x9F\xC4\xFC\xDF\xFF"), QStringLiteral("€„“Ÿ\u00C4\u00FC\u00DF\u00FF"));
    // The length is given because the text holds a zero byte; measured as a C string it would end
    // after "a".
    EXPECT_EQ(AnsiToString(QByteArray("a\0\x1A\r\n\t", 6)), QString::fromUtf16(u"a\0\x1A\r\n\t", 6));
}

TEST(AnsiCodec, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = AnsiToString(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(StringToAnsi(text), all);
}

TEST(AnsiCodec, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach)
{
    struct Case {
        QString text;
        QByteArray bytes;
    };
    // Some byte literals are split after a hex escape, because the escape takes every hex digit
    // that follows: "\xDF" directly before "e" would be read as one escape, \xDFe.
    const Case cases[] = {
        {QStringLiteral("Grüße €5"), QByteArray("Gr\xFC\xDF" "e \x80" "5")},
        {QStringLiteral("中文.txt"), QByteArray("??.txt")},
        {QStringLiteral("a😀b"), QByteArray("a?b")},             // one character, two code units
        {QString(QChar(0xD800)) + u'x', QByteArray("?x")},       // lone surrogate
        {QString(QChar(0xDC00)), QByteArray("?")},
        {QString(QChar(0x0080)) + QChar(0x009F), QByteArray("??")}, // C1 controls the page maps elsewhere
        {QString(QChar(0x0081)) + QChar(0x009D), QByteArray("\x81\x9D")},
        {QStringLiteral("Ā‐"), QByteArray("??")},
        {QString(), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(StringToAnsi(c.text), c.bytes);
    }
}

} // namespace
