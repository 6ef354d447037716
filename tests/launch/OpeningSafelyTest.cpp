// SPDX-License-Identifier: GPL-3.0-or-later
// Opening found files safely: names and contents are data. No name becomes
// code, a file runs only when it is a program, media that mark every file
// executable open documents, paths outside the Windows character set still
// lead to their program, and failures show the problem box.
#include "support/FatVolume.h"
#include "LaunchFixture.h"
#include "support/FilePermissions.h"

#include <QDir>
#include <QMessageBox>

#include <dirent.h>
#include <sys/stat.h>

using namespace launchtest;

namespace {

int ThreadCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QByteArray ViewerBinary()
{
    QFile viewer(QStringLiteral(QX_LAUNCH_VIEWER));
    return viewer.open(QIODevice::ReadOnly) ? viewer.readAll() : QByteArray();
}

void WriteMode(const QByteArray& path, const QByteArray& content, mode_t mode)
{
    QFile file(QFile::decodeName(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.constData();
    ASSERT_EQ(file.write(content), content.size());
    file.close();
    ASSERT_EQ(::chmod(path.constData(), mode), 0);
}

// A file that proves it ran: it creates "gestartet" in its folder.
const QByteArray RunMark = "gestartet";

// The default application of the entry behind `sh -c "<viewer> %f"` gets
// every name as one unchanged path, and nothing of the name runs.
TEST_F(LaunchTest, AShellInTheViewersEntryNeverRunsAFoundName)
{
    const QList<QByteArray> names = {
        "$(touch gehackt).qxs", "`touch gehackt`.qxs", "it's.qxs", "\"doppelt\" 'einfach'.qxs",
        "Zeile\nzwei.qxs",      "-rf.qxs",             "back\\slash $HOME ;x|y&z.qxs",
    };
    for (const QByteArray& name : names)
        tree.rawFile("Start/Shell/" + name, "x");
    Start();
    Search(QStringLiteral("*.qxs"), true);
    ASSERT_EQ(Entries().size(), names.size());

    QList<QByteArray> received;
    for (int row = 0; row < Entries().size(); ++row) {
        const pid_t viewer = OpenAndEnd(row);
        ASSERT_NE(viewer, 0) << Entries()[row].toStdString();
        const QList<QByteArray> arguments = records->arguments(viewer);
        EXPECT_EQ(arguments.size(), 2) << Entries()[row].toStdString();
        EXPECT_EQ(arguments.value(0), ViewerProgram());
        received << arguments.value(1);
    }
    QList<QByteArray> expected;
    for (const QByteArray& name : names)
        expected << Host(QStringLiteral("Start/Shell")) + '/' + name;
    std::sort(expected.begin(), expected.end());
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(catcher->boxes.isEmpty());
    for (const QByteArray& folder : {ApplicationsDir(), Host(QStringLiteral("Start")), Host(QStringLiteral("Start/Shell"))})
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(folder + "/gehackt"))) << folder.constData();
}

// What the double-click does with files that carry the execute bit: a
// program without a document name runs, as the job says; a document opens in
// its viewer whatever its content; a desktop entry never runs.
TEST_F(LaunchTest, OnlyAProgramRunsADocumentOpensInItsViewer)
{
    const QByteArray folder = QFile::encodeName(tree.path(QStringLiteral("Start/Ablage")));
    QDir().mkpath(QFile::decodeName(folder));
    const QByteArray script = "#!/bin/sh\ntouch " + RunMark + "\nexec \"" + ViewerProgram() + "\" " + RunMark + " \"$@\"\n";
    WriteMode(folder + "/starten", script, 0755);
    WriteMode(folder + "/rechnung.txt", script, 0755);
    WriteMode(folder + "/elf.txt", ViewerBinary(), 0755);
    WriteMode(folder + "/notiz.desktop",
              "[Desktop Entry]\nType=Application\nName=Notiz\nExec=touch " + RunMark + "\n", 0755);
    Start();
    Search(QStringLiteral("*"), true);
    const QByteArray ablage = Host(QStringLiteral("Start/Ablage"));

    struct Case {
        const char* name;
        QList<QByteArray> arguments; // empty: no viewer starts
        QByteArray workingDirectory;
    };
    const QList<Case> cases = {
        {"starten", {ViewerProgram(), RunMark, ablage + "/starten"}, ablage},
        {"rechnung.txt", {ViewerProgram(), ablage + "/rechnung.txt"}, Canonical(ApplicationsDir())},
        {"elf.txt", {ViewerProgram(), ablage + "/elf.txt"}, Canonical(ApplicationsDir())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t viewer = OpenAndEnd(RowOf(QString::fromLatin1(c.name)));
        EXPECT_EQ(records->arguments(viewer), c.arguments);
        EXPECT_EQ(records->workingDirectory(viewer), c.workingDirectory);
        const bool shouldRun = QByteArray(c.name) == "starten";
        EXPECT_EQ(QFile::remove(QFile::decodeName(ablage + '/' + RunMark)), shouldRun);
    }
    EXPECT_TRUE(catcher->boxes.isEmpty());

    // No application of this world opens desktop entries: the lookup finds
    // none, and the launch of what it left fails.
    const int before = records->count();
    DoubleClick(RowOf(QStringLiteral("notiz.desktop")));
    ASSERT_EQ(catcher->boxes.size(), 1);
    EXPECT_EQ(catcher->boxes[0].caption, QStringLiteral("Problem"));
    EXPECT_EQ(catcher->boxes[0].text, QStringLiteral("Datei wurde nicht gefunden."));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(ablage + '/' + RunMark))) << "the desktop entry ran";
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(Host(QStringLiteral("Start")) + '/' + RunMark)));
    EXPECT_EQ(records->count(), before);
}

