// SPDX-License-Identifier: GPL-3.0-or-later
#include "LaunchWorld.h"

#include "platform/dos/Drives.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace launchtest {
namespace {

// The only content types the tests know, so that no application of the
// machine running them can answer instead of the test viewers.
const char mimeTypes[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="text/plain">
    <comment>plain text document</comment>
    <glob pattern="*.txt"/>
  </mime-type>
  <mime-type type="application/x-qx-second">
    <comment>document of the second viewer</comment>
    <glob pattern="*.qxv"/>
  </mime-type>
  <mime-type type="application/x-qx-orphan">
    <comment>a type no application handles</comment>
    <glob pattern="*.qxo"/>
  </mime-type>
  <mime-type type="application/x-qx-shell">
    <comment>opened through a shell in the Exec line</comment>
    <glob pattern="*.qxs"/>
  </mime-type>
  <mime-type type="application/x-qx-foreign">
    <comment>opened by a viewer in a folder outside the Windows character set</comment>
    <glob pattern="*.qxw"/>
  </mime-type>
  <mime-type type="application/x-desktop">
    <comment>desktop entry</comment>
    <glob pattern="*.desktop"/>
  </mime-type>
</mime-info>
)";

// An unreadable file and an empty one both come back as an empty array, which PrepareWorld takes
// as "not built".
QByteArray readAll(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QByteArray& path, const QByteArray& content, mode_t mode = 0644)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    // The close flushes the data and gives up the write handle; Linux refuses to execute a program
    // file that is still open for writing.
    file.close();
    // chmod sets the mode exactly, whatever the umask took away when the file was created.
    return ::chmod(path.constData(), mode) == 0;
}

