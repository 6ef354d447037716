// SPDX-License-Identifier: GPL-3.0-or-later
#include "InFreshFolder.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/Exception.h"
#include "platform/vcl/TextFileLines.h"
#include "platform/vcl/TextFileMemo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class TextFileRead : public InFreshFolder {};

// Counts the entries of /proc/self/fd. Reading that folder can itself hold a descriptor, so the
// number means something only when compared with another call: equal counts before and after show
// that nothing stayed open.
int OpenDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files).size()); }

// Both fields can be filled at once: lines handed over before an error stay in the list, as in the
// case of "*.a" followed by a line of 5000 bytes.
struct Outcome {
    QStringList lines;
    QString error; // empty when reading ended normally
};

Outcome ReadFile(const QString& name)
{
    Outcome o;
    try {
        ReadLines(name, [&](const QString& line) { o.lines.append(line); });
    } catch (const Exception& e) {
        o.error = e.Message;
    }
    return o;
}

// The same reader over a source that gives at most chunk bytes per call.
Outcome ReadChunked(const QByteArray& bytes, qsizetype chunk)
{
    qsizetype pos = 0;
    const ReadBytes read = [&](char* buffer, qsizetype size) {
        // Never more than the buffer holds, the chunk allows or the source still has. Ten bytes in
        // chunks of 7 arrive as 7, 3 and then 0, and the 0 marks the end.
        const qsizetype n = std::min({size, chunk, bytes.size() - pos});
        std::memcpy(buffer, bytes.constData() + pos, size_t(n));
        pos += n;
        return n;
    };
    Outcome o;
    try {
        ReadTextLines(read, [&](const QString& line) { o.lines.append(line); });
    } catch (const Exception& e) {
        o.error = e.Message;
    }
    return o;
}

// Folds text and message into one string, so that the table needs a single memo column for
// accepted and refused files.
QString MemoOrError(const QString& name)
{
    try {
        return LoadMemoText(name);
    } catch (const Exception& e) {
        return QStringLiteral("error: ") + e.Message;
    }
}

QByteArray Repeat(char c, int n) { return QByteArray(n, c); }
// Expected text goes through the program's own codec, so the case with high bytes checks that the
// reader decodes as AnsiToString does, not which characters the codec yields.
QString Latin(const QByteArray& b) { return AnsiToString(b); }

// A mask list of about 40 KB whose lines vary in length, so line breaks fall
// at every offset of the 4096-byte buffer.
QByteArray LargeMaskList(QStringList& lines)
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 40 * 1024; ++i) {
        const QByteArray line = "*." + Repeat('a', i % 41) + QByteArray::number(i);
        lines.append(QString::fromLatin1(line));
        bytes += line + "\r\n";
    }
    return bytes;
}

struct FileCase {
    const char* name;
    QByteArray bytes;
    QStringList lines;
    QString linesError;
    QString memo; // "error: " and the message for a refused file
};

