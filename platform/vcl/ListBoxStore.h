#pragma once
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

// The result list's entries: texts packed into large blocks, a sorted index of
// small records over them, and the adds of the current message turn kept
// apart until they are merged in one go. Each record carries the entry's mark.
class ListBoxStore {
public:
    ListBoxStore() = default;
    ListBoxStore(const ListBoxStore&) = delete;
    ListBoxStore& operator=(const ListBoxStore&) = delete;

    // The order: case-insensitive, then code unit by code unit, so that two
    // texts compare equal only when they are the same.
    static int Compare(QStringView a, QStringView b);

    // Buffers one entry; it joins the sorted entries at the next merge.
    void Add(QStringView text);

    qsizetype SortedCount() const { return qsizetype(sorted_.size()); }
    qsizetype PendingCount() const { return qsizetype(pending_.size()); }
    QStringView Text(qsizetype row) const { return sorted_[size_t(row)].View(); }
    bool Marked(qsizetype row) const { return sorted_[size_t(row)].marked != 0; }
    // Marks or unmarks the rows first..last; returns how many changed.
    qsizetype SetMarked(qsizetype first, qsizetype last, bool on);
    qsizetype MarkedCount() const { return markedCount_; }

    // Where the buffered entries go: for each of them, in sorted order, the
    // row of the sorted entries it is inserted before (equal texts stay
    // behind the ones already there).
    struct MergePlan {
        std::vector<qsizetype> before;
        // Number of places that receive new entries.
        qsizetype Places() const;
        // The row an existing entry has after the merge.
        qsizetype NewRow(qsizetype oldRow) const;
    };
    // Sorts the buffered entries and finds their places.
    MergePlan PlanMerge();
    // Carries out a plan made by PlanMerge, with no add in between. The new
    // entries arrive unmarked.
    void ApplyMerge(const MergePlan& plan);

    void Clear();

private:
    struct Entry {
        const char16_t* text;
        quint32 size;
        quint32 marked;
        QStringView View() const { return {text, qsizetype(size)}; }
    };
    static bool Less(const Entry& a, const Entry& b) { return Compare(a.View(), b.View()) < 0; }
    const char16_t* store(QStringView text);

    // Blocks grow with the list, so that a short list stays small and a long
    // one needs few allocations.
    static constexpr qsizetype FirstBlock = 4096;
    static constexpr qsizetype LargestBlock = qsizetype(1) << 20;
    std::vector<std::unique_ptr<char16_t[]>> blocks_;
    char16_t* free_ = nullptr;
    qsizetype freeLeft_ = 0;
    qsizetype nextBlock_ = FirstBlock;
    std::vector<Entry> sorted_;
    std::vector<Entry> pending_;
    qsizetype markedCount_ = 0;
};
