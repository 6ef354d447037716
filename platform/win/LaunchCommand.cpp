// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/LaunchCommand.h"
#include "platform/win/GText.h"

#include "platform/win/CommandWords.h"
#include "platform/win/LaunchProcess.h"
#include "platform/win/ShellQuoting.h"
#include "platform/win/Shell.h"

#include <glib.h>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* EntryGroup = "Desktop Entry";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

struct StrvDeleter {
    void operator()(gchar** words) const { g_strfreev(words); }
};
using GWords = std::unique_ptr<gchar*, StrvDeleter>;

// What the field codes of an entry stand for.
struct EntryFields {
    QByteArray document; // host path, may be empty
    QByteArray icon;
    QByteArray name;
    QByteArray entry;
    bool noFuse = false;
};

LaunchCommand Failure(int code)
{
    LaunchCommand command;
    command.error = code;
    return command;
}

QByteArray StringKey(GKeyFile* file, const char* key)
{
    GText value(g_key_file_get_string(file, EntryGroup, key, nullptr));
    return value ? QByteArray(value.get()) : QByteArray();
}

// A program named without a folder is looked up in the PATH; one with a
// folder stays as written (a relative one then lies below the working folder).
QByteArray ProgramOnPath(const QByteArray& name)
{
    if (name.contains('/'))
        return name;
    GText found(g_find_program_in_path(name.constData()));
    return found ? QByteArray(found.get()) : QByteArray();
}

bool IsExecutableFile(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), X_OK) == 0;
}

QList<QByteArray> SplitWords(const QByteArray& line, bool* ok = nullptr)
{
    gchar** words = nullptr;
    const bool parsed = g_shell_parse_argv(line.constData(), nullptr, &words, nullptr);
    if (ok)
        *ok = parsed;
    QList<QByteArray> out;
    if (!parsed)
        return out;
    GWords owned(words);
    for (gchar** w = words; *w; ++w)
        out.append(QByteArray(*w));
    return out;
}

// The terminal emulators whose option takes the command and its arguments
// word for word (others take one string and split it again).
bool PrependTerminal(QList<QByteArray>& argv)
{
    static const struct {
        const char* program;
        const char* option;
    } terminals[] = {
        {"gnome-terminal", "--"}, {"mate-terminal", "-x"}, {"xfce4-terminal", "-x"},
        {"konsole", "-e"},        {"xterm", "-e"},
    };
    for (const auto& terminal : terminals) {
        const QByteArray path = ProgramOnPath(terminal.program);
        if (!path.isEmpty()) {
            argv.prepend(terminal.option);
            argv.prepend(path);
            return true;
        }
    }
    return false;
}

// The words a field code stands for. The document is handed over once, to
// the first code that stands for it; later ones are empty, as in GIO.
QList<QByteArray> FieldWords(char code, const EntryFields& f, bool& documentUsed)
{
    const auto ofDocument = [&](const QByteArray& value) -> QList<QByteArray> {
        const bool first = !documentUsed;
        documentUsed = true;
        if (f.document.isEmpty() || !first)
            return {};
        return {value};
    };
    switch (code) {
    case 'f':
    case 'F':
        return ofDocument(f.document);
    case 'u':
    case 'U': {
        // GIO hands a local file over by its path unless the entry asks
        // for URIs.
        if (!f.noFuse || f.document.isEmpty())
            return ofDocument(f.document);
        GText uri(g_filename_to_uri(f.document.constData(), nullptr, nullptr));
        return ofDocument(uri ? QByteArray(uri.get()) : f.document);
    }
    case 'd':
    case 'D': {
        GText folder(g_path_get_dirname(f.document.constData()));
        return ofDocument(QByteArray(folder.get()));
    }
    case 'n':
    case 'N': {
        GText name(g_path_get_basename(f.document.constData()));
        return ofDocument(QByteArray(name.get()));
    }
    case 'i':
        return f.icon.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{"--icon", f.icon};
    case 'c':
        return f.name.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{f.name};
    case 'k':
        return f.entry.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{f.entry};
    default:
        return {}; // %v %m and unknown codes
    }
}

