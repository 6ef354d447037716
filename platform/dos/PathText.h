// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <compare>

// A path or file name of at most MaxLength characters. Every construction and
// composition keeps the first MaxLength characters and drops the rest; a
// character outside the Basic Multilingual Plane (a surrogate pair) counts as
// one and is never split.
class PathText {
public:
    static constexpr int MaxLength = 255;

    PathText() = default;
    PathText(const QString& text) : text_(clipped(text)) {}
    PathText(QString&& text) : text_(clipped(std::move(text))) {}
    PathText(const char* utf8) : text_(clipped(QString::fromUtf8(utf8))) {}
    PathText(QLatin1String text) : text_(clipped(QString(text))) {}
    PathText(QStringView text) : text_(clipped(text.toString())) {}

    const QString& str() const { return text_; }
    operator const QString&() const { return text_; }

    // The number of characters (a surrogate pair is one).
    int length() const;
    // Whether the text is a PathText as it stands, nothing cut off.
    static bool fits(const QString& text);
    bool isEmpty() const { return text_.isEmpty(); }
    // The last character, or a null QChar when empty (the low half of a
    // surrogate pair when the text ends in one).
    QChar last() const { return text_.isEmpty() ? QChar() : text_.back(); }

    PathText& operator+=(const PathText& tail) { return append(tail.text_); }
    PathText& operator+=(const QString& tail) { return append(tail); }
    PathText& operator+=(QChar tail) { return append(QString(tail)); }
    PathText& operator+=(const char* tail) { return append(QString::fromUtf8(tail)); }

    friend PathText operator+(const PathText& a, const PathText& b) { return PathText(a.text_ + b.text_); }
    friend PathText operator+(const PathText& a, const QString& b) { return PathText(a.text_ + b); }
    friend PathText operator+(const QString& a, const PathText& b) { return PathText(a + b.text_); }
    friend PathText operator+(const PathText& a, QChar b) { return PathText(a.text_ + b); }
    friend PathText operator+(QChar a, const PathText& b) { return PathText(a + b.text_); }
    friend PathText operator+(const PathText& a, const char* b) { return PathText(a.text_ + QString::fromUtf8(b)); }
    friend PathText operator+(const char* a, const PathText& b) { return PathText(QString::fromUtf8(a) + b.text_); }

    // Comparison is exact (case-sensitive), as for QString.
    friend bool operator==(const PathText& a, const PathText& b) { return a.text_ == b.text_; }
    friend bool operator==(const PathText& a, const QString& b) { return a.text_ == b; }
    friend bool operator==(const PathText& a, const char* b) { return a.text_ == QString::fromUtf8(b); }
    friend std::strong_ordering operator<=>(const PathText& a, const PathText& b) { return order(a.text_, b.text_); }
    friend std::strong_ordering operator<=>(const PathText& a, const QString& b) { return order(a.text_, b); }
    friend std::strong_ordering operator<=>(const PathText& a, const char* b)
    {
        return order(a.text_, QString::fromUtf8(b));
    }

    // The text cut to at most MaxLength characters, never inside a
    // surrogate pair.
    static QString clipped(QString text);

private:
    PathText& append(const QString& tail);
    static std::strong_ordering order(const QString& a, const QString& b)
    {
        const int c = QString::compare(a, b, Qt::CaseSensitive);
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }

    QString text_;
};
