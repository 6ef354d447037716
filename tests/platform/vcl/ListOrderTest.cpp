// SPDX-License-Identifier: GPL-3.0-or-later
// The alphabetical order of the sorted controls.
#include "platform/vcl/Application.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ListOrder.h"
#include "platform/vcl/TListBox.h"

#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The words of a German reader's dictionary order, as they must stand.
const QStringList Dictionary{u"apfel"_qs, u"Äpfel"_qs, u"Birne"_qs,  u"Ofen"_qs, u"Öl"_qs,    u"Strasse"_qs,
                             u"Straße"_qs, u"Stroh"_qs, u"Übel"_qs, u"Ufer"_qs, u"Zebra"_qs};

QStringList Shuffled(QStringList words)
{
    std::reverse(words.begin(), words.end());
    std::rotate(words.begin(), words.begin() + 4, words.end());
    return words;
}

TEST(ListOrder, PairsInTheOrderAGermanReaderExpects)
{
    const struct {
        const char* why;
        const char16_t* first;
        const char16_t* second;
    } ordered[] = {
        {"umlaut with its base letter, before the next letter", u"Äpfel", u"Birne"},
        {"umlaut after the plain letter it equals", u"apfel", u"Äpfel"},
        {"o-umlaut between o and p", u"Ofen", u"Öl"},
        {"u-umlaut before the next letter", u"Übel", u"Ufer"},
        {"sharp s as ss", u"Straße", u"Stroh"},
        {"sharp s after ss it equals", u"Strasse", u"Straße"},
        {"capital sharp s as ss", u"Stra\u1E9Ee", u"Strast"},
        {"case ignored", u"apfel", u"Birne"},
        {"case ignored, long common start", u"c:\\daten\\Zebra", u"C:\\DATEN\\zelt"},
        {"equal but for case: upper case first", u"Apfel", u"apfel"},
        {"accents with their base letter", u"école", u"Ecu"},
        {"cedilla", u"Façade", u"Fade"},
        {"o with stroke as o", u"Øre", u"Ost"},
        {"ae ligature as ae", u"Æther", u"Afrika"},
        {"punctuation before digits", u"_neu", u"0alt"},
        {"blank before digits", u"a b", u"a1"},
        {"digits before letters", u"9", u"a"},
        {"backslash before digits", u"teil1\\x", u"teil10\\x"},
        {"symbols beyond Latin-1 before digits", u"\u20AC", u"0"},
        {"a prefix first", u"ab", u"abc"},
        {"the empty text first", u"", u"!"},
        {"other scripts after Latin letters", u"zz", u"\u03B1"},
        {"Greek case ignored", u"\u0391\u03B2", u"\u03B1\u03B3"},
    };
    for (const auto& c : ordered) {
        const QStringView a(c.first), b(c.second);
        EXPECT_LT(CompareListText(a, b), 0) << c.why;
        EXPECT_GT(CompareListText(b, a), 0) << c.why;
    }
    EXPECT_EQ(CompareListText(u"c:\\X.TXT", u"c:\\X.TXT"), 0);
    EXPECT_NE(CompareListText(u"Straße", u"Strasse"), 0) << "only equal texts compare equal";
}

TEST(ListOrder, OneByteAndTwoByteTextsAgree)
{
    // The result list keeps Latin-1 texts in one byte a character.
    QRandomGenerator random(7);
    const QString letters = u"aAäÄsß\\.0 zZ"_qs;
    for (int i = 0; i < 5000; ++i) {
        QString a, b;
        for (int k = random.bounded(8); k > 0; --k)
            a += letters.at(random.bounded(int(letters.size())));
        for (int k = random.bounded(8); k > 0; --k)
            b += letters.at(random.bounded(int(letters.size())));
        const QByteArray narrowA = a.toLatin1(), narrowB = b.toLatin1();
        const auto* pa = reinterpret_cast<const unsigned char*>(narrowA.constData());
        const auto* pb = reinterpret_cast<const unsigned char*>(narrowB.constData());
        const int expected = CompareListText(a, b);
        ASSERT_EQ(list_order::Compare(pa, a.size(), pb, b.size()), expected) << a.toStdString() << " | " << b.toStdString();
        ASSERT_EQ(list_order::Compare(pa, a.size(), b.utf16(), b.size()), expected) << a.toStdString();
        ASSERT_EQ(list_order::Compare(a.utf16(), a.size(), pb, b.size()), expected) << a.toStdString();
    }
}

