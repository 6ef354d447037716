// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/ListBoxStore.h"
#include "platform/vcl/ListOrder.h"

#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The order the store must keep, by the public comparison.
int plainCompare(const QString& a, const QString& b) { return CompareListText(a, b); }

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

void expectSame(const ListBoxStore& store, const Reference& reference, int round)
{
    ASSERT_EQ(store.sortedCount(), qsizetype(reference.rows.size())) << "round " << round;
    qsizetype marked = 0;
    for (size_t row = 0; row < reference.rows.size(); ++row) {
        ASSERT_EQ(store.text(qsizetype(row)), reference.rows[row].text) << "round " << round << " row " << row;
        ASSERT_EQ(store.marked(qsizetype(row)), reference.rows[row].marked) << "round " << round << " row " << row;
        marked += reference.rows[row].marked;
    }
    EXPECT_EQ(store.markedCount(), marked) << "round " << round;
}

// Runs a merge to its end; the rows the old entries go to, by old row.
std::vector<qsizetype> mergeAll(ListBoxStore& store)
{
    std::vector<qsizetype> rows;
    if (!store.finishMerge())
        return rows;
    for (qsizetype old = 0; old < store.sortedCount(); ++old)
        rows.push_back(store.newRow(old));
    store.applyMerge();
    return rows;
}

TEST(ListBoxStore, MergesKeepOrderMarksAndTellWhereOldRowsWent)
{
    QRandomGenerator random(20240611);
    ListBoxStore store;
    Reference reference;
    for (int round = 0; round < 60; ++round) {
        // Mark and unmark some runs of the sorted entries.
        const qsizetype count = store.sortedCount();
        for (int m = 0; count > 0 && m < 3; ++m) {
            const qsizetype first = random.bounded(int(count));
            const qsizetype last = std::min<qsizetype>(count - 1, first + random.bounded(5));
            const bool on = random.bounded(3) != 0;
            store.setMarked(first, last, on);
            for (qsizetype row = first; row <= last; ++row)
                reference.rows[size_t(row)].marked = on;
        }
        std::vector<Reference::Row> before = reference.rows;

        QStringList batch;
        // Now and then a batch as large as a big directory gives, which the
        // store sorts by keys over a shared beginning.
        const int adds = round % 7 == 0 ? 1 : round % 5 == 2 ? 700 + random.bounded(300) : random.bounded(40) + 1;
        const QString shared = round % 2 ? u"c:\\flach\\Eintrag"_qs : QString();
        for (int i = 0; i < adds; ++i) {
            batch << shared + randomText(random);
            store.add(batch.back());
        }
        EXPECT_EQ(store.pendingCount(), adds);
        EXPECT_EQ(store.sortedCount(), count) << "buffered adds are not sorted in yet";

        // Every third round in small steps, with marks changed between them
        // as the user may in the message turns a merge leaves.
        std::vector<qsizetype> rows;
        if (round % 3 == 1 && count > 0) {
            store.setStepSize(1 + random.bounded(40));
            bool complete = false;
            while (!complete) {
                complete = store.mergeStep();
                const qsizetype row = random.bounded(int(count));
                const bool on = random.bounded(2) != 0;
                store.setMarked(row, row, on);
                before[size_t(row)].marked = on;
                reference.rows[size_t(row)].marked = on;
            }
            EXPECT_GT(store.stepsTaken(), 1);
            EXPECT_LE(store.largestStep(), 40);
            for (qsizetype old = 0; old < count; ++old)
                rows.push_back(store.newRow(old));
            store.applyMerge();
            store.setStepSize(ListBoxStore::DefaultStepSize);
        } else {
            rows = mergeAll(store);
        }
        reference.insertAll(batch);
        EXPECT_EQ(store.pendingCount(), 0);
        expectSame(store, reference, round);
        for (size_t old = 0; old < before.size(); ++old) {
            const qsizetype now = rows[old];
            ASSERT_EQ(store.text(now), before[old].text) << "round " << round << " old row " << old;
            ASSERT_EQ(store.marked(now), before[old].marked) << "round " << round << " old row " << old;
        }
    }
}

