// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// A Windows settings file (WIN.INI and its kind), read once when the object
// is made. The file is Windows-1252 text: "[section]" lines, "key=value"
// lines, ";" comments. Section and key names ignore case and surrounding
// blanks; values lose surrounding blanks and one pair of enclosing quotes.
// The first occurrence of a key wins, as the old profile functions had it.
class TIniFile {
public:
    // A missing or unreadable file reads as empty.
    explicit TIniFile(const QByteArray& hostPath);
    static TIniFile FromBytes(const QByteArray& content);

    bool ValueExists(const QString& section, const QString& ident) const;
    std::optional<QString> Value(const QString& section, const QString& ident) const;
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    // The leading decimal digits of the value (with an optional sign); 0 when
    // there are none; defaultValue when the key is missing.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;

private:
    TIniFile() = default;
    void parse(const QByteArray& content);

    struct Entry {
        QString section; // lower case
        QString ident;   // lower case
        QString value;
    };
    QList<Entry> entries_;
};
