// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the line reader, the memo text and the Windows-1252 codec against
// plain reference formulations of the same rules. The first input byte sets
// how many bytes each read gives, so short reads are covered; the rest is
// the file.
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/Exception.h"
#include "platform/vcl/TextFileLines.h"
#include "platform/vcl/TextFileMemo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// The lines of a piece of text that ends at a line break or at the end of
// the text.
void ReferenceSplit(QByteArray text, QStringList& lines)
{
    text.replace("\r\n", "\n").replace('\r', '\n');
    if (text.isEmpty())
        return;
    if (text.endsWith('\n'))
        text.chop(1);
    for (const QByteArray& line : text.split('\n'))
        lines.append(AnsiToString(line.left(255)));
}

// The reader as the rules say it, over the whole file at once: a window of at
// most 4096 bytes moves over the file.
bool ReferenceLines(const QByteArray& file, QStringList& lines)
{
    qsizetype pos = 0;
    for (;;) {
        const QByteArray window = file.mid(pos, 4096);
        qsizetype stop = -1;
        for (qsizetype i = 0; i < window.size() && stop < 0; ++i)
            if (window[i] == '\0' || window[i] == 26)
                stop = i;
        if (stop >= 0) {
            ReferenceSplit(window.left(stop), lines);
            return true;
        }
        if (pos + window.size() == file.size()) {
            ReferenceSplit(window, lines);
            return true;
        }
        const qsizetype feed = window.lastIndexOf('\n');
        if (feed < 1)
            return false;
        ReferenceSplit(window.left(feed + 1), lines);
        pos += feed + 1;
    }
}

QString ReferenceMemo(QByteArray file)
{
    const qsizetype nul = file.indexOf('\0');
    if (nul >= 0)
        file.truncate(nul);
    file.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
    return AnsiToString(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype chunk = data[0] == 0 ? 1 << 20 : data[0];
    const QByteArray file(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));

    qsizetype pos = 0;
    const ReadBytes read = [&](char* buffer, qsizetype want) {
        const qsizetype n = std::min({want, chunk, file.size() - pos});
        std::memcpy(buffer, file.constData() + pos, size_t(n));
        pos += n;
        return n;
    };
    QStringList lines;
    bool complete = true;
    try {
        ReadTextLines(read, [&](const QString& line) {
            Check(line.size() <= 255, "line longer than 255 characters");
            lines.append(line);
        });
    } catch (const Exception& e) {
        Check(e.Message == QStringLiteral("Zeile zu lang"), "unexpected reader error");
        complete = false;
    }
    QStringList expected;
    const bool expectedComplete = ReferenceLines(file, expected);
    Check(complete == expectedComplete, "reader and reference disagree on \"Zeile zu lang\"");
    Check(lines == expected, "reader and reference disagree on the lines");

    Check(MemoTextOf(file) == ReferenceMemo(file), "memo text differs from the reference");

    const QString decoded = AnsiToString(file);
    Check(decoded.size() == file.size(), "decoding changed the length");
    Check(StringToAnsi(decoded) == file, "bytes do not round-trip");

    // Any UTF-16 text encodes to one byte per character and is stable.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(file.constData()), file.size() / 2);
    const QByteArray encoded = StringToAnsi(text);
    Check(encoded.size() == text.toUcs4().size(), "encoding is not one byte per character");
    Check(StringToAnsi(AnsiToString(encoded)) == encoded, "encoding is not stable");
    return 0;
}
