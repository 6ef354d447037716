// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <vector>

// A file mask matched against names as the later Windows versions match long
// names (no 8.3 short names), ignoring case:
//  1. Trailing dots and blanks are removed. If the mask ended with a dot and
//     now ends with "*", that "*" may not take in the name's last dot.
//  2. "?" matches one character, or nothing at a "." or at the end of the
//     name (and so does the rest of its run of "?"); a "." directly before
//     "*" or "?" matches a "." or nothing at the end of the name.
//  3. "*" matches any run of characters; every other character itself.
// "<", ">" and '"' are ordinary characters.
class DosMask {
public:
    explicit DosMask(const QString& mask);

    // The mask as given.
    const QString& text() const { return text_; }
    bool matches(QStringView name) const;
    // The answer for a host name in bytes where plain ASCII decides it
    // without making a text of the name: 1 match, 0 no match, -1 not decided.
    int quickMatch(const char* hostName, qsizetype length) const;
    // Rule 1's first half: the mask without its trailing dots and blanks.
    // A mask without wildcards names the one entry of that name.
    static QString withoutTrailingDotsAndBlanks(QString mask);
    static bool hasWildcards(QStringView mask);
    // Matches every name ("*", "*.*").
    bool matchesEverything() const { return kind_ == Kind::Everything; }

private:
    enum class Kind { Nothing, Everything, Exact, Suffix, Prefix, General };
    enum Op : char32_t {
        Star = 0x110000,  // any run
        DosStar,          // any run that leaves out the name's last dot
        DosQm,            // one character, or nothing at a dot or the end
        DosDot,           // a dot, or nothing at the end
    };

    bool matchGeneral(QStringView name) const;

    QString text_;
    Kind kind_ = Kind::Nothing;
    QString literal_;            // for Exact, Suffix, Prefix
    QByteArray asciiLiteral_;    // the same when it is ASCII, else empty
    std::vector<char32_t> ops_;  // for General: folded characters and Ops
};