std::vector<unsigned char> OrderKey(const QString& text)
{
    std::vector<unsigned char> key;
    list_order::AppendOrderKey(text.utf16(), text.size(), key);
    return key;
}

TEST(ListOrder, OrderKeysGiveTheOrderOfTheComparison)
{
    // The list compares keys, not texts: a key pair that disagrees with the
    // comparison would misplace entries. Equal keys leave only the last rule,
    // the code units. Rare symbols and letters take escaped key bytes; keys
    // of two parts joined must be the key of the joined text, as the list
    // keeps a directory's key apart from its entries'.
    QRandomGenerator random(1996);
    const QString letters = u"aAbzZäßs0 9.\\_\u20AC\u2013\u03B1\u0391\u00FF\u0100\u00B5\u01C4\U00010400\U00010428"_qs;
    auto text = [&] {
        QString t;
        for (int k = random.bounded(12); k > 0; --k)
            t += letters.mid(random.bounded(int(letters.size())), 1);
        return t;
    };
    int ties = 0;
    for (int i = 0; i < 40000; ++i) {
        const QString a = text(), b = text();
        const std::vector<unsigned char> ka = OrderKey(a), kb = OrderKey(b);
        const int expected = CompareListText(a, b);
        if (ka == kb) {
            ++ties;
            ASSERT_EQ(expected, a < b ? -1 : (b < a ? 1 : 0)) << a.toStdString() << " | " << b.toStdString();
        } else {
            ASSERT_EQ(ka < kb, expected < 0) << a.toStdString() << " | " << b.toStdString();
        }
        std::vector<unsigned char> joined = ka;
        joined.insert(joined.end(), kb.begin(), kb.end());
        ASSERT_EQ(joined, OrderKey(a + b)) << a.toStdString() << " | " << b.toStdString();
    }
    EXPECT_GT(ties, 0) << "the table must hold texts that differ only in case";
}

TEST(ListOrder, EveryAsciiCharacterKeysAsTheComparisonOrdersIt)
{
    // ASCII takes a table of its own, one key byte a character: each of
    // its characters against each, alone and behind a shared start.
    for (char16_t x = 0; x < 0x80; ++x) {
        for (char16_t y = 0; y < 0x80; ++y) {
            for (const QString& start : {QString(), u"c:\\daten\\"_qs}) {
                const QString a = start + QChar(x), b = start + QChar(y);
                const int expected = CompareListText(a, b);
                const std::vector<unsigned char> ka = OrderKey(a), kb = OrderKey(b);
                ASSERT_EQ(ka.size(), size_t(a.size())) << int(x);
                if (ka == kb)
                    ASSERT_EQ(expected, x < y ? -1 : (y < x ? 1 : 0)) << int(x) << " | " << int(y);
                else
                    ASSERT_EQ(ka < kb, expected < 0) << int(x) << " | " << int(y);
            }
        }
    }
}

TEST(ListOrder, ResultListAndMaskDropDownHoldTheDictionaryOrder)
{
    TListBox list(nullptr);
    TComboBox combo(nullptr);
    for (const QString& word : Shuffled(Dictionary)) {
        list.Add(word);
        combo.AddItem(word);
    }
    QStringList listed;
    for (qsizetype i = 0; i < list.Count(); ++i)
        listed << list.Item(i);
    EXPECT_EQ(listed, Dictionary);
    EXPECT_EQ(combo.Items(), Dictionary);
}

TEST(ListOrder, ALargeBatchSortsAsSingleAddsDo)
{
    // A directory of many files arrives in one message turn; the list sorts
    // that batch its own way and must end in the same order.
    QRandomGenerator random(11);
    const QStringList tails{u"Bericht"_qs, u"bericht"_qs, u"Übersicht"_qs, u"uebersicht"_qs, u"Straße"_qs,
                            u"strasse"_qs, u"10"_qs,      u"9"_qs,          u"_alt"_qs,      u"\u00C6ra"_qs};
    QStringList texts;
    for (int i = 0; i < 3000; ++i)
        texts << u"c:\\daten\\"_qs + tails[random.bounded(int(tails.size()))] + QString::number(random.bounded(50));
    TListBox list(nullptr);
    for (const QString& text : texts)
        list.Add(text);
    QStringList expected = texts;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QString& a, const QString& b) { return CompareListText(a, b) < 0; });
    QStringList listed;
    for (qsizetype i = 0; i < list.Count(); ++i)
        listed << list.Item(i);
    EXPECT_EQ(listed, expected);
}

} // namespace
