#include "platform/vcl/ListBoxStore.h"

#include <algorithm>
#include <cstring>

int ListBoxStore::Compare(QStringView a, QStringView b)
{
    const int folded = a.compare(b, Qt::CaseInsensitive);
    if (folded != 0)
        return folded;
    return a.compare(b, Qt::CaseSensitive);
}

const char16_t* ListBoxStore::store(QStringView text)
{
    const qsizetype size = text.size();
    if (size == 0)
        return nullptr;
    if (size > freeLeft_) {
        const qsizetype blockSize = std::max(size, nextBlock_);
        blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(size_t(blockSize)));
        free_ = blocks_.back().get();
        freeLeft_ = blockSize;
        nextBlock_ = std::min(nextBlock_ * 2, LargestBlock);
    }
    char16_t* at = free_;
    std::memcpy(at, text.utf16(), size_t(size) * sizeof(char16_t));
    free_ += size;
    freeLeft_ -= size;
    return at;
}

void ListBoxStore::Add(QStringView text)
{
    // Reserve first, so that a failing allocation leaves no half entry.
    pending_.reserve(pending_.size() + 1);
    const char16_t* at = store(text);
    pending_.push_back(Entry{at, quint32(text.size()), 0});
}

qsizetype ListBoxStore::SetMarked(qsizetype first, qsizetype last, bool on)
{
    qsizetype changed = 0;
    const quint32 mark = on ? 1 : 0;
    for (qsizetype row = first; row <= last; ++row) {
        Entry& entry = sorted_[size_t(row)];
        if (entry.marked != mark) {
            entry.marked = mark;
            ++changed;
        }
    }
    markedCount_ += on ? changed : -changed;
    return changed;
}

qsizetype ListBoxStore::MergePlan::Places() const
{
    qsizetype places = 0;
    for (size_t j = 0; j < before.size(); ++j)
        if (j == 0 || before[j] != before[j - 1])
            ++places;
    return places;
}

qsizetype ListBoxStore::MergePlan::NewRow(qsizetype oldRow) const
{
    return oldRow + (std::upper_bound(before.begin(), before.end(), oldRow) - before.begin());
}

ListBoxStore::MergePlan ListBoxStore::PlanMerge()
{
    MergePlan plan;
    std::sort(pending_.begin(), pending_.end(), Less);
    plan.before.reserve(pending_.size());
    // The buffered entries are sorted, so each search starts where the
    // previous one ended.
    auto from = sorted_.begin();
    for (const Entry& entry : pending_) {
        from = std::upper_bound(from, sorted_.end(), entry, Less);
        plan.before.push_back(from - sorted_.begin());
    }
    return plan;
}

void ListBoxStore::ApplyMerge(const MergePlan& plan)
{
    const size_t oldCount = sorted_.size();
    const size_t added = pending_.size();
    sorted_.resize(oldCount + added);
    // From the back: each block of old entries moves once, to its final row.
    size_t end = oldCount;
    size_t to = oldCount + added;
    for (size_t j = added; j-- > 0;) {
        const size_t before = size_t(plan.before[j]);
        std::move_backward(sorted_.begin() + qsizetype(before), sorted_.begin() + qsizetype(end),
                           sorted_.begin() + qsizetype(to));
        to -= end - before;
        end = before;
        Entry entry = pending_[j];
        entry.marked = 0;
        sorted_[--to] = entry;
    }
    pending_.clear();
}

void ListBoxStore::Clear()
{
    std::vector<Entry>().swap(sorted_);
    std::vector<Entry>().swap(pending_);
    blocks_.clear();
    free_ = nullptr;
    freeLeft_ = 0;
    nextBlock_ = FirstBlock;
    markedCount_ = 0;
}
