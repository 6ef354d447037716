#include "platform/vcl/ListBoxStore.h"

#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(ListBoxOrder, CaseInsensitiveFirstThenExact)
{
    // Each pair in the order the list must hold it.
    const struct {
        const char16_t* first;
        const char16_t* second;
    } ordered[] = {
        {u"a", u"B"},
        {u"B", u"c"},
        {u"A", u"a"},                    // same letters: upper case first, always
        {u"c:\\Daten\\x", u"c:\\daten\\x"},
        {u"abc", u"ABD"},
        {u"ab", u"abc"},                 // a prefix first
        {u"", u"a"},
        {u"c:\\a\\z.txt", u"c:\\a_b"},   // backslash before underscore, by code
        {u"Ärger", u"ärger"},
        {u"zebra", u"äpfel"},
        {u"x\U00010428a", u"x\U00010400b"}, // Deseret letters, equal but for case
        {u"x\U00010400", u"x\U00010428"},
        {u"\u212Aa", u"kb"},                  // the Kelvin sign folds to k
    };
    for (const auto& c : ordered) {
        const QStringView a(c.first), b(c.second);
        EXPECT_LT(ListBoxStore::Compare(a, b), 0) << a.toString().toStdString() << " | " << b.toString().toStdString();
        EXPECT_GT(ListBoxStore::Compare(b, a), 0) << a.toString().toStdString();
    }
    EXPECT_EQ(ListBoxStore::Compare(u"c:\\X.TXT", u"c:\\X.TXT"), 0);
}

// The order by Qt's own comparisons alone.
int plainCompare(const QString& a, const QString& b)
{
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded : a.compare(b, Qt::CaseSensitive);
}

int sign(int v) { return (v > 0) - (v < 0); }

// What the list must look like: every entry with its mark, built by the
// plainest means (one insertion per entry behind its equals).
struct Reference {
    struct Row {
        QString text;
        bool marked;
    };
    std::vector<Row> rows;

    void insertAll(QStringList batch)
    {
        std::stable_sort(batch.begin(), batch.end(),
                         [](const QString& a, const QString& b) { return plainCompare(a, b) < 0; });
        for (const QString& text : batch) {
            auto at = std::upper_bound(rows.begin(), rows.end(), text, [](const QString& t, const Row& r) {
                return plainCompare(t, r.text) < 0;
            });
            rows.insert(at, Row{text, false});
        }
    }
};

QString randomText(QRandomGenerator& random)
{
    // Few letters in both cases, so that case ties and exact duplicates are
    // common: ASCII, Latin-1 and wider ones that fold together with them
    // (micro sign and Greek mu, Kelvin sign and k, long s and s, a pair of
    // Deseret letters). Now and then a text longer than a storage block.
    static const QStringList letters = {u"a"_qs, u"A"_qs, u"b"_qs, u"\\"_qs, u"."_qs, u"ä"_qs, u"Ä"_qs,
                                        u"\u00B5"_qs, u"\u03BC"_qs, u"\u039C"_qs, u"k"_qs, u"\u212A"_qs,
                                        u"s"_qs, u"\u017F"_qs, u"\U00010400"_qs, u"\U00010428"_qs};
    const bool ascii = random.bounded(2) == 0;
    const int length = random.bounded(20) == 0 ? 3000 + random.bounded(3000) : random.bounded(7);
    QString text;
    for (int i = 0; i < length; ++i)
        text += letters[random.bounded(ascii ? 5 : int(letters.size()))];
    return text;
}

TEST(ListBoxOrder, AgreesWithQtsOwnComparisons)
{
    QRandomGenerator random(42);
    for (int i = 0; i < 20000; ++i) {
        const QString a = randomText(random), b = randomText(random);
        // A shared beginning, as paths have, in either case.
        const QString prefix = random.bounded(2) ? u"c:\\Daten\\Projekt\\"_qs : u"C:\\daten\\projekt\\"_qs;
        const QString pa = prefix + a;
        const QString pb = (random.bounded(2) ? prefix : u"c:\\daten\\projekt\\"_qs) + b;
        ASSERT_EQ(sign(ListBoxStore::Compare(pa, pb)), sign(plainCompare(pa, pb)))
            << pa.toStdString() << " | " << pb.toStdString();
    }
}

void expectSame(const ListBoxStore& store, const Reference& reference, int round)
{
    ASSERT_EQ(store.SortedCount(), qsizetype(reference.rows.size())) << "round " << round;
    qsizetype marked = 0;
    for (size_t row = 0; row < reference.rows.size(); ++row) {
        ASSERT_EQ(store.Text(qsizetype(row)), reference.rows[row].text) << "round " << round << " row " << row;
        ASSERT_EQ(store.Marked(qsizetype(row)), reference.rows[row].marked) << "round " << round << " row " << row;
        marked += reference.rows[row].marked;
    }
    EXPECT_EQ(store.MarkedCount(), marked) << "round " << round;
}

