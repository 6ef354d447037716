// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop entry commands and starting programs, on host paths.
#include "ShellSupport.h"

#include "platform/win/CommandWords.h"
#include "platform/win/LaunchCommand.h"
#include "platform/win/LaunchProcess.h"
#include "platform/win/Shell.h"
#include "support/FilePermissions.h"
#include "support/TempTree.h"

#include <QFile>

#include <glib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace shelltest;

namespace {

QByteArray entryText(const QByteArray& exec, const QByteArray& extra = QByteArray())
{
    return "[Desktop Entry]\nType=Application\nName=Betrachter\nExec=" + exec + "\n" + extra;
}

// Puts folder in front of the PATH for the lifetime of the object.
class PathPrefix {
public:
    explicit PathPrefix(const QByteArray& folder) : old_(qgetenv("PATH"))
    {
        setenv("PATH", (folder + ':' + old_).constData(), 1);
    }
    ~PathPrefix() { setenv("PATH", old_.constData(), 1); }

private:
    QByteArray old_;
};

// The field codes are replaced before the line is split, each value quoted
// for the place where its code stands, as GIO does it.
TEST(DesktopEntryCommand, ExpandsFieldCodesAsGioDoes)
{
    TempTree tree;
    const QByteArray entry = tree.rootBytes() + "/app.desktop";
    const QByteArray v = ViewerProgram();
    // A document that a shell would take apart in every possible way.
    const QByteArray folder = tree.rootBytes() + "/a b";
    const QByteArray doc = folder + "/\"c\" 'd' $(touch x) `e` \\f ;g|h&i\n-j.txt";
    const QByteArray name = "\"c\" 'd' $(touch x) `e` \\f ;g|h&i\n-j.txt";
    // The path as one single-quoted shell word.
    const QByteArray quotedDoc = '\'' + QByteArray(doc).replace("'", "'\\''") + '\'';
    struct Case {
        const char* what;
        QByteArray exec;
        QByteArray extra;
        QByteArray document;
        QList<QByteArray> argv;
    };
    const QList<Case> cases = {
        {"file", '"' + v + "\" %f", "", doc, {v, doc}},
        {"file list", '"' + v + "\" %F", "", doc, {v, doc}},
        {"inside a word", '"' + v + "\" --open=%f", "", doc, {v, "--open=" + doc}},
        {"quoted words stay whole", '"' + v + "\" \"two words\" %f", "", doc, {v, "two words", doc}},
        {"percent signs", '"' + v + "\" %%f 100%%", "", doc, {v, "%f", "100%", doc}},
        {"icon, name, entry", '"' + v + "\" %i %c %k %f", "Icon=qx icon\n", doc,
         {v, "--icon", "qx icon", "Betrachter", entry, doc}},
        {"no icon", '"' + v + "\" %i %f", "", doc, {v, doc}},
        {"a local URI is the path", '"' + v + "\" %u", "", doc, {v, doc}},
        {"URI list", '"' + v + "\" %U", "", doc, {v, doc}},
        {"folder and name", '"' + v + "\" %d", "", doc, {v, folder}},
        {"name", '"' + v + "\" %n", "", doc, {v, name}},
        {"the document goes to the first code only", '"' + v + "\" %f %f %u", "", doc, {v, doc}},
        {"obsolete and unknown codes", '"' + v + "\" %v %m %x %f", "", doc, {v, doc}},
        {"no code: appended", '"' + v + '"', "", doc, {v, doc}},
        {"no document", '"' + v + "\" %f", "", "", {v}},
        {"no document in a word", '"' + v + "\" --uri %U --open=%f", "", "", {v, "--uri", "--open="}},
        {"an escaped percent sign", '"' + v + "\" \\%f", "", doc, {v, "%f", doc}},
        {"a percent sign at the end", '"' + v + "\" 100%", "", doc, {v, "100%", doc}},
        // Inside quotes the value is a quoted shell word for whatever runs the
        // quoted text: a shell gets the path back as one word.
        {"in double quotes", "/bin/sh -c \"" + v + " %f\"", "", doc, {"/bin/sh", "-c", v + ' ' + quotedDoc}},
        {"in single quotes", "/bin/sh -c '" + v + " %f'", "", doc, {"/bin/sh", "-c", v + ' ' + quotedDoc}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(entry, entryText(c.exec, c.extra));
        const LaunchCommand command = DesktopEntryCommand(entry, c.document);
        EXPECT_EQ(command.error, 0);
        EXPECT_EQ(command.arguments, c.argv);
    }

    // With X-GIO-NoFuse the URI codes hand over a file URI that names the
    // document exactly.
    WriteFile(entry, entryText('"' + v + "\" %u", "X-GIO-NoFuse=true\n"));
    const LaunchCommand withUri = DesktopEntryCommand(entry, doc);
    ASSERT_EQ(withUri.arguments.size(), 2);
    EXPECT_TRUE(withUri.arguments[1].startsWith("file:///")) << withUri.arguments[1].constData();
    EXPECT_FALSE(withUri.arguments[1].contains(' '));
    gchar* back = g_filename_from_uri(withUri.arguments[1].constData(), nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(QByteArray(back), doc);
    g_free(back);
}

// Exec lines that hand the document to a shell, in every way its quotes can
// stand around the field code, and after the command as a positional
// argument. "@" in the line stands for the viewer, "%f" is the code.
struct ShellForm {
    const char* name;
    QByteArray exec;
    QByteArray before, after; // around the path in the viewer's one argument
    // Whether the usage count surely finds the viewer in the line; behind
    // a substitution it may count the launched shell instead.
    bool countsViewer = true;
};

void PrintTo(const ShellForm& form, std::ostream* out) { *out << form.name; }

class ShellForms : public ::testing::TestWithParam<ShellForm> {};

// Names that break out of every kind of quoting a shell has.
const QList<QByteArray> HostileNames = {
    "$(touch PWN).qc",        "`touch PWN`.qc",        "sq'$(touch PWN)'.qc",   "dq\"$(touch PWN)\".qc",
    "bs\\\"$(touch PWN)\\\".qc", "\xff\xfe$(touch PWN).qc", "it's; touch PWN",     "Zeile\ntouch PWN",
    "-rf.qc",                 "back\\slash $HOME;x|y&z", "ends in a backslash\\", "100%f %% '\"'\"'.qc",
};

// Each name reaches the viewer unchanged, as its one argument or as the
// exact path inside it, and nothing of any name runs.
TEST_P(ShellForms, HandTheViewerThePathAndRunNothingOfIt)
{
    Records records;
    TempTree tree;
    const ShellForm& form = GetParam();
    const QByteArray entry = tree.rootBytes() + "/app.desktop";
    WriteFile(entry, entryText(QByteArray(form.exec).replace("@", ViewerProgram())));
    for (const QByteArray& name : HostileNames) {
        SCOPED_TRACE(name.constData());
        const QByteArray doc = tree.rootBytes() + '/' + name;
        const LaunchCommand command = DesktopEntryCommand(entry, doc);
        ASSERT_EQ(command.error, 0);
        if (form.countsViewer) {
            EXPECT_EQ(command.moduleFile, ViewerProgram());
        }
        const QList<pid_t> before = records.pids();
        const quintptr instance = StartLaunch(command, tree.rootBytes());
        ASSERT_GT(instance, 32u);
        // A shell that fails ends without starting the viewer.
        ASSERT_TRUE(WaitUntil([&] { return records.count() > before.size() || !LaunchedProcessOf(instance)->running; }));
        pid_t viewer = 0;
        for (const pid_t pid : records.pids()) {
            if (!before.contains(pid))
                viewer = pid;
        }
        ASSERT_NE(viewer, 0) << "the viewer did not start";
        EXPECT_EQ(records.arguments(viewer), (QList<QByteArray>{ViewerProgram(), form.before + doc + form.after}));
        records.stop(viewer);
        EXPECT_FALSE(QFile::exists(QFile::decodeName(tree.rootBytes() + "/PWN"))) << "a name ran";
        QFile::remove(QFile::decodeName(tree.rootBytes() + "/PWN"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Quotes, ShellForms,
    ::testing::Values(ShellForm{"NoShell", "@ %f", "", ""},
                      ShellForm{"UnquotedCommand", "sh -c exec\\ @\\ %f", "", ""},
                      ShellForm{"SingleQuotedCommand", "sh -c '@ %f'", "", ""},
                      ShellForm{"DoubleQuotedCommand", "sh -c \"@ %f\"", "", ""},
                      ShellForm{"SingleQuotesInDoubleQuotes", "sh -c \"@ '%f'\"", "", ""},
                      ShellForm{"DoubleQuotesInSingleQuotes", "sh -c '@ \"%f\"'", "", ""},
                      ShellForm{"EscapedDoubleQuotesInDoubleQuotes", "sh -c \"@ \\\"%f\\\"\"", "", ""},
                      ShellForm{"PathInsideTheCommandsWord", "bash -c '@ --datei=\"%f\".alt'", "--datei=", ".alt"},
                      ShellForm{"InACommandSubstitution", "dash -c '@ \"$(printf %%s \"%f\")\"'", "", "", false},
                      ShellForm{"InBackquotes", "sh -c '@ \"`printf %%s %f`\"'", "", "", false},
                      ShellForm{"AfterEnvAndOptions", "env LC_ALL=C sh -e -c \"exec @ '%f'\"", "", ""},
                      ShellForm{"PositionalArgument", "sh -c '@ \"$1\"' sh %f", "", ""}),
    [](const ::testing::TestParamInfo<ShellForm>& info) { return std::string(info.param.name); });

// The program behind env, and the command a shell runs: env's options with
// their values and its assignments are passed over, and so are a shell's
// options, also those that take a name.
TEST(CommandWords, FindTheProgramBehindEnvAndTheShellsCommand)
{
    const auto words = [](const char* line) { return QByteArray(line).split(' '); };
    const struct {
        const char* line;
        qsizetype program;
        qsizetype command; // of the shell at `program`
    } cases[] = {
        {"viewer x", 0, -1},
        {"/usr/bin/env -i A=1 B=2 sh -c cmd", 4, 6},
        {"env -u NAME -C /tmp sh -c cmd", 5, 7},
        {"env -- sh -c cmd", 2, 4},
        {"env A=1", 2, -1},
        {"sh script arg", 0, -1},
        {"bash -o pipefail -c cmd", 0, 4},
        {"sh -ec cmd sh arg", 0, 2},
        {"bash --rcfile file -lc cmd", 0, 4},
        {"sh -e -- -c", 0, -1},
        {"sh -c", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ProgramWord(words(c.line)), c.program);
        if (c.program < words(c.line).size()) {
            EXPECT_EQ(ShellCommandWord(words(c.line), c.program), c.command);
        }
    }
    EXPECT_EQ(BaseName("/usr/bin/env"), "env");
    EXPECT_EQ(BaseName("env"), "env");
}

TEST(DesktopEntryCommand, FindsTheProgramOnThePathAndKeepsTheEntryFolder)
{
    TempTree tree;
    const QByteArray bin = tree.rootBytes() + "/bin";
    tree.dir(QStringLiteral("bin"));
    WriteExecutable(bin + "/qx-tool", "#!/bin/sh\n");
    WriteExecutable(bin + "/xterm", "#!/bin/sh\n");
    PathPrefix path(bin);
    const QByteArray entry = tree.rootBytes() + "/app.desktop";

    WriteFile(entry, entryText("qx-tool %f", "Path=/srv/work\n"));
    LaunchCommand command = DesktopEntryCommand(entry, "/doc.txt");
    EXPECT_EQ(command.executable, bin + "/qx-tool");
    EXPECT_EQ(command.arguments, (QList<QByteArray>{"qx-tool", "/doc.txt"}));
    EXPECT_EQ(command.workingDirectory, "/srv/work");

    // A terminal program runs inside a terminal; the usage count still looks
    // for the program itself.
    WriteFile(entry, entryText("qx-tool %f", "Terminal=true\n"));
    command = DesktopEntryCommand(entry, "/doc.txt");
    EXPECT_EQ(command.error, 0);
    EXPECT_EQ(command.executable, bin + "/xterm");
    EXPECT_EQ(command.arguments, (QList<QByteArray>{bin + "/xterm", "-e", "qx-tool", "/doc.txt"}));
    EXPECT_EQ(command.moduleFile, bin + "/qx-tool");
    EXPECT_TRUE(command.workingDirectory.isEmpty());
}

TEST(DesktopEntryCommand, RejectsEntriesThatStartNothing)
{
    TempTree tree;
    const QByteArray entry = tree.rootBytes() + "/app.desktop";
    const QByteArray v = '"' + ViewerProgram() + '"';
    struct Case {
        QByteArray text;
        int code;
    };
    const QList<Case> cases = {
        {"[Desktop Entry]\nType=Application\nName=X\n", SE_ERR_BADFORMAT},           // no Exec
        {"[Desktop Entry]\nType=Link\nName=X\nURL=http://x/\nExec=" + v + "\n", SE_ERR_BADFORMAT},
        {"just some text\n", SE_ERR_BADFORMAT},
        {entryText(v + " \"unbalanced %f"), SE_ERR_BADFORMAT},
        {entryText("qx-no-such-program-anywhere %f"), SE_ERR_FNF},
        {entryText(v + " %f", "TryExec=qx-no-such-program-anywhere\n"), SE_ERR_FNF},
        {entryText(v + " %f", "Hidden=true\n"), SE_ERR_FNF},
        // Places in a shell's command where no quoting of the name is safe.
        {entryText("sh -c 'cat <<E\\n%f\\nE'"), SE_ERR_BADFORMAT},
        {entryText("sh -c '" + ViewerProgram() + " \\\\%f'"), SE_ERR_BADFORMAT},
        {entryText("bash -c '" + ViewerProgram() + " $%f'"), SE_ERR_BADFORMAT},
        {entryText("sh -c '" + ViewerProgram() + " \"$%f\"'"), SE_ERR_BADFORMAT},
        {entryText("bash -c 'echo $(( %f ))'"), SE_ERR_BADFORMAT},
        {entryText("bash -c '(( %f )) && echo'"), SE_ERR_BADFORMAT},
        {entryText("sh -c '" + ViewerProgram() + " %f'"), 0},
    };
    for (const Case& c : cases) {
        WriteFile(entry, c.text);
        EXPECT_EQ(DesktopEntryCommand(entry, "/doc.txt").error, c.code) << c.text.constData();
    }
    EXPECT_EQ(DesktopEntryCommand(tree.rootBytes() + "/missing.desktop", "/doc.txt").error, SE_ERR_FNF);
    // A failed command starts nothing and hands its code on.
    WriteFile(entry, cases[0].text);
    EXPECT_EQ(StartLaunch(DesktopEntryCommand(entry, "/doc.txt"), tree.rootBytes()), quintptr(SE_ERR_BADFORMAT));
}

TEST(StartLaunch, RunsTheProgramWithOneArgumentInTheGivenFolder)
{
    Records records;
    TempTree tree;
    tree.dir(QStringLiteral("work"));
    const QByteArray doc = tree.rootBytes() + "/-rf $(id) \"x\".txt";
    const quintptr instance = StartLaunch(ProgramCommand(ViewerProgram(), doc), tree.rootBytes() + "/work");
    ASSERT_GT(instance, 32u);
    ASSERT_TRUE(records.waitForCount(1));
    const pid_t pid = records.pids().value(0);
    EXPECT_EQ(records.arguments(pid), (QList<QByteArray>{ViewerProgram(), doc}));
    EXPECT_EQ(records.workingDirectory(pid), tree.rootBytes() + "/work");
}

TEST(StartLaunch, ChildGetsNoDescriptorOfOurs)
{
    Records records;
    TempTree tree;
    // The script lists its open descriptors into its record folder.
    const QByteArray script = tree.rootBytes() + "/fds.sh";
    WriteExecutable(script, "#!/bin/sh\nls /proc/$$/fd > \"$QX_VIEWER_RECORDS/fds\"\n");
    const int opened = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    const int leaked = ::dup2(opened, 200); // without close-on-exec
    ::close(opened);
    ASSERT_EQ(leaked, 200);
    const quintptr instance = StartLaunch(ProgramCommand(script, QByteArray()), tree.rootBytes());
    ::close(leaked);
    ASSERT_GT(instance, 32u);
    QFile list(QFile::decodeName(records.folder() + "/fds"));
    ASSERT_TRUE(WaitUntil([&] { return list.exists() && list.size() > 0; }));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QList<QByteArray> fds = list.readAll().trimmed().split('\n');
    EXPECT_TRUE(fds.contains("0")) << "the listing itself failed";
    EXPECT_FALSE(fds.contains("200"));
}

TEST(StartLaunch, MapsFailuresToLaunchErrorCodes)
{
    TempTree tree;
    const QByteArray root = tree.rootBytes();
    WriteFile(root + "/plain", "\x7f" "ELF not executable");
    WriteExecutable(root + "/garbage", QByteArray("\x01\x02\x03\x04 not a program"));
    WriteExecutable(root + "/lost-interpreter", "#!/nonexistent/interpreter\n");
    WriteExecutable(root + "/env-finds-nothing", "#!/usr/bin/env -i qx-no-such-interpreter --flag\n");
    tree.dir(QStringLiteral("folder"));
    WriteFile(root + "/file", "");
    // A program that is open for writing cannot run.
    const QByteArray busyCopy = root + "/busy-binary";
    {
        QFile self(QX_TEST_VIEWER);
        ASSERT_TRUE(self.open(QIODevice::ReadOnly));
        WriteExecutable(busyCopy, self.readAll());
    }
    const int writer = ::open(busyCopy.constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);

    struct Case {
        QByteArray program;
        QByteArray folder;
        int code;
    };
    const QList<Case> cases = {
        {root + "/missing", root, SE_ERR_FNF},
        {root + "/file/below", root, SE_ERR_PNF},
        {root + "/folder", root, SE_ERR_ACCESSDENIED},
        {root + "/plain", root, SE_ERR_ACCESSDENIED},
        {root + "/garbage", root, SE_ERR_BADFORMAT},
        {root + "/lost-interpreter", root, SE_ERR_FNF},
        {root + "/env-finds-nothing", root, SE_ERR_FNF},
        {busyCopy, root, SE_ERR_ACCESSDENIED},
        {ViewerProgram(), root + "/no-such-folder", SE_ERR_PNF},
        {ViewerProgram(), root + "/file", SE_ERR_PNF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartLaunch(ProgramCommand(c.program, "/doc"), c.folder), quintptr(c.code)) << c.program.constData();
    ::close(writer);

    // The errno values that a test cannot easily bring about.
    const QList<QPair<int, int>> table = {
        {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {ETXTBSY, 5}, {ENOMEM, 8},
        {E2BIG, 8},  {EAGAIN, 8},  {ENOEXEC, 11}, {ELIBBAD, 20}, {EIO, SE_ERR_OTHER},
    };
    for (const auto& [err, code] : table)
        EXPECT_EQ(ShellErrorOfErrno(err), code) << err;
}

// A script its interpreter cannot read fails only once the process exists;
// the launch still reports it. A binary needs no read permission to run.
TEST(StartLaunch, AScriptThatCannotBeReadFailsWithItsCode)
{
    RUN_WITH_FILE_PERMISSIONS();
    Records records;
    TempTree tree;
    const QByteArray script = tree.rootBytes() + "/geheim";
    WriteFile(script, "#!/bin/sh\ntouch \"$QX_VIEWER_RECORDS/lief\"\n", 0111);
    ASSERT_NE(::access(script.constData(), R_OK), 0) << "the script can still be read";
    EXPECT_EQ(StartLaunch(ProgramCommand(script, "/doc.txt"), tree.rootBytes()), quintptr(SE_ERR_ACCESSDENIED));
    EXPECT_FALSE(QFile::exists(QFile::decodeName(records.folder() + "/lief")));
    EXPECT_TRUE(WaitUntil([] { return ZombieChildren().isEmpty(); }));

    const QByteArray binary = tree.rootBytes() + "/nur-ausfuehrbar";
    {
        QFile viewer(QX_TEST_VIEWER);
        ASSERT_TRUE(viewer.open(QIODevice::ReadOnly));
        WriteFile(binary, viewer.readAll(), 0111);
    }
    EXPECT_GT(StartLaunch(ProgramCommand(binary, "/doc.txt"), tree.rootBytes()), 32u);
    EXPECT_TRUE(records.waitForCount(1));
}

} // namespace
