// SPDX-License-Identifier: GPL-3.0-or-later
// FindExecutable, ShellExecute and GetModuleUsage on DOS paths, as the
// program calls them.
#include "ShellSupport.h"

#include "platform/dos/Drives.h"
#include "platform/dos/HostPath.h"
#include "platform/rtl/FileName.h"
#include "platform/win/ModuleUsage.h"
#include "platform/win/Shell.h"
#include "support/TempTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace shelltest;

namespace {

constexpr int BufferSize = 250;

struct Lookup {
    int code = 0;
    QByteArray text;     // the buffer up to its first NUL
    bool untouched = false;
};

Lookup lookUp(const QString& file, const QString& directory)
{
    char buffer[BufferSize];
    std::memset(buffer, ' ', BufferSize - 1);
    buffer[BufferSize - 1] = '\0';
    Lookup result;
    result.code = FindExecutable(file, directory, buffer);
    result.text = QByteArray(buffer);
    result.untouched = result.text == QByteArray(BufferSize - 1, ' ');
    return result;
}

// Directory and name of a DOS path, as the program takes them apart: the
// directory loses its closing backslash, so a root leaves "d:".
QPair<QString, QString> splitDos(const QString& path)
{
    QString directory = ExtractFilePath(path);
    if (directory.endsWith(QLatin1Char('\\')))
        directory.chop(1);
    return {directory, ExtractFileName(path)};
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = qgetenv("QUENDRIX_DRIVES");
        setenv("QUENDRIX_DRIVES", ("c=/;d=" + tree.rootBytes()).constData(), 1);
        ReloadDriveTable();
    }
    void TearDown() override
    {
        if (previous_.isEmpty())
            unsetenv("QUENDRIX_DRIVES");
        else
            setenv("QUENDRIX_DRIVES", previous_.constData(), 1);
        ReloadDriveTable();
    }

    QByteArray host(const char* relative) const { return tree.rootBytes() + '/' + relative; }
    Lookup lookUpHost(const QByteArray& hostPath) const
    {
        const auto [directory, name] = splitDos(DosPathOf(hostPath));
        return lookUp(name, directory);
    }
    // Starts the program the way the program does: the program's bare name
    // in its own directory, the document's full DOS path as the parameter.
    quintptr launch(const QByteArray& programHost, const QByteArray& documentHost) const
    {
        const auto [directory, name] = splitDos(DosPathOf(programHost));
        return ShellExecute(nullptr, nullptr, name, DosPathOf(documentHost), directory, SW_SHOWNORMAL);
    }

    TempTree tree;

private:
    QByteArray previous_;
};

TEST_F(Shell, FindsTheProgramOfADocument)
{
    tree.file(QStringLiteral("Docs/Brief.txt"), "Sehr geehrte Damen und Herren");
    tree.file(QStringLiteral("Notiz.txt"), "im Wurzelverzeichnis");
    tree.file(QStringLiteral("Docs/Bild.qxp"), "picture");
    tree.file(QStringLiteral("Docs/Ohne Endung"), "plain words, no extension");
    WriteFile(host("Docs/fat.txt"), "on a FAT medium every file may be executed", 0755);
    WriteFile(host("Docs/not-yet.sh"), "#!/bin/sh\necho not executable\n", 0644);
    const QByteArray viewer = DosPathOf(ViewerEntry()).toLatin1();
    const QByteArray picture = DosPathOf(PictureEntry()).toLatin1();

    struct Case {
        QString file;
        QString directory;
        QByteArray program;
    };
    const QList<Case> cases = {
        {QStringLiteral("Brief.txt"), QStringLiteral("d:\\Docs"), viewer},
        {QStringLiteral("brief.txt"), QStringLiteral("d:\\docs"), viewer}, // the list shows lower case
        {QStringLiteral("Notiz.txt"), QStringLiteral("d:"), viewer},       // a root is just the drive
        {QStringLiteral("Bild.qxp"), QStringLiteral("d:\\Docs"), picture}, // a mimeapps.list default
        {QStringLiteral("Ohne Endung"), QStringLiteral("d:\\Docs"), viewer},
        {QStringLiteral("fat.txt"), QStringLiteral("d:\\Docs"), viewer},
        {QStringLiteral("not-yet.sh"), QStringLiteral("d:\\Docs"), viewer},
    };
    for (const Case& c : cases) {
        const Lookup found = lookUp(c.file, c.directory);
        EXPECT_GT(found.code, 32) << qPrintable(c.file);
        EXPECT_EQ(found.text, c.program) << qPrintable(c.file);
    }
}