TEST(ListBoxStore, MergesKeepOrderMarksAndTellWhereOldRowsWent)
{
    QRandomGenerator random(20240611);
    ListBoxStore store;
    Reference reference;
    for (int round = 0; round < 60; ++round) {
        // Mark and unmark some runs of the sorted entries.
        const qsizetype count = store.SortedCount();
        for (int m = 0; count > 0 && m < 3; ++m) {
            const qsizetype first = random.bounded(int(count));
            const qsizetype last = std::min<qsizetype>(count - 1, first + random.bounded(5));
            const bool on = random.bounded(3) != 0;
            store.SetMarked(first, last, on);
            for (qsizetype row = first; row <= last; ++row)
                reference.rows[size_t(row)].marked = on;
        }
        std::vector<Reference::Row> before = reference.rows;

        QStringList batch;
        const int adds = random.bounded(round % 7 == 0 ? 1 : 40) + 1;
        for (int i = 0; i < adds; ++i) {
            batch << randomText(random);
            store.Add(batch.back());
        }
        EXPECT_EQ(store.PendingCount(), adds);
        EXPECT_EQ(store.SortedCount(), count) << "buffered adds are not sorted in yet";

        const ListBoxStore::MergePlan plan = store.PlanMerge();
        store.ApplyMerge(plan);
        reference.insertAll(batch);
        EXPECT_EQ(store.PendingCount(), 0);
        expectSame(store, reference, round);
        for (size_t old = 0; old < before.size(); ++old) {
            const qsizetype now = plan.NewRow(qsizetype(old));
            ASSERT_EQ(store.Text(now), before[old].text) << "round " << round << " old row " << old;
            ASSERT_EQ(store.Marked(now), before[old].marked) << "round " << round << " old row " << old;
        }
    }
}

TEST(ListBoxStore, PlacesCountsTheDistinctInsertionPoints)
{
    const struct {
        std::vector<const char16_t*> adds;
        qsizetype places;
    } cases[] = {
        {{u"g", u"h", u"z"}, 1},     // all behind the end
        {{u"c", u"c", u"C"}, 1},     // all between b and d
        {{u"a", u"e"}, 2},
        {{u"A", u"c", u"e", u"g"}, 4},
    };
    for (const auto& c : cases) {
        ListBoxStore probe;
        for (const char16_t* text : {u"b", u"d", u"f"})
            probe.Add(QStringView(text));
        probe.ApplyMerge(probe.PlanMerge());
        for (const char16_t* text : c.adds)
            probe.Add(QStringView(text));
        EXPECT_EQ(probe.PlanMerge().Places(), c.places) << QStringView(c.adds.front()).toString().toStdString();
    }
}

TEST(ListBoxStore, ClearEmptiesEverythingAndTheStoreStaysUsable)
{
    ListBoxStore store;
    for (int i = 0; i < 5000; ++i)
        store.Add(QString::number(i));
    store.ApplyMerge(store.PlanMerge());
    store.SetMarked(10, 20, true);
    store.Add(u"pending");

    store.Clear();
    EXPECT_EQ(store.SortedCount(), 0);
    EXPECT_EQ(store.PendingCount(), 0);
    EXPECT_EQ(store.MarkedCount(), 0);

    store.Add(u"neu");
    store.Add(u"");
    store.ApplyMerge(store.PlanMerge());
    ASSERT_EQ(store.SortedCount(), 2);
    EXPECT_EQ(store.Text(0), QString());
    EXPECT_EQ(store.Text(1), QStringLiteral("neu"));
    EXPECT_FALSE(store.Marked(1));
}

TEST(ListBoxStore, SetMarkedReportsOnlyRealChanges)
{
    ListBoxStore store;
    for (const char16_t* text : {u"a", u"b", u"c", u"d"})
        store.Add(QStringView(text));
    store.ApplyMerge(store.PlanMerge());
    EXPECT_EQ(store.SetMarked(0, 2, true), 3);
    EXPECT_EQ(store.SetMarked(1, 3, true), 1);
    EXPECT_EQ(store.MarkedCount(), 4);
    EXPECT_EQ(store.SetMarked(2, 2, false), 1);
    EXPECT_EQ(store.SetMarked(2, 2, false), 0);
    EXPECT_EQ(store.MarkedCount(), 3);
}

}