// The words as GIO writes them into the line: each a quoted shell word.
QByteArray GioText(const QList<QByteArray>& words)
{
    QByteArray text;
    for (const QByteArray& word : words)
        text += (text.isEmpty() ? "" : " ") + ShellQuoted(word);
    return text;
}

// Calls replace(code, quoting) for every field code of the Exec line, in
// order, with the line's quoting at its place as the line will be split,
// and puts what it returns in the code's place. `atEnd`: the quoting where
// the line ends.
template <class Replace>
QByteArray ReplaceFieldCodes(const QByteArray& exec, Replace&& replace, Quoting& atEnd)
{
    QByteArray line;
    line.reserve(exec.size() + 64);
    Quoting quoting = Quoting::None;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == '%' && i + 1 < exec.size()) {
            const char code = exec[++i];
            if (code == '%')
                line += '%';
            else
                line += replace(code, quoting);
            continue;
        }
        line += c;
        switch (quoting) {
        case Quoting::None:
            if (c == '\\' && i + 1 < exec.size())
                line += exec[++i]; // an escaped character, "\%" included, is itself
            else if (c == '\'')
                quoting = Quoting::Single;
            else if (c == '"')
                quoting = Quoting::Double;
            break;
        case Quoting::Double:
            if (c == '\\' && i + 1 < exec.size() && QByteArrayView("\"\\$`\n").contains(exec[i + 1]))
                line += exec[++i];
            else if (c == '"')
                quoting = Quoting::None;
            break;
        case Quoting::Single:
            if (c == '\'')
                quoting = Quoting::None;
            break;
        }
    }
    atEnd = quoting;
    return line;
}

// Where each field code lands in the command of a shell that the line
// starts with "-c", by the code's place in the line; empty when the line
// starts no such shell. False when the line cannot be read so.
bool ShellPlacesOfCodes(const QByteArray& exec, QHash<int, ShellPlace>& places)
{
    if (HoldsPlaceMark(exec))
        return false;
    int index = 0;
    Quoting atEnd = Quoting::None;
    const QByteArray marked
        = ReplaceFieldCodes(exec, [&](char, Quoting quoting) { return QuotedFor(PlaceMark(index++), quoting); }, atEnd);
    bool parsed = false;
    const QList<QByteArray> words = SplitWords(marked, &parsed);
    if (!parsed)
        return false;
    const qsizetype program = ProgramWord(words);
    if (program < words.size() && IsShell(words[program])) {
        const qsizetype command = ShellCommandWord(words, program);
        if (command >= 0 && command < words.size())
            places = ShellPlacesOf(words[command]);
    }
    return true;
}

// The Exec line with its field codes replaced, ready to be split: as GIO
// writes them, except inside a shell's command, where each value is quoted
// for the shell's own quotes at its place too. False when a code stands
// where its value could not be quoted safely.
bool ExpandFieldCodes(const QByteArray& exec, const EntryFields& fields, QByteArray& line)
{
    QHash<int, ShellPlace> places;
    if (!ShellPlacesOfCodes(exec, places))
        return false;
    bool usedDocument = false, safe = true;
    int index = 0;
    Quoting atEnd = Quoting::None;
    line = ReplaceFieldCodes(
        exec,
        [&](char code, Quoting quoting) {
            const QList<QByteArray> words = FieldWords(code, fields, usedDocument);
            const auto place = places.constFind(index++);
            if (place == places.cend())
                return QuotedFor(GioText(words), quoting);
            safe = safe && (!place->unknown || words.isEmpty());
            // The command's word is to hold this text exactly: outside the
            // entry's quotes it goes in as a quoted word of its own.
            const QByteArray text = QuotedAt(words, *place);
            return quoting == Quoting::None ? (text.isEmpty() ? text : ShellQuoted(text)) : QuotedFor(text, quoting);
        },
        atEnd);
    if (!usedDocument && !fields.document.isEmpty())
        line += ' ' + QuotedFor(ShellQuoted(fields.document), atEnd);
    return safe;
}

} // namespace