TEST(ListBoxStore, ADirectoryOfManyRunsMergesAsOneSortInAnySteps)
{
    // One large directory is buffered as many sorted runs that are merged
    // together: names that tie far into their keys, case ties and exact
    // duplicates in different runs, and marked old entries among them.
    QRandomGenerator random(77);
    const QStringList stems{u"Eintrag"_qs, u"eintrag"_qs, u"Eintrag_"_qs, u"Einträge"_qs};
    auto name = [&] {
        return u"c:\\flach\\"_qs + stems[random.bounded(int(stems.size()))]
               + QString::number(random.bounded(20000)).rightJustified(7, u'0') + u".txt"_qs;
    };
    for (const qsizetype step : {ListBoxStore::DefaultStepSize, qsizetype(977)}) {
        ListBoxStore store;
        Reference reference;
        QStringList old;
        for (int i = 0; i < 500; ++i) {
            old << name();
            store.add(old.back());
        }
        mergeAll(store);
        reference.insertAll(old);
        store.setMarked(10, 20, true);
        for (size_t row = 10; row <= 20; ++row)
            reference.rows[row].marked = true;
        const std::vector<Reference::Row> before = reference.rows;

        QStringList batch;
        for (int i = 0; i < 20000; ++i) {
            batch << name();
            store.add(batch.back());
        }
        store.setStepSize(step);
        while (!store.mergeStep()) {
        }
        EXPECT_LE(store.largestStep(), step);
        std::vector<qsizetype> rows;
        for (qsizetype row = 0; row < store.sortedCount(); ++row)
            rows.push_back(store.newRow(row));
        store.applyMerge();
        reference.insertAll(batch);
        expectSame(store, reference, int(step));
        for (size_t row = 0; row < before.size(); ++row) {
            ASSERT_EQ(store.text(rows[row]), before[row].text) << "step " << step << " old row " << row;
            ASSERT_EQ(store.marked(rows[row]), before[row].marked) << "step " << step << " old row " << row;
        }
    }
}

// Shapes of batches that take different ways through the store: the parts
// of one large directory, large directories whose keys part early, many
// small directories (some of them spelt alike) joined on the worker as
// they come, a large directory among small ones, and a few entries that go
// to scattered places among many old ones.
struct Shape {
    const char* name;
    int oldEntries;
    int newDirectories;
    int filesPerDirectory;
    int largeEvery; // every so many directories one of 20,000 files; 0: none
};

class ListBoxStoreShapes : public ::testing::TestWithParam<Shape> {};

QString shapeDirectory(int number)
{
    // Names that tie long into their keys, in case and umlaut variants;
    // directories 7 apart are spelt the same.
    static const QStringList stems{u"Bilder"_qs, u"bilder"_qs, u"Übersicht"_qs, u"uebersicht"_qs,
                                   u"Bilder\\Urlaub"_qs, u"Bilder_"_qs, u"Entwürfe"_qs};
    return u"c:\\daten\\"_qs + stems[number % 7] + QString::number(number % 11) + u"\\"_qs;
}