// A found file runs as a program only when its content makes it one, it has
// the execute bit and its name claims no document type; every other file is
// a document, execute bit or not, and a desktop entry never runs itself.
TEST_F(Shell, OnlyAProgramByContentAndNameIsItsOwnProgram)
{
    QFile binary(QX_TEST_VIEWER);
    ASSERT_TRUE(binary.open(QIODevice::ReadOnly));
    const QByteArray elf = binary.readAll();
    const QByteArray script = "#!/bin/sh\necho hallo\n";
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=S\nExec=touch gestartet\n";
    const QByteArray viewer = DosPathOf(ViewerEntry()).toLatin1();
    const QByteArray itself; // the file's own path
    struct Case {
        const char* name;
        QByteArray content;
        int mode;
        QByteArray program;
    };
    const QList<Case> cases = {
        {"starten", script, 0755, itself},            // no type from the name
        {"run.sh", script, 0755, itself},             // a script type
        {"viewer", elf, 0755, itself},
        {"rechnung.txt", script, 0755, viewer},       // the name claims a document
        {"elf.txt", elf, 0755, viewer},
        {"ohne Programm", "nur Text\n", 0755, viewer}, // executable, but no program
        {"nicht ausführbar", script, 0644, viewer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = host("Tools/") + c.name;
        WriteFile(path, c.content, c.mode);
        const Lookup found = lookUpHost(path);
        EXPECT_GT(found.code, 32);
        EXPECT_EQ(found.text, c.program.isEmpty() ? DosPathOf(path).toLatin1() : c.program);
    }
    // No application of this world opens desktop entries.
    for (const char* name : {"Start.desktop", "START.DESKTOP"}) {
        WriteFile(host("Tools/") + name, entry, 0755);
        const Lookup found = lookUpHost(host("Tools/") + name);
        EXPECT_EQ(found.code, SE_ERR_NOASSOC) << name;
        EXPECT_TRUE(found.untouched) << name;
    }
}

TEST_F(Shell, ALookupThatFailsLeavesTheBufferAlone)
{
    tree.file(QStringLiteral("Docs/Waise.qxo"), QByteArray("\x00\x01\x02\x03", 4));
    // A desktop entry that is not marked executable is a document, and none
    // of our applications opens desktop entries.
    tree.file(QStringLiteral("Docs/Fremd.desktop"), "[Desktop Entry]\nType=Application\nName=F\nExec=true\n");
    tree.file(QStringLiteral("Docs/Tief.qxl"), "x");
    struct Case {
        QString file;
        QString directory;
        int code;
    };
    const QList<Case> cases = {
        {QStringLiteral("Waise.qxo"), QStringLiteral("d:\\Docs"), SE_ERR_NOASSOC},
        {QStringLiteral("Fremd.desktop"), QStringLiteral("d:\\Docs"), SE_ERR_NOASSOC},
        // The application's path would not fit into 249 bytes.
        {QStringLiteral("Tief.qxl"), QStringLiteral("d:\\Docs"), SE_ERR_NOASSOC},
        {QStringLiteral("Fehlt.txt"), QStringLiteral("d:\\Docs"), SE_ERR_FNF},
        {QStringLiteral("Fehlt.txt"), QStringLiteral("d:\\Nirgends"), SE_ERR_PNF},
        {QString(249, QLatin1Char(' ')), QString(), SE_ERR_FNF},
    };
    for (const Case& c : cases) {
        const Lookup found = lookUp(c.file, c.directory);
        EXPECT_EQ(found.code, c.code) << qPrintable(c.file);
        EXPECT_TRUE(found.untouched) << qPrintable(c.file) << ": " << found.text.constData();
    }
    ASSERT_GT(DosPathOf(LongEntry()).size(), 249);
}

TEST_F(Shell, TheProgramPathIsInTheWindowsCharacterSet)
{
    tree.file(QStringLiteral("Umlaut.qxum"), "x");
    const Lookup found = lookUp(QStringLiteral("Umlaut.qxum"), QStringLiteral("d:"));
    ASSERT_GT(found.code, 32);
    // "Bücher €uro łódź": ü and ó are Latin-1, € is 0x80 in Windows-1252,
    // ł and ź do not exist there.
    EXPECT_TRUE(found.text.contains("\\B\xfc" "cher \x80uro ?\xf3" "d?\\applications\\qx-umlaut.desktop"))
        << found.text.constData();
    EXPECT_EQ(found.text.size(), DosPathOf(UmlautEntry()).size());

    // The text leads back to the exact program: ShellExecute starts it in
    // its own folder, as the program derives both from the buffer.
    Records records;
    // Decoded as the program decodes it; 0x80, the euro sign, is the one byte here outside Latin-1.
    const QString program = QString::fromLatin1(found.text).replace(QChar(0x80), QChar(0x20AC));
    const auto [directory, file] = splitDos(program);
    const quintptr instance = ShellExecute(nullptr, nullptr, file, QStringLiteral("d:\\Umlaut.qxum"), directory,
                                           SW_SHOWNORMAL);
    ASSERT_GT(instance, 32u);
    ASSERT_TRUE(records.waitForCount(1));
    const pid_t pid = records.pids().value(0);
    EXPECT_EQ(records.arguments(pid), (QList<QByteArray>{ViewerProgram(), host("Umlaut.qxum")}));
    EXPECT_EQ(records.workingDirectory(pid), UmlautEntry().left(UmlautEntry().lastIndexOf('/')));
}

TEST_F(Shell, TheDocumentArrivesAsOneUnchangedArgument)
{
    const QList<QByteArray> names = {
        "mit Leerzeichen.txt",
        "\"doppelt\" und 'einfach'.txt",
        "$(touch gehackt) `id` ${HOME}.txt",
        "-rf.txt",
        "--help.txt",
        "semi;kolon|rohr&und>gross<klein.txt",
        "back\\slash:doppel.txt",
        "%f %u %%.txt",
        "kein-utf8-\xff\xfe\xe4.txt",
    };
    tree.dir(QStringLiteral("Docs"));
    for (const QByteArray& name : names) {
        Records records;
        const QByteArray document = host("Docs/") + name;
        tree.rawFile("Docs/" + name, "Inhalt");

        // The association's desktop entry ...
        const Lookup found = lookUpHost(document);
        ASSERT_GT(found.code, 32) << name.constData();
        const QString program = QString::fromLatin1(found.text);
        const auto [directory, file] = splitDos(program);
        const quintptr viaEntry = ShellExecute(nullptr, nullptr, file, DosPathOf(document), directory, SW_SHOWNORMAL);
        // ... and the program file itself.
        const quintptr direct = launch(ViewerProgram(), document);
        ASSERT_GT(viaEntry, 32u) << name.constData();
        ASSERT_GT(direct, 32u) << name.constData();
        ASSERT_TRUE(records.waitForCount(2)) << name.constData();
        QList<QByteArray> folders;
        for (const pid_t pid : records.pids()) {
            EXPECT_EQ(records.arguments(pid), (QList<QByteArray>{ViewerProgram(), document})) << name.constData();
            folders.append(records.workingDirectory(pid));
        }
        // Each started in its program's own directory.
        std::sort(folders.begin(), folders.end());
        QList<QByteArray> expected{ApplicationsDir(), ViewerProgram().left(ViewerProgram().lastIndexOf('/'))};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folders, expected) << name.constData();
    }
}

