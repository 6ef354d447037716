// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DosMask.h"

#include <QList>

#include <algorithm>

namespace {
// Folds one code point at a time, so the result has one element for each character of the name and
// lines up with ops_, which the constructor folds the same way. A character that takes two UTF-16
// units is still one element, so a single "?" takes it whole.
std::vector<char32_t> FoldedCodePoints(QStringView text)
{
    std::vector<char32_t> out;
    out.reserve(size_t(text.size()));
    for (char32_t cp : text.toUcs4())
        out.push_back(QChar::toCaseFolded(cp));
    return out;
}
}

// Turns the mask into ops_ once and then picks the cheapest kind_ that gives the same answer.
// "*.txt" becomes Suffix with ".txt", "read*" Prefix with "read" and "a.txt" Exact, while "a.*"
// holds two operators and stays General.
DosMask::DosMask(const QString& mask)
    : text_(mask)
{
    // Has to be asked before the trimming, which removes the very dot it looks for.
    const bool endedWithDot = mask.endsWith(QLatin1Char('.'));
    const QString m = withoutTrailingDotsAndBlanks(mask);
    // A mask of nothing but dots and blanks matches no name. Returning here also lets the code
    // below rely on ops_ having a first and a last element.
    if (m.isEmpty()) {
        kind_ = Kind::Nothing;
        return;
    }

    const std::vector<char32_t> chars = [&] {
        std::vector<char32_t> out;
        for (char32_t cp : QStringView(m).toUcs4())
            out.push_back(cp);
        return out;
    }();
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == '*') {
            ops_.push_back(Star);
        } else if (c == '?') {
            ops_.push_back(DosQm);
        } else if (c == '.' && i + 1 < chars.size() && (chars[i + 1] == '*' || chars[i + 1] == '?')) {
            // This dot gives way at the end of a name, so "a.*" also matches "a". Before an
            // ordinary character the dot stays literal: "*.txt" needs it.
            ops_.push_back(DosDot);
        } else {
            ops_.push_back(QChar::toCaseFolded(c));
        }
    }
    // "*." becomes a lone DosStar, which matches "readme" but not "read.me". DosStar counts as an
    // operator but not in stars, so such a mask ends up as General.
    if (endedWithDot && ops_.back() == Star)
        ops_.back() = DosStar;

    // The common forms cost a compare, not a match.
    const auto isOp = [](char32_t c) { return c >= Star; };
    // The operators lie above U+10FFFF, the last code point, so no character of a mask can be
    // counted as one.
    const qsizetype stars = std::count(ops_.begin(), ops_.end(), char32_t(Star));
    const qsizetype ops = std::count_if(ops_.begin(), ops_.end(), isOp);
    if (ops_ == std::vector<char32_t>{Star} || ops_ == std::vector<char32_t>{Star, DosDot, Star}) {
        kind_ = Kind::Everything;
    } else if (ops == 0) {
        kind_ = Kind::Exact;
        literal_ = m;
    } else if (ops == 1 && stars == 1 && ops_.front() == Star) {
        kind_ = Kind::Suffix;
        literal_ = m.mid(1);
    } else if (ops == 1 && stars == 1 && ops_.back() == Star) {
        kind_ = Kind::Prefix;
        literal_ = m.left(m.size() - 1);
    } else {
        kind_ = Kind::General;
    }
    // asciiLiteral_ stays empty for General and for a literal with a non-ASCII character;
    // quickMatch takes that as undecided and answers -1.
    bool ascii = !literal_.isEmpty();
    for (QChar c : literal_)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        asciiLiteral_ = literal_.toLatin1().toLower();
}

QString DosMask::withoutTrailingDotsAndBlanks(QString mask)
{
    while (!mask.isEmpty() && (mask.back() == QLatin1Char('.') || mask.back() == QLatin1Char(' ')))
        mask.chop(1);
    return mask;
}

bool DosMask::hasWildcards(QStringView mask)
{
    return mask.contains(QLatin1Char('*')) || mask.contains(QLatin1Char('?'));
}

