// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

// The result list's entries: texts packed into large blocks (one byte a
// character where the text allows, as most paths do), a sorted index of
// small records over them, and the adds of the current message turn kept
// apart until they are merged in one go. Each record carries the entry's mark.
// The order is the list order (CompareListText).
class ListBoxStore {
public:
    ListBoxStore() = default;
    ListBoxStore(const ListBoxStore&) = delete;
    ListBoxStore& operator=(const ListBoxStore&) = delete;

    // Buffers one entry; it joins the sorted entries at the next merge.
    void add(QStringView text);

    qsizetype sortedCount() const { return qsizetype(sorted_.size()); }
    qsizetype pendingCount() const { return qsizetype(pending_.size()); }
    QString text(qsizetype row) const;
    bool marked(qsizetype row) const { return sorted_[size_t(row)].sizeAndFlags & MarkedFlag; }
    // Marks or unmarks the rows first..last; returns how many changed.
    qsizetype setMarked(qsizetype first, qsizetype last, bool on);
    qsizetype markedCount() const { return markedCount_; }

    // Where the buffered entries go: for each of them, in sorted order, the
    // row of the sorted entries it is inserted before (equal texts stay
    // behind the ones already there).
    struct MergePlan {
        std::vector<qsizetype> before;
        // Number of places that receive new entries.
        qsizetype places() const;
        // The row an existing entry has after the merge.
        qsizetype newRow(qsizetype oldRow) const;
    };
    // Sorts the buffered entries and finds their places.
    MergePlan planMerge();
    // Carries out a plan made by PlanMerge, with no add in between. The new
    // entries arrive unmarked.
    void applyMerge(const MergePlan& plan);

    void clear();

private:
    // A record is eight bytes: where its text lies (block and offset in it),
    // its length and two flags, so that a million entries take 8 MB besides
    // their texts.
    enum : quint32 { MarkedFlag = 1, WideFlag = 2 };
    static constexpr int FlagBits = 2;
    static constexpr int OffsetBits = 21;
    struct Entry {
        quint32 where;
        quint32 sizeAndFlags;
        qsizetype size() const { return qsizetype(sizeAndFlags >> FlagBits); }
        bool wide() const { return sizeAndFlags & WideFlag; }
    };
    int compareEntries(const Entry& a, const Entry& b) const;
    bool less(const Entry& a, const Entry& b) const { return compareEntries(a, b) < 0; }
    const char* textOf(const Entry& entry) const
    {
        if (entry.size() == 0)
            return "";
        return blocks_[entry.where >> OffsetBits].get() + (entry.where & ((quint32(1) << OffsetBits) - 1));
    }
    template <class F>
    auto withText(const Entry& entry, F&& f) const
    {
        const char* text = textOf(entry);
        if (entry.wide())
            return f(reinterpret_cast<const char16_t*>(text), entry.size());
        return f(reinterpret_cast<const unsigned char*>(text), entry.size());
    }
    qsizetype equalStart(const Entry& a, const Entry& b) const;
    quint64 sortKey(const Entry& entry, qsizetype from) const;
    void sortPending();
    // Below this many buffered entries a plain sort is as quick.
    static constexpr size_t KeySortFrom = 256;
    // Room for a text; where tells the record where it lies.
    char* store(size_t bytes, size_t alignment, quint32& where);

    // Blocks grow with the list, so that a short list stays small and a long
    // one needs few allocations.
    static constexpr size_t FirstBlock = 8192;
    static constexpr size_t LargestBlock = size_t(1) << OffsetBits;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    size_t freeLeft_ = 0;
    size_t nextBlock_ = FirstBlock;
    std::vector<Entry> sorted_;
    std::vector<Entry> pending_;
    qsizetype markedCount_ = 0;
};