TEST_F(Shell, StartsInTheRootWhenTheProgramLiesThere)
{
    Records records;
    QFile binary(QX_TEST_VIEWER);
    ASSERT_TRUE(binary.open(QIODevice::ReadOnly));
    WriteExecutable(host("viewer"), binary.readAll());
    tree.file(QStringLiteral("Docs/a.txt"));
    const quintptr instance = ShellExecute(nullptr, "open", QStringLiteral("VIEWER"), QStringLiteral("d:\\docs\\a.txt"),
                                           QStringLiteral("d:"), SW_SHOWNORMAL);
    ASSERT_GT(instance, 32u);
    ASSERT_TRUE(records.waitForCount(1));
    const pid_t pid = records.pids().value(0);
    EXPECT_EQ(records.workingDirectory(pid), tree.rootBytes());
    EXPECT_EQ(records.arguments(pid), (QList<QByteArray>{host("viewer"), host("Docs/a.txt")}));
}

TEST_F(Shell, AnExecutableDocumentRunsItself)
{
    Records records;
    WriteExecutable(host("Tools/selbst.sh"), "#!/bin/sh\nexec \"" + ViewerProgram() + "\" \"$0\" \"$@\"\n");
    const Lookup found = lookUpHost(host("Tools/selbst.sh"));
    ASSERT_GT(found.code, 32);
    const auto [directory, file] = splitDos(QString::fromLatin1(found.text));
    const quintptr instance =
        ShellExecute(nullptr, nullptr, file, DosPathOf(host("Tools/selbst.sh")), directory, SW_SHOWNORMAL);
    ASSERT_GT(instance, 32u);
    ASSERT_TRUE(records.waitForCount(1));
    const pid_t pid = records.pids().value(0);
    EXPECT_EQ(records.arguments(pid),
              (QList<QByteArray>{ViewerProgram(), host("Tools/selbst.sh"), host("Tools/selbst.sh")}));
    EXPECT_EQ(records.workingDirectory(pid), host("Tools"));
}

