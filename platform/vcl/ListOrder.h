// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringView>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

// The one alphabetical order of the sorted controls (result list, mask
// drop-down, directory list), as a German reader expects: case is ignored,
// ä, ö and ü sort with a, o and u, ß as ss, accented letters with their base
// letters; punctuation and other symbols come before digits, digits before
// letters. Texts equal by that rule are ordered by their code units, so the
// order is total and equal texts stay together.
int CompareListText(QStringView a, QStringView b);

namespace list_order {

// A code unit's place in the order: one weight, or two where a letter
// counts as two (ß as "ss"). 0 marks the end of a text and no second weight.
// The class lies in the high byte: symbols, then digits, then the letters
// a to z, then every other letter.
struct Weights {
    quint32 first;
    quint32 second;
};
enum : quint32 {
    SymbolClass = 1u << 24,
    DigitClass = 2u << 24,
    LatinClass = 3u << 24,
    OtherLetterClass = 4u << 24,
};

extern const std::array<Weights, 256> LatinOneWeights;
// The key byte of each Latin-1 symbol, in the symbols' order.
extern const std::array<quint8, 256> SymbolKeyBytes;
// The one key byte each ASCII character gives: most texts are paths of
// ASCII names, and their keys are a table look-up a character.
extern const std::array<quint8, 128> AsciiKeyBytes;
Weights WideWeights(char16_t c);
inline Weights WeightsOf(char16_t c) { return c < 0x100 ? LatinOneWeights[c] : WideWeights(c); }

// Reads a text's weights one at a time; 0 once the text has ended.
template <class C>
class WeightReader {
public:
    WeightReader(const C* text, qsizetype size) : text_(text), size_(size) {}
    quint32 next()
    {
        if (second_) {
            const quint32 w = second_;
            second_ = 0;
            return w;
        }
        if (at_ == size_)
            return 0;
        const Weights w = WeightsOf(char16_t(text_[at_++]));
        second_ = w.second;
        return w.first;
    }

private:
    const C* text_;
    qsizetype size_;
    qsizetype at_ = 0;
    quint32 second_ = 0;
};

// How many code units two texts share exactly at their start.
template <class A, class B>
qsizetype EqualStart(const A* p, qsizetype m, const B* q, qsizetype n)
{
    const qsizetype common = std::min(m, n);
    qsizetype i = 0;
    if constexpr (std::is_same_v<A, B>) {
        // Eight bytes at a time: paths share long beginnings.
        constexpr qsizetype step = qsizetype(8 / sizeof(A));
        for (; i + step <= common; i += step) {
            quint64 x, y;
            std::memcpy(&x, p + i, sizeof x);
            std::memcpy(&y, q + i, sizeof y);
            if (x != y)
                break;
        }
    }
    while (i < common && char16_t(p[i]) == char16_t(q[i]))
        ++i;
    return i;
}

// The order for texts of one byte (Latin-1) or two bytes a character.
template <class A, class B>
int Compare(const A* p, qsizetype m, const B* q, qsizetype n)
{
    // An exactly equal beginning weighs the same in both texts.
    qsizetype i = EqualStart(p, m, q, n);
    if (i == m && i == n)
        return 0;
    WeightReader<A> left(p + i, m - i);
    WeightReader<B> right(q + i, n - i);
    for (;;) {
        const quint32 x = left.next(), y = right.next();
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            break;
    }
    const qsizetype common = std::min(m, n);
    for (; i < common; ++i)
        if (char16_t(p[i]) != char16_t(q[i]))
            return char16_t(p[i]) < char16_t(q[i]) ? -1 : 1;
    return m < n ? -1 : (m > n ? 1 : 0);
}

// One weight's key bytes: one byte; a rare weight an escape byte and its
// 24 bits.
template <class Out>
void AppendWeightKey(quint32 w, Out& out)
{
    const quint32 value = w & 0xFFFFFFu;
    switch (w & 0xFF000000u) {
    case SymbolClass:
        if (value < 0x100) {
            out.push_back(SymbolKeyBytes[value]);
            return;
        }
        out.push_back(190);
        break;
    case DigitClass:
        out.push_back(quint8(200 + value));
        return;
    case LatinClass:
        out.push_back(quint8(210 + value));
        return;
    default:
        out.push_back(240);
        break;
    }
    out.push_back(quint8(value >> 16));
    out.push_back(quint8(value >> 8));
    out.push_back(quint8(value));
}

// A text's order key: bytes whose plain byte order, a key that begins
// another first, is the order of Compare up to its last rule (equal weights,
// then code units). The key of a joined text is the keys of its parts joined.
template <class C, class Out>
void AppendOrderKey(const C* text, qsizetype size, Out& out)
{
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = char16_t(text[i]);
        if (c < 0x80) {
            out.push_back(AsciiKeyBytes[c]);
            continue;
        }
        const Weights w = WeightsOf(c);
        AppendWeightKey(w.first, out);
        if (w.second)
            AppendWeightKey(w.second, out);
    }
}

} // namespace list_order
