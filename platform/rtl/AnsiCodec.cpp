// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/AnsiCodec.h"

namespace {

// 0x80..0x9F; the unassigned bytes map to their own C1 control.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte for a character, or -1 when the code page has none.
int AnsiByteOf(char16_t c)
{
    // Here the byte equals the character. The rest, 0x80 to 0x9F included, must be in the table:
    // U+20AC is entry 0 and gives 0x80, U+0081 gives 0x81, but U+0080 is not listed and gives -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (HighControls[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

QString AnsiToString(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes) {
        // A plain char may be signed; without the cast, byte 0x80 would be negative and miss the
        // table.
        const auto u = static_cast<unsigned char>(b);
        *out++ = QChar(u >= 0x80 && u < 0xA0 ? HighControls[u - 0x80] : char16_t(u));
    }
    return text;
}

QByteArray StringToAnsi(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A complete pair is consumed as one character. A lone surrogate goes on to AnsiByteOf,
        // which finds no byte for it, and so gives one "?" too.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes.append('?');
            ++i;
            continue;
        }
        const int b = AnsiByteOf(c);
        bytes.append(b < 0 ? '?' : char(b));
    }
    return bytes;
}
