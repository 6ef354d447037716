// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/TextFileLines.h"

#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/Exception.h"
#include "platform/vcl/TextFileHost.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype BufferSize = 4096;
constexpr qsizetype MaxLineLength = 255;
constexpr char CtrlZ = 26;

// The byte source with one byte of look-ahead, so a full buffer can tell
// whether the file goes on behind it.
class ByteSource {
public:
    explicit ByteSource(const ReadBytes& read) : read_(read) {}

    // Fills buffer[length..capacity) as far as the source goes.
    qsizetype fill(char* buffer, qsizetype length, qsizetype capacity)
    {
        if (hasAhead_ && length < capacity) {
            buffer[length++] = ahead_;
            hasAhead_ = false;
        }
        while (length < capacity && !ended_) {
            const qsizetype n = read_(buffer + length, capacity - length);
            if (n <= 0)
                ended_ = true;
            else
                length += std::min(n, capacity - length);
        }
        return length;
    }

    bool atEnd()
    {
        if (hasAhead_)
            return false;
        if (!ended_) {
            if (read_(&ahead_, 1) > 0)
                hasAhead_ = true;
            else
                ended_ = true;
        }
        return !hasAhead_;
    }

private:
    const ReadBytes& read_;
    bool ended_ = false;
    bool hasAhead_ = false;
    char ahead_ = 0;
};

// Splits text at its line breaks. Text that is not the end of the file always
// ends with a line feed, so no line and no CR LF pair spans two calls.
void TakeLines(QByteArrayView text, const LineEvent& onLine)
{
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        onLine(AnsiToString(text.sliced(start, std::min(i - start, MaxLineLength))));
        if (c == '\r' && i + 1 < size && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        onLine(AnsiToString(text.sliced(start, std::min(size - start, MaxLineLength))));
}

} // namespace

void ReadTextLines(const ReadBytes& read, const LineEvent& onLine)
{
    ByteSource source(read);
    char buffer[BufferSize];
    qsizetype length = 0;
    qsizetype scanned = 0; // bytes already known to hold no end-of-text mark
    for (;;) {
        length = source.fill(buffer, length, BufferSize);
        for (qsizetype i = scanned; i < length; ++i) {
            if (buffer[i] == CtrlZ || buffer[i] == '\0') {
                TakeLines(QByteArrayView(buffer, i), onLine);
                return;
            }
        }
        if (length < BufferSize || source.atEnd()) {
            TakeLines(QByteArrayView(buffer, length), onLine);
            return;
        }
        qsizetype lastFeed = BufferSize - 1;
        while (lastFeed > 0 && buffer[lastFeed] != '\n')
            --lastFeed;
        if (lastFeed == 0)
            throw Exception(QStringLiteral("Zeile zu lang"));
        TakeLines(QByteArrayView(buffer, lastFeed + 1), onLine);
        length = BufferSize - (lastFeed + 1);
        std::memmove(buffer, buffer + lastFeed + 1, size_t(length));
        scanned = length;
    }
}

TextLineFile::TextLineFile(const QString& fileName)
    : fileName_(fileName), file_(OpenTextFileForReading(fileName))
{
}

void TextLineFile::readLines(const LineEvent& onLine)
{
    const ReadBytes read = [this](char* buffer, qsizetype size) {
        return ReadTextFile(file_.fd(), buffer, size, fileName_);
    };
    ReadTextLines(read, onLine);
}

void ReadLines(const QString& fileName, const LineEvent& onLine)
{
    TextLineFile(fileName).readLines(onLine);
}

QStringList LoadLines(const QString& fileName)
{
    QStringList lines;
    ReadLines(fileName, [&](const QString& line) { lines.append(line); });
    return lines;
}
