// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/HostName.h"

#include <gtest/gtest.h>

#include <random>

namespace {
QString Chars(std::initializer_list<char16_t> units)
{
    QString out;
    for (char16_t u : units)
        out += QChar(u);
    return out;
}
}

TEST(HostName, EscapesWhatADosNameCannotHold)
{
    struct Case {
        QByteArray host;
        QString dos;
    } cases[] = {
        {"plain.txt", QStringLiteral("plain.txt")},
        {"with blank and \"quotes\" <>|", QStringLiteral("with blank and \"quotes\" <>|")},
        {"Gr\xC3\xB6\xC3\x9F" "e", QString::fromUtf8("Größe")},
        {"\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"a\\b", Chars({u'a', 0xF05C, u'b'})},
        {"c:d", Chars({u'c', 0xF03A, u'd'})},
        {"latin1-\xE9", Chars({u'l', u'a', u't', u'i', u'n', u'1', u'-', 0xF0E9})},
        {"\xFF\xFE", Chars({0xF0FF, 0xF0FE})},
        // Overlong, surrogate and truncated forms are bytes, not characters.
        {"\xC0\xAF", Chars({0xF0C0, 0xF0AF})},
        {"\xED\xA0\x80", Chars({0xF0ED, 0xF0A0, 0xF080})},
        {"\xE2\x82", Chars({0xF0E2, 0xF082})},
        {"\xF4\x90\x80\x80", Chars({0xF0F4, 0xF090, 0xF080, 0xF080})},
        // A real stand-in character is written as the stand-ins of its bytes.
        {"\xEF\x80\x81", Chars({0xF0EF, 0xF080, 0xF081})},
        {"\xEF\x83\xBF", Chars({0xF0EF, 0xF083, 0xF0BF})},
        // Neighbours of the stand-in range are ordinary characters.
        {"\xEF\x84\x80", Chars({0xF100})},
        {"\xEE\xBF\xBF", Chars({0xEFFF})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosNameOf(c.host), c.dos) << c.host.toHex().constData();
        EXPECT_EQ(HostNameOf(c.dos), c.host) << c.host.toHex().constData();
    }
}

TEST(HostName, EveryByteStringRoundTrips)
{
    std::mt19937 random(20240601);
    // Bytes weighted towards the interesting ones: ASCII, UTF-8 lead and
    // continuation bytes, the stand-in range's lead bytes, "\" and ":".
    const unsigned char pool[] = {'a', 'Z', '.', ' ', '\\', ':', '"', 0x7F, 0x80, 0x83, 0xBF, 0xC0, 0xC2,
                                  0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x9F, 0x90};
    std::uniform_int_distribution<int> length(1, 12);
    std::uniform_int_distribution<int> pick(0, int(sizeof pool) - 1 + 255);
    for (int round = 0; round < 50000; ++round) {
        QByteArray host;
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            const int p = pick(random);
            // Never NUL or "/": a host name cannot hold them.
            unsigned char b = p < int(sizeof pool) ? pool[p] : static_cast<unsigned char>(p - int(sizeof pool) + 1);
            if (b == '/')
                b = '.';
            host += char(b);
        }
        const QString dos = DosNameOf(host);
        ASSERT_EQ(HostNameOf(dos), host) << host.toHex().constData();
        ASSERT_FALSE(dos.contains(QLatin1Char('\\'))) << host.toHex().constData();
        ASSERT_FALSE(dos.contains(QLatin1Char(':'))) << host.toHex().constData();
    }
}

TEST(HostName, NoDosNameReachesOutOfItsDirectory)
{
    // Stand-ins for NUL and "/" never come from a host name; they must not
    // become those bytes either.
    const QByteArray slash = HostNameOf(Chars({u'a', 0xF02F, u'b'}));
    EXPECT_FALSE(slash.contains('/'));
    const QByteArray nul = HostNameOf(Chars({u'a', 0xF000}));
    EXPECT_FALSE(nul.contains('\0'));
    EXPECT_EQ(nul.size(), 4);
    // A lone surrogate has no UTF-8 form.
    EXPECT_EQ(HostNameOf(Chars({0xD800})), QByteArray("\xEF\xBF\xBD"));
}