QByteArray ProgramNamedBy(const QList<QByteArray>& argv)
{
    const qsizetype first = ProgramWord(argv);
    if (first >= argv.size())
        return QByteArray();
    const QByteArray program = ProgramOnPath(argv[first]);
    if (program.isEmpty() || !IsShell(argv[first]))
        return program;
    // A shell with a "-c" command runs that command; the program the command
    // starts is the one the user waits for, not every shell of the system.
    const qsizetype at = ShellCommandWord(argv, first);
    if (at < 0)
        return program;
    if (at >= argv.size())
        return QByteArray();
    bool ok = false;
    QList<QByteArray> words = SplitWords(argv[at], &ok);
    while (!words.isEmpty() && (words[0] == "exec" || (words[0].contains('=') && !words[0].startsWith('='))))
        words.removeFirst();
    if (!ok || words.isEmpty())
        return QByteArray();
    return ProgramNamedBy(words);
}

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
        return Failure(ShellErrorOfErrno(errno));
    if (!S_ISREG(st.st_mode))
        return Failure(SE_ERR_ACCESSDENIED);

    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), entry.constData(), G_KEY_FILE_NONE, &error)) {
        const bool denied = error->domain == G_FILE_ERROR && error->code == G_FILE_ERROR_ACCES;
        g_error_free(error);
        return Failure(denied ? SE_ERR_ACCESSDENIED : SE_ERR_BADFORMAT);
    }
    GKeyFile* keys = file.get();
    const GText startGroup(g_key_file_get_start_group(keys));
    if (!startGroup || qstrcmp(startGroup.get(), EntryGroup) != 0 || StringKey(keys, "Type") != "Application")
        return Failure(SE_ERR_BADFORMAT);
    // A hidden entry counts as deleted.
    if (g_key_file_get_boolean(keys, EntryGroup, "Hidden", nullptr))
        return Failure(SE_ERR_FNF);
    const QByteArray tryExec = StringKey(keys, "TryExec");
    if (!tryExec.isEmpty() && !IsExecutableFile(ProgramOnPath(tryExec)))
        return Failure(SE_ERR_FNF);

    const QByteArray exec = StringKey(keys, "Exec");
    if (exec.trimmed().isEmpty())
        return Failure(SE_ERR_BADFORMAT);

    EntryFields fields;
    fields.document = document;
    fields.icon = StringKey(keys, "Icon");
    GText name(g_key_file_get_locale_string(keys, EntryGroup, "Name", nullptr, nullptr));
    if (name)
        fields.name = name.get();
    fields.entry = entry;
    fields.noFuse = g_key_file_get_boolean(keys, EntryGroup, "X-GIO-NoFuse", nullptr);

    QByteArray line;
    if (!ExpandFieldCodes(exec, fields, line))
        return Failure(SE_ERR_BADFORMAT);
    bool parsed = false;
    QList<QByteArray> argv = SplitWords(line, &parsed);
    if (!parsed || argv.isEmpty() || argv[0].isEmpty())
        return Failure(SE_ERR_BADFORMAT);

    LaunchCommand command;
    command.executable = ProgramOnPath(argv[0]);
    if (command.executable.isEmpty())
        return Failure(SE_ERR_FNF);
    command.moduleFile = ProgramNamedBy(argv);
    if (g_key_file_get_boolean(keys, EntryGroup, "Terminal", nullptr)) {
        if (!PrependTerminal(argv))
            return Failure(SE_ERR_FNF);
        command.executable = argv[0];
    }
    command.arguments = argv;
    command.workingDirectory = StringKey(keys, "Path");
    return command;
}
