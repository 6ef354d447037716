// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/ListOrder.h"

#include <QChar>
#include <QString>

#include <atomic>
#include <vector>

namespace list_order {
namespace {

quint32 LetterWeight(char32_t base)
{
    if (base >= U'a' && base <= U'z')
        return LatinClass | quint32(base - U'a');
    return OtherLetterClass | quint32(base);
}

// Letters without a decomposition that a German reader still files under
// Latin letters, as lower-case forms.
Weights SpecialLetter(char32_t folded)
{
    auto two = [](char32_t a, char32_t b) { return Weights{LetterWeight(a), b ? LetterWeight(b) : 0}; };
    switch (folded) {
    case U'\u00DF': return two(U's', U's');  // ß
    case U'\u00E6': return two(U'a', U'e');  // æ
    case U'\u0153': return two(U'o', U'e');  // œ
    case U'\u00FE': return two(U't', U'h');  // þ
    case U'\u00F8': return two(U'o', 0);     // ø
    case U'\u00F0':                          // ð
    case U'\u0111': return two(U'd', 0);     // đ
    case U'\u0142': return two(U'l', 0);     // ł
    case U'\u0131': return two(U'i', 0);     // dotless i
    case U'\u0127': return two(U'h', 0);     // ħ
    case U'\u0167': return two(U't', 0);     // ŧ
    default: return {0, 0};
    }
}

char32_t FirstCodePoint(const QString& text)
{
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    return text.at(0).unicode();
}

// A letter's weights: its lower-case base letter, without accents; a
// ligature counts as its first two letters.
Weights LetterWeights(char32_t letter, int depth = 0)
{
    char32_t base = QChar::toCaseFolded(letter);
    quint32 second = 0;
    for (int step = 0; step < 4; ++step) {
        if (const Weights special = SpecialLetter(base); special.first)
            return special;
        const QString parts = QChar::decomposition(base);
        if (parts.isEmpty())
            break;
        const char32_t first = FirstCodePoint(parts);
        const qsizetype rest = QChar::requiresSurrogates(first) ? 2 : 1;
        if (!second && depth == 0 && parts.size() > rest && parts.at(rest).isLetter())
            second = LetterWeights(parts.at(rest).unicode(), 1).first;
        base = QChar::toCaseFolded(first);
    }
    return {LetterWeight(base), second};
}

Weights ComputeWeights(char16_t c)
{
    if (QChar::isSurrogate(c))
        return {SymbolClass | c, 0};
    const QChar ch(c);
    if (ch.category() == QChar::Number_DecimalDigit)
        return {DigitClass | quint32(ch.digitValue()), 0};
    if (!ch.isLetter())
        return {SymbolClass | c, 0};
    return LetterWeights(c);
}

std::array<Weights, 256> MakeLatinOneWeights()
{
    std::array<Weights, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = ComputeWeights(char16_t(c));
    return table;
}

std::array<quint8, 256> MakeSymbolKeyBytes()
{
    std::array<quint8, 256> bytes{};
    quint8 next = 1;
    for (int c = 0; c < 256; ++c)
        if ((ComputeWeights(char16_t(c)).first & 0xFF000000u) == SymbolClass)
            bytes[size_t(c)] = next++;
    return bytes;
}

// What the general rule gives for each ASCII character: one weight, one
// byte each.
std::array<quint8, 128> MakeAsciiKeyBytes()
{
    std::array<quint8, 128> bytes{};
    for (char16_t c = 0; c < 0x80; ++c) {
        std::vector<quint8> key;
        AppendWeightKey(LatinOneWeights[c].first, key);
        bytes[c] = key.front();
    }
    return bytes;
}

// The weights above Latin-1, a page of 256 code units at a time as texts
// first use them; they live as long as the program.
std::atomic<const Weights*> WidePages[256];

} // namespace

const std::array<Weights, 256> LatinOneWeights = MakeLatinOneWeights();
const std::array<quint8, 256> SymbolKeyBytes = MakeSymbolKeyBytes();
const std::array<quint8, 128> AsciiKeyBytes = MakeAsciiKeyBytes();

Weights WideWeights(char16_t c)
{
    std::atomic<const Weights*>& slot = WidePages[c >> 8];
    const Weights* page = slot.load(std::memory_order_acquire);
    if (!page) {
        auto* fresh = new Weights[256];
        for (int i = 0; i < 256; ++i)
            fresh[i] = ComputeWeights(char16_t((c & 0xFF00) | i));
        const Weights* expected = nullptr;
        if (slot.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
            page = fresh;
        } else {
            delete[] fresh;
            page = expected;
        }
    }
    return page[c & 0xFF];
}

} // namespace list_order

int CompareListText(QStringView a, QStringView b)
{
    return list_order::Compare(a.utf16(), a.size(), b.utf16(), b.size());
}
