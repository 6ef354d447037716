// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/ShellQuoting.h"
#include "platform/win/GText.h"

#include <glib.h>

#include <QByteArrayView>
#include <QList>

namespace {

// Control characters no Exec line holds in practice; a line that does is
// refused rather than misread.
constexpr char MarkOpen = '\x01';
constexpr char MarkClose = '\x02';

// Backslashes before the characters that a backslash escapes where it
// stands (inside double quotes, or inside `...`).
QByteArray Escaped(const QByteArray& text, QByteArrayView special)
{
    QByteArray escaped;
    escaped.reserve(text.size() + 8);
    for (const char c : text) {
        if (special.contains(c))
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

bool EndsWord(char c) { return QByteArrayView(" \t\n;|&<>()").contains(c); }

// What the shell is reading at a point of the command.
enum class Frame { Code, Substitution, Arithmetic, Subshell, Backquote, Brace, Double, DoubleBrace, Single };

Quoting QuotingOf(Frame frame)
{
    switch (frame) {
    case Frame::Single:
        return Quoting::Single;
    case Frame::Double:
    case Frame::DoubleBrace:
        return Quoting::Double;
    default:
        return Quoting::None;
    }
}

} // namespace

QByteArray ShellQuoted(const QByteArray& text)
{
    const GText quoted(g_shell_quote(text.constData()));
    return QByteArray(quoted.get());
}

QByteArray QuotedFor(const QByteArray& value, Quoting quoting)
{
    switch (quoting) {
    case Quoting::None:
        return value;
    case Quoting::Double:
        return Escaped(value, "\"\\$`");
    case Quoting::Single:
        return value.isEmpty() ? value : '\'' + ShellQuoted(value) + '\'';
    }
    return value;
}

QByteArray PlaceMark(int index) { return MarkOpen + QByteArray::number(index) + MarkClose; }

bool HoldsPlaceMark(const QByteArray& text) { return text.contains(MarkOpen); }

QHash<int, ShellPlace> ShellPlacesOf(const QByteArray& command)
{
    // The outermost frame is the shell's code itself.
    QList<Frame> frames{Frame::Code};
    QHash<int, ShellPlace> places;
    bool wordStart = true, comment = false, hereDocumentFollows = false, hereDocument = false;
    // Notes the place whose mark starts at `from`; the index of its last byte.
    const auto notePlace = [&](qsizetype from, bool escaped) {
        ShellPlace at;
        // ${x:-word} quotes its word as the place around it does.
        for (qsizetype f = frames.size() - 1; f >= 0; --f) {
            if (frames[f] != Frame::Brace) {
                at.quoting = QuotingOf(frames[f]);
                break;
            }
        }
        at.backquotes = int(frames.count(Frame::Backquote));
        at.inComment = comment;
        // After a "$" a quoted value would become $'...' or $(...); in
        // arithmetic bash expands the text once more.
        const bool afterDollar = at.quoting != Quoting::Single && from > 0 && command[from - 1] == '$';
        at.unknown = hereDocument || escaped || afterDollar || frames.contains(Frame::Arithmetic);
        const qsizetype close = command.indexOf(MarkClose, from);
        const qsizetype end = close < 0 ? command.size() : close;
        places.insert(command.mid(from + 1, end - from - 1).toInt(), at);
        return end;
    };
    for (qsizetype i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == MarkOpen) {
            i = notePlace(i, false);
            wordStart = false;
            continue;
        }
        if (hereDocument)
            continue;
        if (comment) {
            if (c == '\n') {
                comment = false;
                wordStart = true;
                hereDocument = hereDocumentFollows;
            }
            continue;
        }
        const Frame top = frames.last();
        const char next = i + 1 < command.size() ? command[i + 1] : '\0';
        if (top == Frame::Single) {
            if (c == '\'')
                frames.removeLast();
            continue;
        }
        if (c == '\\') {
            // A value right after a backslash would lose its first quote.
            i = next == MarkOpen ? notePlace(i + 1, true) : i + 1;
            wordStart = false;
            continue;
        }
        if (top == Frame::Double || top == Frame::DoubleBrace) {
            if ((c == '"' && top == Frame::Double) || (c == '}' && top == Frame::DoubleBrace)) {
                frames.removeLast();
            } else if (c == '`') {
                frames.append(Frame::Backquote);
            } else if (c == '$' && (next == '(' || next == '{')) {
                const bool arithmetic = next == '(' && i + 2 < command.size() && command[i + 2] == '(';
                frames.append(next == '{' ? Frame::DoubleBrace : arithmetic ? Frame::Arithmetic : Frame::Substitution);
                i += arithmetic ? 2 : 1;
            }
            wordStart = false;
            continue;
        }
        bool startsWord = false;
        if (c == '\'') {
            frames.append(Frame::Single);
        } else if (c == '"') {
            frames.append(Frame::Double);
        } else if (c == '`') {
            if (top == Frame::Backquote)
                frames.removeLast();
            else
                frames.append(Frame::Backquote);
            startsWord = true;
        } else if (c == '$' && next == '(') {
            const bool arithmetic = i + 2 < command.size() && command[i + 2] == '(';
            frames.append(arithmetic ? Frame::Arithmetic : Frame::Substitution);
            i += arithmetic ? 2 : 1;
            startsWord = true;
        } else if (c == '$' && next == '{') {
            frames.append(Frame::Brace);
            ++i;
        } else if (c == '}' && top == Frame::Brace) {
            frames.removeLast();
        } else if (c == '(') {
            // "((" where a command starts is bash's arithmetic command.
            const bool arithmetic = next == '(' && wordStart && top != Frame::Arithmetic;
            frames.append(arithmetic ? Frame::Arithmetic : Frame::Subshell);
            i += arithmetic ? 1 : 0;
            startsWord = true;
        } else if (c == ')') {
            if (top == Frame::Subshell || top == Frame::Substitution || top == Frame::Arithmetic)
                frames.removeLast();
            startsWord = true;
        } else if (c == '#' && wordStart && top != Frame::Brace) {
            comment = true;
        } else if (c == '<' && next == '<') {
            // "<<<" is a here-string, an ordinary word.
            const bool hereString = i + 2 < command.size() && command[i + 2] == '<';
            hereDocumentFollows = hereDocumentFollows || !hereString;
            i += hereString ? 2 : 1;
            startsWord = true;
        } else if (c == '\n') {
            hereDocument = hereDocumentFollows;
            startsWord = true;
        } else {
            startsWord = EndsWord(c);
        }
        wordStart = startsWord;
    }
    return places;
}

QByteArray QuotedAt(const QList<QByteArray>& words, const ShellPlace& place)
{
    if (place.inComment || words.isEmpty())
        return QByteArray();
    QByteArray text;
    if (place.quoting == Quoting::None) {
        for (const QByteArray& word : words)
            text += (text.isEmpty() ? "" : " ") + ShellQuoted(word);
    } else {
        text = QuotedFor(words.join(' '), place.quoting);
    }
    // The shell takes one level of backslashes off the text of `...` before
    // it reads it.
    for (int level = 0; level < place.backquotes; ++level)
        text = Escaped(text, "\\`$");
    return text;
}