TEST_F(Shell, LaunchErrorsHaveTheirCodes)
{
    tree.file(QStringLiteral("Docs/a.txt"));
    WriteFile(host("Tools/plain"), "#!/bin/sh\n", 0644);
    WriteExecutable(host("Tools/kaputt"), QByteArray("\x01\x02\x03\x04 no program"));
    WriteFile(host("Tools/Kaputt.desktop"), "[Desktop Entry]\nType=Application\nName=K\n");
    const QString doc = QStringLiteral("d:\\Docs\\a.txt");
    struct Case {
        const char* operation;
        QString file;
        QString directory;
        int code;
    };
    const QList<Case> cases = {
        // What the program launches when the lookup wrote nothing.
        {nullptr, QString(249, QLatin1Char(' ')), QString(), SE_ERR_FNF},
        {nullptr, QStringLiteral("fehlt"), QStringLiteral("d:\\Tools"), SE_ERR_FNF},
        {nullptr, QStringLiteral("plain"), QStringLiteral("d:\\Nirgends"), SE_ERR_PNF},
        {nullptr, QStringLiteral("plain"), QStringLiteral("q:\\Tools"), SE_ERR_PNF}, // no such drive
        {nullptr, QStringLiteral("plain"), QStringLiteral("d:\\Tools"), SE_ERR_ACCESSDENIED},
        {nullptr, QStringLiteral("kaputt"), QStringLiteral("d:\\Tools"), SE_ERR_BADFORMAT},
        {nullptr, QStringLiteral("Kaputt.desktop"), QStringLiteral("d:\\Tools"), SE_ERR_BADFORMAT},
        {"print", QStringLiteral("qx-viewer"), DosPathOf(ViewerProgram()).section(QLatin1Char('\\'), 0, -2),
         SE_ERR_NOASSOC},
    };
    for (const Case& c : cases) {
        const quintptr result = ShellExecute(nullptr, c.operation, c.file, doc, c.directory, SW_SHOWNORMAL);
        EXPECT_EQ(result, quintptr(c.code)) << qPrintable(c.file) << " in " << qPrintable(c.directory);
        EXPECT_EQ(GetModuleUsage(result), 0);
    }
}

TEST_F(Shell, TheUsageCountFollowsTheLaunchedProgram)
{
    Records records;
    tree.file(QStringLiteral("a.txt"));
    const Lookup found = lookUp(QStringLiteral("a.txt"), QStringLiteral("d:"));
    ASSERT_GT(found.code, 32);
    const auto [directory, file] = splitDos(QString::fromLatin1(found.text));
    const quintptr instance =
        ShellExecute(nullptr, nullptr, file, QStringLiteral("d:\\a.txt"), directory, SW_SHOWNORMAL);
    ASSERT_GT(instance, 32u);
    ASSERT_TRUE(records.waitForCount(1));
    EXPECT_EQ(GetModuleUsage(instance), 1);
    records.stopAll();
    EXPECT_TRUE(WaitUntil([&] { return GetModuleUsage(instance) == 0; }));
    EXPECT_TRUE(WaitUntil([] { return ZombieChildren().isEmpty(); }));
}

} // namespace
