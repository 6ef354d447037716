// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/CommandWords.h"

// Finds the program and the shell command in a list of words by index, without changing the list.
// For env -u HOME A=1 sh -c ls, ProgramWord skips to word 4 (sh), IsShell accepts it, and
// ShellCommandWord started at 4 gives 6 (ls).
QByteArray BaseName(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

qsizetype ProgramWord(const QList<QByteArray>& words, qsizetype first)
{
    if (first >= words.size() || BaseName(words[first]) != "env")
        return first;
    qsizetype i = first + 1;
    while (i < words.size()) {
        const QByteArray& word = words[i];
        if (word == "--")
            return i + 1;
        // The options that take their value as the next word.
        if (word == "-u" || word == "--unset" || word == "-C" || word == "--chdir")
            i += 2;
        else if (word.startsWith('-') || word.contains('='))
            ++i;
        else
            break;
    }
    // An option such as "-u" as the last word moves i past the end, hence the limit.
    return qMin(i, words.size());
}

bool IsShell(const QByteArray& program)
{
    static const QList<QByteArray> shells = {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash"};
    return shells.contains(BaseName(program));
}

qsizetype ShellCommandWord(const QList<QByteArray>& words, qsizetype shell)
{
    bool command = false;
    qsizetype i = shell + 1;
    while (i < words.size()) {
        const QByteArray& word = words[i];
        if (word == "--") {
            ++i;
            break;
        }
        // A lone "-" or "+" is too short to be an option and ends the search like an ordinary
        // word.
        if (word.size() < 2 || (word[0] != '-' && word[0] != '+'))
            break;
        ++i;
        if (word.startsWith("--")) {
            // bash's long options that take a file.
            if (word == "--rcfile" || word == "--init-file")
                ++i;
            continue;
        }
        // Options may be bundled: "-lc" asks for a command as "-c" does.
        if (word.contains('c'))
            command = true;
        // "-o name" and "+O name" set an option by name.
        if (word.endsWith('o') || word.endsWith('O'))
            ++i;
    }
    return command ? qMin(i, words.size()) : -1;
}
