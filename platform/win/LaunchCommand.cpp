#include "platform/win/LaunchCommand.h"

#include "platform/win/LaunchProcess.h"

#include "platform/win/Shell.h"

#include <glib.h>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* EntryGroup = "Desktop Entry";

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

LaunchCommand failure(int code)
{
    LaunchCommand command;
    command.error = code;
    return command;
}

QByteArray stringKey(GKeyFile* file, const char* key)
{
    GText value(g_key_file_get_string(file, EntryGroup, key, nullptr));
    return value ? QByteArray(value.get()) : QByteArray();
}

// A program named without a folder is looked up in the PATH; one with a
// folder stays as written (a relative one then lies below the working folder).
QByteArray programOnPath(const QByteArray& name)
{
    if (name.contains('/'))
        return name;
    GText found(g_find_program_in_path(name.constData()));
    return found ? QByteArray(found.get()) : QByteArray();
}

bool isExecutableFile(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), X_OK) == 0;
}

// The terminal emulators whose option takes the command and its arguments
// word for word (others take one string and split it again).
bool prependTerminal(QList<QByteArray>& argv)
{
    static const struct {
        const char* program;
        const char* option;
    } terminals[] = {
        {"gnome-terminal", "--"}, {"mate-terminal", "-x"}, {"xfce4-terminal", "-x"},
        {"konsole", "-e"},        {"xterm", "-e"},
    };
    for (const auto& terminal : terminals) {
        const QByteArray path = programOnPath(terminal.program);
        if (!path.isEmpty()) {
            argv.prepend(terminal.option);
            argv.prepend(path);
            return true;
        }
    }
    return false;
}

struct Expansion {
    QByteArray document; // host path, may be empty
    QByteArray uri;
    QByteArray icon;
    QByteArray name;
    QByteArray entry;
    bool usedFile = false;
};

// One word of the Exec line with its field codes replaced. A word that is
// exactly a file or icon code becomes as many words as it stands for (none
// without a document), so a path is always one whole argument.
void expandWord(const QByteArray& word, Expansion& x, QList<QByteArray>& out)
{
    if (word.size() == 2 && word[0] == '%') {
        switch (word[1]) {
        case 'f':
        case 'F':
            x.usedFile = true;
            if (!x.document.isEmpty())
                out.append(x.document);
            return;
        case 'u':
        case 'U':
            x.usedFile = true;
            if (!x.uri.isEmpty())
                out.append(x.uri);
            return;
        case 'i':
            if (!x.icon.isEmpty())
                out << QByteArray("--icon") << x.icon;
            return;
        default:
            break;
        }
    }
    QByteArray text;
    bool hadCode = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] != '%' || i + 1 == word.size()) {
            text += word[i];
            continue;
        }
        hadCode = true;
        switch (word[++i]) {
        case '%':
            text += '%';
            break;
        case 'f':
        case 'F':
            x.usedFile = true;
            text += x.document;
            break;
        case 'u':
        case 'U':
            x.usedFile = true;
            text += x.uri;
            break;
        case 'i':
            text += x.icon;
            break;
        case 'c':
            text += x.name;
            break;
        case 'k':
            text += x.entry;
            break;
        default:
            break; // deprecated (%d %D %n %N %v %m) and unknown codes
        }
    }
    if (!text.isEmpty() || !hadCode)
        out.append(text);
}

} // namespace

bool IsDesktopEntryName(const QByteArray& hostPath)
{
    return hostPath.toLower().endsWith(".desktop");
}

LaunchCommand ProgramCommand(const QByteArray& program, const QByteArray& document)
{
    LaunchCommand command;
    command.executable = program;
    command.arguments.append(program);
    if (!document.isEmpty())
        command.arguments.append(document);
    command.moduleFile = program;
    return command;
}

LaunchCommand DesktopEntryCommand(const QByteArray& entry, const QByteArray& document)
{
    struct stat st;
    if (::stat(entry.constData(), &st) != 0)
        return failure(ShellErrorOfErrno(errno));
    if (!S_ISREG(st.st_mode))
        return failure(SE_ERR_ACCESSDENIED);

    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), entry.constData(), G_KEY_FILE_NONE, &error)) {
        const bool denied = error->domain == G_FILE_ERROR && error->code == G_FILE_ERROR_ACCES;
        g_error_free(error);
        return failure(denied ? SE_ERR_ACCESSDENIED : SE_ERR_BADFORMAT);
    }
    GKeyFile* keys = file.get();
    const GText startGroup(g_key_file_get_start_group(keys));
    if (!startGroup || qstrcmp(startGroup.get(), EntryGroup) != 0 || stringKey(keys, "Type") != "Application")
        return failure(SE_ERR_BADFORMAT);
    // A hidden entry counts as deleted.
    if (g_key_file_get_boolean(keys, EntryGroup, "Hidden", nullptr))
        return failure(SE_ERR_FNF);
    const QByteArray tryExec = stringKey(keys, "TryExec");
    if (!tryExec.isEmpty() && !isExecutableFile(programOnPath(tryExec)))
        return failure(SE_ERR_FNF);

    const QByteArray exec = stringKey(keys, "Exec");
    if (exec.trimmed().isEmpty())
        return failure(SE_ERR_BADFORMAT);
    gchar** words = nullptr;
    if (!g_shell_parse_argv(exec.constData(), nullptr, &words, nullptr))
        return failure(SE_ERR_BADFORMAT);

    Expansion x;
    x.document = document;
    if (!document.isEmpty()) {
        GText uri(g_filename_to_uri(document.constData(), nullptr, nullptr));
        if (uri)
            x.uri = uri.get();
    }
    x.icon = stringKey(keys, "Icon");
    GText name(g_key_file_get_locale_string(keys, EntryGroup, "Name", nullptr, nullptr));
    if (name)
        x.name = name.get();
    x.entry = entry;

    QList<QByteArray> argv;
    for (gchar** w = words; *w; ++w)
        expandWord(QByteArray(*w), x, argv);
    g_strfreev(words);
    if (!x.usedFile && !document.isEmpty())
        argv.append(document);
    if (argv.isEmpty() || argv[0].isEmpty())
        return failure(SE_ERR_BADFORMAT);

    LaunchCommand command;
    command.moduleFile = programOnPath(argv[0]);
    if (command.moduleFile.isEmpty())
        return failure(SE_ERR_FNF);
    command.executable = command.moduleFile;
    if (g_key_file_get_boolean(keys, EntryGroup, "Terminal", nullptr)) {
        if (!prependTerminal(argv))
            return failure(SE_ERR_FNF);
        command.executable = argv[0];
    }
    command.arguments = argv;
    command.workingDirectory = stringKey(keys, "Path");
    return command;
}
