// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/PathText.h"

namespace {
// Index one past the first `limit` characters of text, or text.size() when
// it holds no more.
qsizetype CutIndex(const QString& text, int limit)
{
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (int count = 0; count < limit && i < size; ++count) {
        if (data[i].isHighSurrogate() && i + 1 < size && data[i + 1].isLowSurrogate())
            i += 2;
        else
            ++i;
    }
    return i;
}
}

QString PathText::clipped(QString text)
{
    // At most MaxLength code units always fit: every character takes one or two.
    if (text.size() <= MaxLength)
        return text;
    text.truncate(CutIndex(text, MaxLength));
    return text;
}

bool PathText::fits(const QString& text)
{
    return text.size() <= MaxLength || CutIndex(text, MaxLength) == text.size();
}

int PathText::length() const
{
    int count = 0;
    const QChar* data = text_.constData();
    const qsizetype size = text_.size();
    for (qsizetype i = 0; i < size; ++i, ++count) {
        if (data[i].isHighSurrogate() && i + 1 < size && data[i + 1].isLowSurrogate())
            ++i;
    }
    return count;
}

PathText& PathText::append(const QString& tail)
{
    if (tail.isEmpty())
        return *this;
    if (text_.size() + tail.size() <= MaxLength) {
        text_ += tail;
        return *this;
    }
    text_ = clipped(text_ + tail);
    return *this;
}