// The two readers differ on the same bytes. The line reader cuts a line to 255 characters, stops
// at Ctrl-Z and refuses a line that outgrows 4096 bytes; the memo keeps long lines and Ctrl-Z,
// turns each break into CR LF and refuses files by size. Both end at a NUL.
std::vector<FileCase> MaskListCases()
{
    QByteArray high;
    for (int b = 0x80; b <= 0xFF; ++b)
        high.append(char(b));
    QStringList largeLines;
    const QByteArray large = LargeMaskList(largeLines);
    const QString x255 = QString(255, u'x');
    const QString y255 = QString(255, u'y');

    // Sizes are chosen around the 4096-byte buffer. In "CR LF across a refill", 3 + 4092 bytes put
    // the CR at the last byte of the first buffer and the LF at the start of the next; the pair
    // must still count as one break. Bytes with a NUL inside need an explicit length, since a
    // plain literal would end there.
    return {
        {"CR LF", "*.doc\r\n*.txt\r\n", {"*.doc", "*.txt"}, {}, "*.doc\r\n*.txt\r\n"},
        {"LF only", "*.doc\n*.txt\n", {"*.doc", "*.txt"}, {}, "*.doc\r\n*.txt\r\n"},
        {"CR only", "*.doc\r*.txt\r", {"*.doc", "*.txt"}, {}, "*.doc\r\n*.txt\r\n"},
        {"mixed breaks", "a\r\n\nb\r\rc\n\r", {"a", "", "b", "", "c", ""}, {}, "a\r\n\r\nb\r\n\r\nc\r\n\r\n"},
        {"no final break", "*.doc\r\n*.txt", {"*.doc", "*.txt"}, {}, "*.doc\r\n*.txt"},
        {"final empty line", "*.doc\r\n\r\n", {"*.doc", ""}, {}, "*.doc\r\n\r\n"},
        {"empty file", "", {}, {}, ""},
        {"only a break", "\r\n", {""}, {}, "\r\n"},
        {"300-character line", Repeat('x', 300) + "\r\n*.b", {x255, "*.b"}, {}, QString(300, u'x') + "\r\n*.b"},
        {"empty and repeated lines", "*.a\r\n\r\n*.a\r\n\r\n*.a", {"*.a", "", "*.a", "", "*.a"}, {}, "*.a\r\n\r\n*.a\r\n\r\n*.a"},
        {"control characters stay", "a\tb\x01\x1B\x7F\r\n", {"a\tb\x01\x1B\x7F"}, {}, "a\tb\x01\x1B\x7F\r\n"},
        {"Ctrl-Z mid-line", "*.a\r\n*.b\x1A*.c\r\n*.d\r\n", {"*.a", "*.b"}, {}, "*.a\r\n*.b\x1A*.c\r\n*.d\r\n"},
        {"Ctrl-Z at a line start", "*.a\r\n\x1A*.b\n", {"*.a"}, {}, "*.a\r\n\x1A*.b\r\n"},
        {"Ctrl-Z ends an over-long line", Repeat('x', 3000) + "\x1A" + Repeat('x', 3000), {x255}, {},
         QString(3000, u'x') + u'\x1A' + QString(3000, u'x')},
        {"line over 4096 bytes", "*.a\r\n" + Repeat('x', 5000) + "\r\n*.b\r\n", {"*.a"}, "Zeile zu lang",
         "*.a\r\n" + QString(5000, u'x') + "\r\n*.b\r\n"},
        {"CR only beyond 4096 bytes", Repeat('\r', 5000), {}, "Zeile zu lang", QString("\r\n").repeated(5000)},
        {"4096 bytes without break at the end", Repeat('x', 4096), {x255}, {}, QString(4096, u'x')},
        {"4097 bytes without break", Repeat('x', 4097), {}, "Zeile zu lang", QString(4097, u'x')},
        {"line feed only at the first byte", "\n" + Repeat('x', 4096), {}, "Zeile zu lang", "\r\n" + QString(4096, u'x')},
        {"line feed at the last byte", Repeat('x', 4095) + "\ny", {x255, "y"}, {}, QString(4095, u'x') + "\r\ny"},
        {"CR LF across a refill", "ab\n" + Repeat('y', 4092) + "\r\n" + Repeat('q', 10) + "\r\n",
         {"ab", y255, QString(10, u'q')}, {}, "ab\r\n" + QString(4092, u'y') + "\r\n" + QString(10, u'q') + "\r\n"},
        {"40 KB file", large, largeLines, {}, "error: Text ist größer als 32 KB"},
        {"NUL", QByteArray("*.a\r\n*.b\0*.c\r\n*.d", 16), {"*.a", "*.b"}, {}, "*.a\r\n*.b"},
        {"NUL at a line start", QByteArray("*.a\n\0*.b", 8), {"*.a"}, {}, "*.a\r\n"},
        {"bytes 0x80 to 0xFF", "*.a\r\n" + high + "\r\n", {"*.a", Latin(high)}, {}, "*.a\r\n" + Latin(high) + "\r\n"},
    };
}

TEST_F(TextFileRead, MaskListFilesGiveLinesAndMemoText)
{
    for (const FileCase& c : MaskListCases()) {
        SCOPED_TRACE(c.name);
        Write(QStringLiteral("Quendrix.txt"), c.bytes);
        // Taken after Write, so that the comparison at the end of the round covers the readers
        // alone.
        const int descriptors = OpenDescriptors();

        const Outcome read = ReadFile(QStringLiteral("Quendrix.txt"));
        EXPECT_EQ(read.lines, c.lines);
        EXPECT_EQ(read.error, c.linesError);
        // The result must not depend on how the bytes arrive. Chunks of 1 part every CR from its
        // LF; 4095 falls one short of the buffer, so a further read has to fill it.
        for (const qsizetype chunk : {1, 7, 4095}) {
            SCOPED_TRACE(chunk);
            const Outcome chunked = ReadChunked(c.bytes, chunk);
            EXPECT_EQ(chunked.lines, c.lines);
            EXPECT_EQ(chunked.error, c.linesError);
        }
        if (c.linesError.isEmpty()) {
            EXPECT_EQ(LoadLines(QStringLiteral("Quendrix.txt")), c.lines);
        } else {
            try {
                // Here the lines before the error are lost to the caller: LoadLines raises instead
                // of returning a partial list.
                LoadLines(QStringLiteral("Quendrix.txt"));
                ADD_FAILURE() << "LoadLines did not raise";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message, c.linesError);
            }
        }

        EXPECT_EQ(MemoOrError(QStringLiteral("Quendrix.txt")), c.memo);
        EXPECT_EQ(OpenDescriptors(), descriptors) << "a file stayed open";
    }
}