// On a FAT medium every file has the execute bit; its documents still open
// in their viewer, a script among them too.
TEST_F(LaunchTest, DocumentsOnAFatMediumOpenInTheirViewer)
{
    FatVolume stick(QFile::encodeName(tree.path(QStringLiteral("stick.img"))),
                    QFile::encodeName(tree.path(QStringLiteral("Start/Stick"))));
    if (!stick.Problem().isEmpty())
        GTEST_SKIP() << stick.Problem().toStdString();
    const QByteArray mount = Host(QStringLiteral("Start/Stick"));
    // FAT keeps no modes: the files are as the medium makes them.
    tree.file(QStringLiteral("Start/Stick/brief.txt"), "Sehr geehrte Damen und Herren\n");
    tree.file(QStringLiteral("Start/Stick/skript.txt"), "#!/bin/sh\ntouch " + RunMark + "\n");
    struct stat st;
    ASSERT_EQ(::stat((mount + "/brief.txt").constData(), &st), 0);
    ASSERT_TRUE(st.st_mode & S_IXUSR) << "the medium does not mark its files executable";
    Start();
    Search(QStringLiteral("*.txt"), true);

    for (const char* name : {"brief.txt", "skript.txt"}) {
        SCOPED_TRACE(name);
        const pid_t viewer = OpenAndEnd(RowOf(QString::fromLatin1(name)));
        EXPECT_EQ(records->arguments(viewer), (QList<QByteArray>{ViewerProgram(), mount + '/' + name}));
    }
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(mount + '/' + RunMark)));
    EXPECT_TRUE(catcher->boxes.isEmpty());
}

// The viewer's desktop entry lies in a folder named "Ωmega łódź": the lookup
// buffer holds "?" for both, and the launch still finds that very program.
TEST_F(LaunchTest, AViewerInAFolderOutsideTheWindowsCharacterSetIsFoundAndStarted)
{
    tree.file(QStringLiteral("Start/Fremd/brief.qxw"), "x");
    Start();
    Search(QStringLiteral("*.qxw"), true);
    const pid_t viewer = OpenAndEnd(RowOf(QStringLiteral("brief.qxw")));
    EXPECT_EQ(records->arguments(viewer), (QList<QByteArray>{ForeignViewerProgram(), Host(QStringLiteral("Start/Fremd/brief.qxw"))}));
    EXPECT_TRUE(catcher->boxes.isEmpty());
    EXPECT_EQ(records->workingDirectory(viewer), Canonical(ForeignViewerEntry().left(ForeignViewerEntry().lastIndexOf('/'))));
}

// A script we may execute but not read starts a process whose interpreter
// cannot open it: the launch reports that in the problem box, and the wait
// ends at once.
TEST_F(LaunchTest, AScriptThatCannotBeReadGivesTheProblemBox)
{
    RUN_WITH_FILE_PERMISSIONS();
    const QByteArray folder = QFile::encodeName(tree.path(QStringLiteral("Start/Geheim")));
    QDir().mkpath(QFile::decodeName(folder));
    WriteMode(folder + "/starten", "#!/bin/sh\ntouch " + RunMark + "\n", 0111);
    Start();
    Search(QStringLiteral("*"), true);
    DoubleClick(RowOf(QStringLiteral("starten")));
    ASSERT_EQ(catcher->boxes.size(), 1);
    EXPECT_EQ(catcher->boxes[0].caption, QStringLiteral("Problem"));
    EXPECT_EQ(catcher->boxes[0].text, QStringLiteral("Fehler beim gemeinsamen Zugriff auf eine Datei im Netz oder Fehler "
                                                     "beim Zugriff auf eine gesperrte Datei im Netz."));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(folder + '/' + RunMark)));
    EXPECT_TRUE(ZombieChildren().isEmpty());
}

// Waiting needs no thread of its own and leaves no zombie: the handler
// returns with the viewer already reaped.
TEST_F(LaunchTest, TheWaitAddsNoThreadAndLeavesNoZombie)
{
    tree.file(QStringLiteral("Start/Warten/brief.txt"), "x");
    Start();
    Search(QStringLiteral("*.txt"), true);
    const int row = RowOf(QStringLiteral("brief.txt"));
    // The first launch lets the libraries start whatever threads they keep.
    ASSERT_NE(OpenAndEnd(row), 0);

    Script script(*records);
    const int before = ThreadCount();
    int during = 0;
    pid_t viewer = 0;
    const QList<pid_t> earlier = records->pids();
    script.Then([&] { return (viewer = NewViewer(earlier)) != 0; }, [&] {
        during = ThreadCount();
        records->stop(viewer);
    });
    DoubleClick(row);
    EXPECT_TRUE(script.Done() && !script.TimedOut());
    EXPECT_EQ(during, before);
    EXPECT_FALSE(Alive(viewer));
    EXPECT_TRUE(ZombieChildren().isEmpty()) << ZombieChildren().size() << " zombie(s) right after the wait";
}

} // namespace