int DosMask::quickMatch(const char* hostName, qsizetype length) const
{
    if (kind_ == Kind::Everything)
        return 1;
    if (kind_ == Kind::Nothing)
        return 0;
    if (asciiLiteral_.isEmpty())
        return -1;
    const qsizetype n = asciiLiteral_.size();
    qsizetype from = 0;
    switch (kind_) {
    case Kind::Exact:
        if (length != n) {
            // Only a name with non-ASCII bytes (one character, several
            // bytes) could still match.
            for (qsizetype i = 0; i < length; ++i)
                if (static_cast<unsigned char>(hostName[i]) >= 0x80)
                    return -1;
            return 0;
        }
        break;
    case Kind::Suffix:
        if (length < n)
            return 0; // fewer bytes, fewer characters
        from = length - n;
        break;
    case Kind::Prefix:
        if (length < n)
            return 0;
        break;
    default:
        return -1;
    }
    // Bytes of ASCII are their characters; anything else in the window (a
    // part of a longer character, a byte that is escaped) can shift which
    // characters end the name, so the text decides.
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(hostName[from + i]);
        if (c >= 0x80 || c == '\\' || c == ':')
            return -1;
    }
    for (qsizetype i = 0; i < n; ++i) {
        const char c = hostName[from + i];
        const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        if (lower != asciiLiteral_[i])
            return 0;
    }
    return 1;
}

bool DosMask::matches(QStringView name) const
{
    switch (kind_) {
    case Kind::Nothing:
        return false;
    case Kind::Everything:
        return true;
    case Kind::Exact:
        return name.compare(literal_, Qt::CaseInsensitive) == 0;
    case Kind::Suffix:
        return name.endsWith(literal_, Qt::CaseInsensitive);
    case Kind::Prefix:
        return name.startsWith(literal_, Qt::CaseInsensitive);
    case Kind::General:
        return matchGeneral(name);
    }
    return false;
}

bool DosMask::matchGeneral(QStringView nameText) const
{
    const std::vector<char32_t> name = FoldedCodePoints(nameText);
    const size_t n = name.size();
    const size_t m = ops_.size();
    size_t lastDot = n;
    // lastDot stays n in a name without a dot. The matching loop never reaches that index, so
    // DosStar may then take every character.
    for (size_t i = n; i-- > 0;) {
        if (name[i] == '.') {
            lastDot = i;
            break;
        }
    }

    // The set of mask positions reached before each name position; a
    // position is reached with the characters before it consumed.
    std::vector<char> current(m + 1, 0), next(m + 1, 0);
    // Adds the positions reachable from p without consuming the name
    // character at `at` (n: the end of the name).
    const auto close = [&](std::vector<char>& set, size_t at) {
        // Rising order lets one pass finish the job: a position set here lies after p and is
        // visited later in the same pass.
        for (size_t p = 0; p < m; ++p) {
            if (!set[p])
                continue;
            const char32_t op = ops_[p];
            if (op == Star || op == DosStar) {
                set[p + 1] = 1;
            } else if (op == DosQm && (at == n || name[at] == '.')) {
                size_t q = p;
                while (q < m && ops_[q] == DosQm)
                    ++q;
                set[q] = 1;
            } else if (op == DosDot && at == n) {
                set[p + 1] = 1;
            }
        }
    };

    current[0] = 1;
    for (size_t i = 0; i < n; ++i) {
        close(current, i);
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        const char32_t c = name[i];
        for (size_t p = 0; p < m; ++p) {
            if (!current[p])
                continue;
            const char32_t op = ops_[p];
            if (op == Star) {
                next[p] = 1;
            } else if (op == DosStar) {
                if (i != lastDot)
                    next[p] = 1;
            } else if (op == DosQm) {
                if (c != '.')
                    next[p + 1] = 1;
            } else if (op == DosDot) {
                if (c == '.')
                    next[p + 1] = 1;
            } else if (op == c) {
                next[p + 1] = 1;
            } else {
                continue;
            }
            any = true;
        }
        if (!any)
            return false;
        current.swap(next);
    }
    // At the end only operators that can match nothing may be left: "a.*" on "a" goes from
    // position 1 over DosDot to 2 and over Star to 3, which is m.
    close(current, n);
    return current[m] != 0;
}