TEST_F(TextFileRead, MemoTakesFilesUpTo32758Bytes)
{
    const QByteArray limit = Repeat('m', 32758);
    Write(QStringLiteral("Quendrix.txt"), limit);
    EXPECT_EQ(LoadMemoText(QStringLiteral("Quendrix.txt")), QString::fromLatin1(limit));

    Write(QStringLiteral("Quendrix.txt"), limit + "m");
    EXPECT_EQ(MemoOrError(QStringLiteral("Quendrix.txt")), QStringLiteral("error: Text ist größer als 32 KB"));
    // The limit is the file's size, not the text before a NUL.
    Write(QStringLiteral("Quendrix.txt"), QByteArray("a\0", 2) + limit);
    EXPECT_EQ(MemoOrError(QStringLiteral("Quendrix.txt")), QStringLiteral("error: Text ist größer als 32 KB"));
}

TEST_F(TextFileRead, WhatCannotBeOpenedIsReportedWithTheNameAsGiven)
{
    // Has to exist for the name with the NUL inside: a name cut at the NUL would open this file
    // and no error would come.
    Write(QStringLiteral("Quendrix.txt"), "*.a\r\n");
    // On Linux a plain read-only open of a folder succeeds, so the refusal needs more than a
    // failed open.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("Ordner.txt")));
    ASSERT_EQ(::mkfifo("Rohr.txt", 0600), 0);
    const QString cases[] = {
        QStringLiteral("Fehlt.txt"),
        QStringLiteral("Masken für Grüße.txt"),
        QStringLiteral("Ordner.txt"),
        QStringLiteral("Rohr.txt"), // must not wait for a writer
        QString::fromUtf16(u"Quendrix.txt\0x", 14), // the NUL must not cut the name
        QString(),
    };
    const int descriptors = OpenDescriptors();
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        const QString expected = QStringLiteral("Kann Datei %1 nicht öffnen").arg(name);
        bool called = false;
        try {
            ReadLines(name, [&](const QString&) { called = true; });
            ADD_FAILURE() << "ReadLines did not raise";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, expected);
        }
        EXPECT_FALSE(called);
        // Opening alone raises, before a caller has touched its list.
        try {
            TextLineFile file(name);
            ADD_FAILURE() << "opening did not raise";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, expected);
        }
        EXPECT_EQ(MemoOrError(name), QStringLiteral("error: ") + expected);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(TextFileRead, CallersRefusalEndsReadingAfterTheLinesBefore)
{
    Write(QStringLiteral("Quendrix.txt"), "*.a\r\n*.b\r\n*.c\r\n*.d\r\n");
    const int descriptors = OpenDescriptors();
    QStringList taken;
    try {
        // The first two lines are taken and the third, "*.c", is refused. The exception must reach
        // the caller with its own message, and unwinding must still close the file.
        ReadLines(QStringLiteral("Quendrix.txt"), [&](const QString& line) {
            if (taken.size() == 2)
                throw Exception(QStringLiteral("Kann Zeile nicht einfügen"));
            taken.append(line);
        });
        ADD_FAILURE() << "the caller's exception was swallowed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Kann Zeile nicht einfügen"));
    }
    EXPECT_EQ(taken, QStringList({"*.a", "*.b"}));
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(TextFileRead, OpenFileIsReadInASecondStep)
{
    Write(QStringLiteral("Quendrix.txt"), "*.a\r\n*.b");
    // The constructor opens and readLines reads. The file is then removed before the name is
    // written anew, because writing to it directly would change the very file that is held open;
    // after removal the descriptor still leads to the old bytes.
    TextLineFile file(QStringLiteral("Quendrix.txt"));
    // The file is open: replacing it now does not change what is read.
    ASSERT_TRUE(QFile::remove(QStringLiteral("Quendrix.txt")));
    Write(QStringLiteral("Quendrix.txt"), "*.neu");
    QStringList lines;
    file.readLines([&](const QString& line) { lines.append(line); });
    EXPECT_EQ(lines, QStringList({"*.a", "*.b"}));
}

TEST_F(TextFileRead, LinkToAFileIsRead)
{
    Write(QStringLiteral("echt.txt"), "*.a\n");
    // The target is relative and resolves from the folder that holds the link. The memo gains a CR
    // because the file has a bare LF.
    ASSERT_EQ(::symlink("echt.txt", "Quendrix.txt"), 0);
    EXPECT_EQ(LoadLines(QStringLiteral("Quendrix.txt")), QStringList({"*.a"}));
    EXPECT_EQ(LoadMemoText(QStringLiteral("Quendrix.txt")), QStringLiteral("*.a\r\n"));
}

} // namespace
