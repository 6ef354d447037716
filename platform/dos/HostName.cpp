// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/HostName.h"

namespace {
bool NeedsNoEscape(const char* name, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80 || c == '\\' || c == ':')
            return false;
    }
    return true;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at p (1..4) with its code
// point, or 0 when the bytes there are not well-formed (overlong forms,
// surrogates and values above U+10FFFF included).
int DecodeOne(const unsigned char* p, qsizetype left, char32_t& cp)
{
    // p[0] is read unchecked, so `left` must be at least 1. The longer forms test `left` before
    // they touch p[1] and beyond, so a sequence cut off by the end of the name gives 0.
    const unsigned char c = p[0];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // C0 and C1 could start nothing but overlong ASCII, so two-byte leads begin at C2. C3 A4 gives
    // 3 << 6 | 0x24 = 0xE4.
    if (c >= 0xC2 && c <= 0xDF) {
        if (left < 2 || !IsContinuation(p[1]))
            return 0;
        cp = char32_t(c & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !IsContinuation(p[1]) || !IsContinuation(p[2]))
            return 0;
        if (c == 0xE0 && p[1] < 0xA0)
            return 0; // overlong
        if (c == 0xED && p[1] >= 0xA0)
            return 0; // surrogate
        cp = char32_t(c & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !IsContinuation(p[1]) || !IsContinuation(p[2]) || !IsContinuation(p[3]))
            return 0;
        if (c == 0xF0 && p[1] < 0x90)
            return 0; // overlong
        if (c == 0xF4 && p[1] >= 0x90)
            return 0; // above U+10FFFF
        cp = char32_t(c & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

// Checks nothing: a surrogate passed in would come out as malformed UTF-8, so HostNameOf replaces
// lone ones first.
void AppendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool IsStandIn(char32_t cp) { return cp >= HostByteStandIn && cp <= HostByteStandIn + 0xFF; }
}

QString DosNameOf(const char* hostName, qsizetype length)
{
    // Nearly every name is plain ASCII: one pass to check, one to copy.
    if (NeedsNoEscape(hostName, length))
        return QString::fromLatin1(hostName, length);

    QString out;
    out.reserve(length);
    const auto* p = reinterpret_cast<const unsigned char*>(hostName);
    qsizetype i = 0;
    while (i < length) {
        char32_t cp = 0;
        const int n = DecodeOne(p + i, length - i, cp);
        if (n == 0 || cp == '\\' || cp == ':') {
            out += QChar(char16_t(HostByteStandIn + p[i]));
            ++i;
            continue;
        }
        // A real U+F05C, bytes EF 81 9C, becomes U+F0EF U+F081 U+F09C. Passed through unchanged,
        // it would come back from HostNameOf as the single byte 5C.
        if (IsStandIn(cp)) {
            for (int k = 0; k < n; ++k)
                out += QChar(char16_t(HostByteStandIn + p[i + k]));
        } else if (cp >= 0x10000) {
            // Above U+FFFF a character takes two UTF-16 units, so one QChar cannot hold it.
            const char32_t both[1] = {cp};
            out += QString::fromUcs4(both, 1);
        } else {
            out += QChar(char16_t(cp));
        }
        i += n;
    }
    return out;
}

void DosNameInto(QString& out, const char* hostName, qsizetype length)
{
    // Checked while copied: a walk converts every name it returns, and
    // nearly all are plain ASCII.
    out.resize(length);
    // Fetched after the resize, which may move the storage.
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(hostName[i]);
        if (c >= 0x80 || c == '\\' || c == ':') {
            // Starts over from the host bytes, replacing the part copied so far.
            out = DosNameOf(hostName, length);
            return;
        }
        to[i] = c;
    }
}

QByteArray HostNameOf(QStringView dosName)
{
    QByteArray out;
    out.reserve(dosName.size());
    const qsizetype size = dosName.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t cp = dosName[i].unicode();
        // The bound comes before the look at the next unit, so a high surrogate at the very end
        // counts as a lone one. A pair uses two units, hence the extra step of `i`.
        if (QChar::isHighSurrogate(cp) && i + 1 < size && dosName[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(dosName[i].unicode(), dosName[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(cp)) {
            cp = 0xFFFD; // a lone surrogate has no UTF-8
        }
        // U+F0E4 gives the one byte E4, not its three bytes of UTF-8; this undoes the escaping in
        // DosNameOf.
        if (IsStandIn(cp)) {
            const unsigned char byte = static_cast<unsigned char>(cp - HostByteStandIn);
            if (byte != 0 && byte != '/') {
                out += char(byte);
                continue;
            }
        }
        AppendUtf8(out, cp);
    }
    return out;
}
