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

extern char** environ;

namespace shelltest {
namespace {

QByteArray home() { return QFile::encodeName(TestHome()); }
QByteArray fixture(const char* name) { return QByteArray(QX_SHELL_FIXTURES) + '/' + name; }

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
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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

const auto* const registered = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

} // namespace

QByteArray ViewerProgram() { return home() + "/bin/qx-viewer"; }
QByteArray ScriptViewer() { return home() + "/bin/qx-viewer.sh"; }
QByteArray ApplicationsDir() { return qgetenv("XDG_DATA_HOME") + "/applications"; }
QByteArray ViewerEntry() { return ApplicationsDir() + "/qx-viewer.desktop"; }
QByteArray PictureEntry() { return ApplicationsDir() + "/qx-picture.desktop"; }
QByteArray UmlautEntry() { return home() + "/B\xc3\xbc" "cher \xe2\x82\xac" "uro \xc5\x82\xc3\xb3" "d\xc5\xba/applications/qx-umlaut.desktop"; }
QByteArray LongEntry()
{
    const QByteArray level = "ein-verzeichnis-mit-einem-ziemlich-langen-namen-wie-ihn-niemand-tippen-mag";
    return home() + "/lang/" + level + '/' + level + '/' + level + "/applications/qx-long.desktop";
}

Records::Records()
{
    static int serial = 0;
    folder_ = home() + "/records-" + QByteArray::number(++serial);
    QDir().mkpath(QFile::decodeName(folder_));
    previous_ = qgetenv("QX_VIEWER_RECORDS");
    setenv("QX_VIEWER_RECORDS", folder_.constData(), 1);
}

namespace {
// Whether the process still runs (a zombie has ended).
bool running(pid_t pid)
{
    const QByteArray stat = readAll("/proc/" + QByteArray::number(pid) + "/stat");
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) != "Z";
}
} // namespace

Records::~Records()
{
    // The viewers must see the stop before the folder goes away with the
    // test's home, or they would outlive the test.
    stopAll();
    for (const pid_t pid : pids()) {
        if (!WaitUntil([pid] { return !running(pid); }))
            ::kill(pid, SIGKILL);
    }
    if (previous_.isEmpty())
        unsetenv("QX_VIEWER_RECORDS");
    else
        setenv("QX_VIEWER_RECORDS", previous_.constData(), 1);
}

QList<pid_t> Records::pids() const
{
    QList<pid_t> found;
    const QStringList names = QDir(QFile::decodeName(folder_)).entryList({QStringLiteral("*.rec")}, QDir::Files);
    for (const QString& name : names)
        found.append(static_cast<pid_t>(name.chopped(4).toInt()));
    return found;
}

bool Records::waitForCount(int count) const
{
    return WaitUntil([&] { return pids().size() >= count; });
}

QList<QByteArray> Records::fields(pid_t pid) const
{
    QList<QByteArray> parts = readAll(folder_ + '/' + QByteArray::number(pid) + ".rec").split('\0');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

QByteArray Records::workingDirectory(pid_t pid) const { return fields(pid).value(0); }

QList<QByteArray> Records::arguments(pid_t pid) const { return fields(pid).mid(1); }

void Records::stop(pid_t pid) const { WriteFile(folder_ + "/stop." + QByteArray::number(pid), ""); }

void Records::stopAll() const { WriteFile(folder_ + "/stop", ""); }

bool WaitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        QThread::msleep(10);
    }
    return condition();
}

pid_t StartForeign(const QList<QByteArray>& argv)
{
    std::vector<char*> args;
    for (const QByteArray& arg : argv)
        args.push_back(const_cast<char*>(arg.constData()));
    args.push_back(nullptr);
    // A process group of its own, so that KillForeign reaches its children.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int err = ::posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return err == 0 ? pid : -1;
}

void KillForeign(pid_t pid)
{
    ::kill(-pid, SIGTERM);
    ReapForeign(pid);
}

void ReapForeign(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

QList<pid_t> ZombieChildren()
{
    QList<pid_t> zombies;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return zombies;
    const QByteArray self = QByteArray::number(::getpid());
    while (const dirent* entry = ::readdir(proc)) {
        const QByteArray stat = readAll("/proc/" + QByteArray(entry->d_name) + "/stat");
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[0] == "Z" && rest[1] == self)
            zombies.append(static_cast<pid_t>(QByteArray(entry->d_name).toInt()));
    }
    ::closedir(proc);
    return zombies;
}

void WriteFile(const QByteArray& path, const QByteArray& content, int mode)
{
    QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/'))));
    QFile file(QFile::decodeName(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.constData();
    ASSERT_EQ(file.write(content), content.size());
    file.close();
    ASSERT_EQ(::chmod(path.constData(), static_cast<mode_t>(mode)), 0);
}

void WriteExecutable(const QByteArray& path, const QByteArray& content) { WriteFile(path, content, 0755); }

} // namespace shelltest