// Runs a tool of the machine, without a shell; its exit status or -1.
int run(const QList<QByteArray>& argv)
{
    const pid_t pid = StartForeign(argv);
    if (pid < 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait before the tool has ended, so EINTR just waits again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool killed by a signal has no exit status and gives -1, so callers need only compare with
    // 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An entry that hands the document over as a file name (%f): no URI, so
// every byte of the name must arrive as it is.
QByteArray entryText(const char* name, const QByteArray& program, const char* mimeType)
{
    QByteArray text = "[Desktop Entry]\nType=Application\nName=";
    text += name;
    // The quotes keep a program path with a space in one piece, as in the folder of
    // ForeignFolder(); %f stays outside them, as an argument of its own.
    text += "\nExec=\"" + program + "\" %f\nNoDisplay=true\n";
    // Without a MimeType line update-desktop-database lists the entry for no type, so the second
    // viewer is reached only through the default in mimeapps.list.
    if (mimeType)
        text += QByteArray("MimeType=") + mimeType + ";\n";
    return text;
}

// A folder whose name the Windows character set cannot hold: "Ωmega łódź".
QByteArray ForeignFolder() { return Home() + "/\xce\xa9mega \xc5\x82\xc3\xb3" "d\xc5\xba"; }

} // namespace

QByteArray Home() { return QFile::encodeName(TestHome()); }
QByteArray ViewerProgram() { return Home() + "/bin/qx-launch-viewer"; }
QByteArray SecondViewerProgram() { return Home() + "/bin/qx-launch-second"; }
// Read from the environment at each call, so XDG_DATA_HOME must be set before the first use and
// stay the same afterwards.
QByteArray ApplicationsDir() { return qgetenv("XDG_DATA_HOME") + "/applications"; }
QByteArray ViewerEntry() { return ApplicationsDir() + "/qx-launch-viewer.desktop"; }
QByteArray SecondViewerEntry() { return ApplicationsDir() + "/qx-launch-second.desktop"; }
QByteArray ShellEntry() { return ApplicationsDir() + "/qx-launch-shell.desktop"; }
QByteArray ForeignViewerProgram() { return ForeignFolder() + "/bin/qx-launch-foreign"; }
QByteArray ForeignViewerEntry() { return ForeignFolder() + "/share/applications/qx-launch-foreign.desktop"; }

// Each condition chain runs from left to right and stops at the first failure, so folders exist
// before files are written into them. An empty string means success.
QString PrepareWorld()
{
    // With an empty home the paths below would begin at the root, such as "/bin/qx-launch-viewer".
    if (Home().isEmpty())
        return QStringLiteral("no test home");
    // The same bytes are installed under three paths; the tests tell the viewers apart by the
    // program path each one records.
    const QByteArray viewer = readAll(QX_LAUNCH_VIEWER);
    if (viewer.isEmpty())
        return QStringLiteral("the test viewer was not built");
    if (!QDir().mkpath(QFile::decodeName(Home() + "/bin")) || !QDir().mkpath(QFile::decodeName(ForeignFolder() + "/bin"))
        || !writeFile(ViewerProgram(), viewer, 0755) || !writeFile(SecondViewerProgram(), viewer, 0755)
        || !writeFile(ForeignViewerProgram(), viewer, 0755))
        return QStringLiteral("cannot install the test viewers");

    // Nothing of the machine's own types and applications.
    const QByteArray share = Home() + "/share";
    const QByteArray foreignApplications = ForeignFolder() + "/share/applications";
    // The value is replaced, not extended: <home>/share and the foreign share folder, parted by a
    // colon. The foreign entry is found only because its folder is the second item.
    setenv("XDG_DATA_DIRS", (share + ':' + ForeignFolder() + "/share").constData(), 1);
    // update-mime-database compiles the XML files in the packages folder below the directory it is
    // given, so this one must be there before the tool runs.
    if (!QDir().mkpath(QFile::decodeName(share + "/mime/packages"))
        || !writeFile(share + "/mime/packages/quendrix-launch-test.xml", mimeTypes))
        return QStringLiteral("cannot write the MIME types");
    if (run({"update-mime-database", share + "/mime"}) != 0)
        return QStringLiteral("update-mime-database (Debian package shared-mime-info) failed");

    // Only the shell entry has %f inside the quoted command of sh -c, so the document name ends up
    // in text that a shell parses. The other entries receive it as a plain argument.
    if (!QDir().mkpath(QFile::decodeName(ApplicationsDir()))
        || !writeFile(ViewerEntry(), entryText("Testbetrachter", ViewerProgram(), "text/plain"))
        || !writeFile(SecondViewerEntry(), entryText("Zweiter Testbetrachter", SecondViewerProgram(), nullptr))
        || !writeFile(ShellEntry(), "[Desktop Entry]\nType=Application\nName=Shell-Betrachter\nExec=/bin/sh -c \""
                                        + ViewerProgram() + " %f\"\nMimeType=application/x-qx-shell;\nNoDisplay=true\n")
        || !QDir().mkpath(QFile::decodeName(foreignApplications))
        || !writeFile(ForeignViewerEntry(),
                      entryText("Fremder Testbetrachter", ForeignViewerProgram(), "application/x-qx-foreign")))
        return QStringLiteral("cannot write the desktop entries");
    // The tool builds mimeinfo.cache in each folder from the MimeType lines found there, so it
    // runs after the entries are written, once for each of the two data folders.
    if (run({"update-desktop-database", ApplicationsDir()}) != 0 || run({"update-desktop-database", foreignApplications}) != 0)
        return QStringLiteral("update-desktop-database (Debian package desktop-file-utils) failed");
    // The default names the entry by its file name, not its path. The folder is not created here,
    // so XDG_CONFIG_HOME must already exist.
    if (!writeFile(qgetenv("XDG_CONFIG_HOME") + "/mimeapps.list",
                   "[Default Applications]\napplication/x-qx-second=qx-launch-second.desktop\n"))
        return QStringLiteral("cannot write mimeapps.list");

    return QString();
}

void UseDrives(const QByteArray& cRoot)
{
    // With cRoot "/tmp/t" the table text is "c=/tmp/t;d=" followed by the test home. The variable
    // is set before the reload, so that the reload can find the new drives.
    const QByteArray drives = "c=" + cRoot + ";d=" + Home();
    setenv("QUENDRIX_DRIVES", drives.constData(), 1);
    ReloadDriveTable();
}

} // namespace launchtest
