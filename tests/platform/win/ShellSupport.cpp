// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellSupport.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// Builds the folders, programs and desktop entries that the shell tests look up and launch. A
// namespace-scope initializer registers a GoogleTest environment, so its SetUp runs once, ahead of
// the first test. The path functions work out their result anew at each call from TestHome() or
// XDG_DATA_HOME, so setup and tests meet at the same files only while those values stay unchanged.
extern char** environ;

namespace shelltest {
namespace {

QByteArray home() { return QFile::encodeName(TestHome()); }
QByteArray fixture(const char* name) { return QByteArray(QX_SHELL_FIXTURES) + '/' + name; }

// A file that cannot be opened gives an empty array, just as an empty file does.
QByteArray readAll(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a tool of the machine (no shell) and returns its exit status.
int run(const QList<QByteArray>& argv)
{
    const pid_t pid = StartForeign(argv);
    if (pid < 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the child's status is in.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal gives -1, as does one that did not start, so neither passes for
    // exit status 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QByteArray entryFrom(const char* templateName)
{
    QByteArray text = readAll(fixture(templateName));
    text.replace("@VIEWER@", ViewerProgram());
    return text;
}

class ShellEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QByteArray bin = home() + "/bin";
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(bin)));
        WriteExecutable(ViewerProgram(), readAll(QX_TEST_VIEWER));
        WriteExecutable(ScriptViewer(), readAll(fixture("viewer.sh")));

        const QByteArray share = home() + "/share";
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(share + "/mime/packages")));
        WriteFile(share + "/mime/packages/quendrix-test.xml", readAll(fixture("quendrix-test-mime.xml")));
        // The tool compiles what lies in mime/packages, so the XML must be written first.
        ASSERT_EQ(run({"update-mime-database", share + "/mime"}), 0)
            << "update-mime-database (Debian package shared-mime-info) is needed";

        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(ApplicationsDir())));
        WriteFile(ViewerEntry(), entryFrom("qx-viewer.desktop.in"));
        WriteFile(PictureEntry(), entryFrom("qx-picture.desktop.in"));
        ASSERT_EQ(run({"update-desktop-database", ApplicationsDir()}), 0)
            << "update-desktop-database (Debian package desktop-file-utils) is needed";
        WriteFile(qgetenv("XDG_CONFIG_HOME") + "/mimeapps.list", readAll(fixture("mimeapps.list")));

        // Two more data folders: one whose name the Windows character set
        // holds only in part, one too deep to hand back in 249 bytes.
        QByteArray dirs = share;
        for (const auto& [entry, type] : {std::pair{UmlautEntry(), "application/x-qx-umlaut"},
                                          std::pair{LongEntry(), "application/x-qx-long"}}) {
            // For "/h/x/applications/e.desktop" the cache is built in "/h/x/applications", but
            // "/h/x" joins the list, since XDG lookups append "applications" themselves.
            const QByteArray folder = entry.left(entry.lastIndexOf('/'));
            ASSERT_TRUE(QDir().mkpath(QFile::decodeName(folder)));
            WriteFile(entry, entryFrom("qx-viewer.desktop.in").replace("text/plain", type));
            ASSERT_EQ(run({"update-desktop-database", folder}), 0);
            dirs += ':' + folder.left(folder.lastIndexOf('/'));
        }

        // Nothing of the machine's own MIME types and applications.
        setenv("XDG_DATA_DIRS", dirs.constData(), 1);
    }
};

// Runs before main; GoogleTest takes ownership of the environment and deletes it.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

} // namespace

QByteArray ViewerProgram() { return home() + "/bin/qx-viewer"; }
QByteArray ScriptViewer() { return home() + "/bin/qx-viewer.sh"; }
QByteArray ApplicationsDir() { return qgetenv("XDG_DATA_HOME") + "/applications"; }
QByteArray ViewerEntry() { return ApplicationsDir() + "/qx-viewer.desktop"; }
QByteArray PictureEntry() { return ApplicationsDir() + "/qx-picture.desktop"; }
// The literal is split after some escapes because a hex escape takes in every hex digit that
// follows: the "c" of "cher" would otherwise join \xbc.
QByteArray UmlautEntry() { return home() + "/B\xc3\xbc" "cher \xe2\x82\xac" "uro \xc5\x82\xc3\xb3" "d\xc5\xba/applications/qx-umlaut.desktop"; }
QByteArray LongEntry()
{
    // 74 characters; three levels and the fixed parts make 259 even before home() is added, while
    // each name stays under the usual limit of 255 bytes.
    const QByteArray level = "ein-verzeichnis-mit-einem-ziemlich-langen-namen-wie-ihn-niemand-tippen-mag";
    return home() + "/lang/" + level + '/' + level + '/' + level + "/applications/qx-long.desktop";
}

void WriteFile(const QByteArray& path, const QByteArray& content, int mode)
{
    QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/'))));
    QFile file(QFile::decodeName(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.constData();
    ASSERT_EQ(file.write(content), content.size());
    // Closing flushes the content and lets the file be started: Linux refuses to execute a file
    // still open for writing.
    file.close();
    // Sets the exact mode whatever the umask, also on a file that already existed.
    ASSERT_EQ(::chmod(path.constData(), static_cast<mode_t>(mode)), 0);
}

void WriteExecutable(const QByteArray& path, const QByteArray& content) { WriteFile(path, content, 0755); }

} // namespace shelltest