TEST_P(ListBoxStoreShapes, MergeAsOneStableSortInAnySteps)
{
    const Shape shape = GetParam();
    QRandomGenerator random(1234);
    auto file = [&random] {
        static const QStringList stems{u"Eintrag"_qs, u"eintrag"_qs, u"Einträge"_qs, u"Brief"_qs, u"ß"_qs};
        return stems[random.bounded(int(stems.size()))] + QString::number(random.bounded(30000)) + u".txt"_qs;
    };
    for (const qsizetype step : {ListBoxStore::DefaultStepSize, qsizetype(97)}) {
        ListBoxStore store;
        QStringList all;
        for (int i = 0; i < shape.oldEntries; ++i) {
            all << shapeDirectory(random.bounded(40)) + file();
            store.add(all.back());
        }
        mergeAll(store);
        for (int dir = 0; dir < shape.newDirectories; ++dir) {
            const bool large = shape.largeEvery > 0 && dir % shape.largeEvery == 0;
            const int files = large ? 20000 : shape.filesPerDirectory;
            const QString directory = large ? u"c:\\flach\\"_qs + QString::number(dir) + u"\\"_qs : shapeDirectory(dir);
            for (int i = 0; i < files; ++i) {
                all << directory + file();
                store.add(all.back());
            }
        }
        store.setStepSize(step);
        while (!store.mergeStep()) {
        }
        EXPECT_LE(store.largestStep(), step) << shape.name;
        store.applyMerge();
        EXPECT_EQ(store.pendingCount(), 0) << shape.name;

        // Equal texts: the old ones first, then the new ones as added.
        QStringList expected = all;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const QString& a, const QString& b) { return plainCompare(a, b) < 0; });
        ASSERT_EQ(store.sortedCount(), expected.size()) << shape.name;
        for (qsizetype row = 0; row < expected.size(); ++row)
            ASSERT_EQ(store.text(row), expected[row]) << shape.name << " step " << step << " row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Batches, ListBoxStoreShapes,
    ::testing::Values(Shape{"OneLargeDirectoryIntoAnEmptyList", 0, 1, 0, 1}, Shape{"OneLargeDirectory", 300, 1, 0, 1},
                      Shape{"TwoLargeDirectories", 300, 2, 0, 1},
                      Shape{"ManySmallDirectories", 3000, 800, 25, 0},
                      Shape{"ALargeDirectoryAmongSmallOnes", 300, 300, 20, 150},
                      Shape{"FewEntriesAmongManyOld", 8000, 3, 4, 0}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

TEST(ListBoxStore, AMergeToOnePlaceIsAnInsertionThere)
{
    const struct {
        std::vector<const char16_t*> adds;
        qsizetype row; // -1: more than one place
    } cases[] = {
        {{u"g", u"h", u"z"}, 3}, // all behind the end
        {{u"c", u"c", u"C"}, 1}, // all between b and d
        {{u"0", u"A"}, 0},       // all before the beginning
        {{u"a", u"e"}, -1},
        {{u"A", u"c", u"e", u"g"}, -1},
    };
    for (const auto& c : cases) {
        ListBoxStore probe;
        for (const char16_t* text : {u"b", u"d", u"f"})
            probe.add(QStringView(text));
        mergeAll(probe);
        for (const char16_t* text : c.adds)
            probe.add(QStringView(text));
        ASSERT_TRUE(probe.finishMerge());
        const std::string name = QStringView(c.adds.front()).toString().toStdString();
        EXPECT_EQ(probe.insertsAtOnePlace(), c.row >= 0) << name;
        if (c.row >= 0) {
            EXPECT_EQ(probe.insertRow(), c.row) << name;
        }
        EXPECT_EQ(probe.mergedCount(), qsizetype(c.adds.size())) << name;
    }
}

TEST(ListBoxStore, AddsTakenInWhileMergesRunKeepTheOrderOfTheAdds)
{
    // Directories large enough that the store takes their entries in on its
    // worker, added while merges of the earlier ones go on step by step, as
    // a walk adds between message turns; directories change within one
    // hand-over and across them, and equal texts come from different ones.
    QRandomGenerator random(4711);
    ListBoxStore store;
    store.setStepSize(3000);
    QStringList all;
    for (int dir = 0; dir < 24; ++dir) {
        const QString directory = u"c:\\daten\\"_qs + (dir % 3 ? u"Bilder"_qs : u"Übersicht"_qs)
                                  + QString::number(dir % 5) + u"\\"_qs;
        const int files = dir % 2 ? random.bounded(30) + 1 : 2000 + random.bounded(2500);
        for (int i = 0; i < files; ++i) {
            all << directory + randomText(random);
            store.add(all.back());
        }
        ASSERT_EQ(store.sortedCount() + store.pendingCount(), all.size()) << "directory " << dir;
        if (store.mergeStep())
            store.applyMerge();
    }
    while (store.finishMerge())
        store.applyMerge();
    EXPECT_EQ(store.pendingCount(), 0);

    QStringList expected = all;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QString& a, const QString& b) { return plainCompare(a, b) < 0; });
    ASSERT_EQ(store.sortedCount(), expected.size());
    for (qsizetype row = 0; row < expected.size(); ++row)
        ASSERT_EQ(store.text(row), expected[row]) << "row " << row;
}

TEST(ListBoxStore, ClearEmptiesEverythingAndTheStoreStaysUsable)
{
    ListBoxStore store;
    for (int i = 0; i < 5000; ++i)
        store.add(QString::number(i));
    mergeAll(store);
    store.setMarked(10, 20, true);
    store.add(u"pending");

    store.clear();
    EXPECT_EQ(store.sortedCount(), 0);
    EXPECT_EQ(store.pendingCount(), 0);
    EXPECT_EQ(store.markedCount(), 0);

    store.add(u"neu");
    store.add(u"");
    mergeAll(store);
    ASSERT_EQ(store.sortedCount(), 2);
    EXPECT_EQ(store.text(0), QString());
    EXPECT_EQ(store.text(1), QStringLiteral("neu"));
    EXPECT_FALSE(store.marked(1));
}

TEST(ListBoxStore, SetMarkedReportsOnlyRealChanges)
{
    ListBoxStore store;
    for (const char16_t* text : {u"a", u"b", u"c", u"d"})
        store.add(QStringView(text));
    mergeAll(store);
    EXPECT_EQ(store.setMarked(0, 2, true), 3);
    EXPECT_EQ(store.setMarked(1, 3, true), 1);
    EXPECT_EQ(store.markedCount(), 4);
    EXPECT_EQ(store.setMarked(2, 2, false), 1);
    EXPECT_EQ(store.setMarked(2, 2, false), 0);
    EXPECT_EQ(store.markedCount(), 3);
}

}
