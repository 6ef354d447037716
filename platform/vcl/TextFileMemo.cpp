// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/TextFileMemo.h"

#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/Exception.h"
#include "platform/vcl/TextFileHost.h"
#include "platform/vcl/TextFileSave.h"

#include <QByteArray>

#include <sys/stat.h>

namespace {

// Loads and saves memo text under one size limit. Loading checks the size before and after the
// read, then MemoTextOf cuts and normalises the bytes before decoding them. Saving measures the
// encoded text and then hands it to SaveText.
[[noreturn]] void RefuseTooLarge() { throw Exception(QStringLiteral("Text ist größer als 32 KB")); }

} // namespace

QString MemoTextOf(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes = bytes.first(nul);
    QByteArray text;
    text.reserve(bytes.size() + bytes.size() / 8 + 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            text.append("\r\n");
            // Skips the LF of a pair, which would otherwise add a second break: "a\r\nb" keeps
            // one, "a\n\rb" gets two.
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            text.append("\r\n");
        } else {
            text.append(c);
        }
    }
    return AnsiToString(text);
}

QString LoadMemoText(const QString& fileName)
{
    const TextFileHandle file(OpenTextFileForReading(fileName));
    struct stat st;
    // A failed fstat is not an error here, because the bounded read below enforces the limit as
    // well.
    if (::fstat(file.fd(), &st) == 0 && st.st_size > MaxMemoFileSize)
        RefuseTooLarge();
    // One byte more than allowed tells a file that grew since.
    QByteArray bytes(MaxMemoFileSize + 1, Qt::Uninitialized);
    const qsizetype size = ReadTextFile(file.fd(), bytes.data(), bytes.size(), fileName);
    if (size > MaxMemoFileSize)
        RefuseTooLarge();
    bytes.truncate(size);
    return MemoTextOf(bytes);
}

void SaveMemoText(const QString& fileName, const QString& text)
{
    // The limit counts encoded bytes, not QString characters.
    if (StringToAnsi(text).size() > MaxMemoFileSize)
        RefuseTooLarge();
    SaveText(fileName, text);
}
