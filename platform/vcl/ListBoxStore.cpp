// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/ListBoxStore.h"

#include "platform/vcl/ListOrder.h"

#include <QtAlgorithms>

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

using Latin1 = unsigned char;

}

int ListBoxStore::compareEntries(const Entry& a, const Entry& b) const
{
    return withText(a, [&](const auto* p, qsizetype m) {
        return withText(b, [&](const auto* q, qsizetype n) { return list_order::Compare(p, m, q, n); });
    });
}

char* ListBoxStore::store(size_t bytes, size_t alignment, quint32& where)
{
    const size_t skip = size_t(reinterpret_cast<quintptr>(free_) % alignment);
    const size_t pad = skip ? alignment - skip : 0;
    if (!free_ || bytes + pad > freeLeft_) {
        // A record can name this many blocks.
        if (blocks_.size() >= (size_t(1) << (32 - OffsetBits)))
            throw std::bad_alloc();
        const size_t blockSize = std::max(bytes, nextBlock_);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
        free_ = blocks_.back().get();
        // A text larger than a block has one of its own, so that every
        // offset stays within what a record holds.
        freeLeft_ = blockSize > LargestBlock ? bytes : blockSize;
        nextBlock_ = std::min(nextBlock_ * 2, LargestBlock);
    } else {
        free_ += pad;
        freeLeft_ -= pad;
    }
    char* at = free_;
    where = quint32((blocks_.size() - 1) << OffsetBits) | quint32(at - blocks_.back().get());
    free_ += bytes;
    freeLeft_ -= bytes;
    return at;
}

void ListBoxStore::add(QStringView text)
{
    const size_t size = size_t(text.size());
    if (size >= (size_t(1) << (32 - FlagBits)))
        throw std::bad_alloc();
    // Room first, so that a failing allocation leaves no half entry.
    if (pending_.size() == pending_.capacity())
        pending_.reserve(std::max<size_t>(64, pending_.capacity() * 2));
    Entry entry{0, quint32(size) << FlagBits};
    if (size > 0 && !QtPrivate::isLatin1(text)) {
        entry.sizeAndFlags |= WideFlag;
        char* at = store(size * sizeof(char16_t), alignof(char16_t), entry.where);
        std::memcpy(at, text.utf16(), size * sizeof(char16_t));
    } else if (size > 0) {
        auto* at = reinterpret_cast<Latin1*>(store(size, 1, entry.where));
        const char16_t* from = text.utf16();
        for (size_t i = 0; i < size; ++i)
            at[i] = Latin1(from[i]);
    }
    pending_.push_back(entry);
}

QString ListBoxStore::text(qsizetype row) const
{
    const Entry& entry = sorted_[size_t(row)];
    if (entry.wide())
        return QString(reinterpret_cast<const QChar*>(textOf(entry)), entry.size());
    return QString::fromLatin1(textOf(entry), entry.size());
}

qsizetype ListBoxStore::setMarked(qsizetype first, qsizetype last, bool on)
{
    qsizetype changed = 0;
    for (qsizetype row = first; row <= last; ++row) {
        Entry& entry = sorted_[size_t(row)];
        if (bool(entry.sizeAndFlags & MarkedFlag) != on) {
            entry.sizeAndFlags ^= MarkedFlag;
            ++changed;
        }
    }
    markedCount_ += on ? changed : -changed;
    return changed;
}

qsizetype ListBoxStore::MergePlan::places() const
{
    qsizetype places = 0;
    for (size_t j = 0; j < before.size(); ++j)
        if (j == 0 || before[j] != before[j - 1])
            ++places;
    return places;
}

qsizetype ListBoxStore::MergePlan::newRow(qsizetype oldRow) const
{
    return oldRow + (std::upper_bound(before.begin(), before.end(), oldRow) - before.begin());
}

qsizetype ListBoxStore::equalStart(const Entry& a, const Entry& b) const
{
    return withText(a, [&](const auto* p, qsizetype m) {
        return withText(b, [&](const auto* q, qsizetype n) { return list_order::EqualStart(p, m, q, n); });
    });
}

quint64 ListBoxStore::sortKey(const Entry& entry, qsizetype from) const
{
    return withText(entry, [&](const auto* p, qsizetype m) { return list_order::SortKey(p + from, m - from); });
}

void ListBoxStore::sortPending()
{
    const auto byText = [this](const Entry& a, const Entry& b) { return less(a, b); };
    if (pending_.size() < KeySortFrom) {
        std::sort(pending_.begin(), pending_.end(), byText);
        return;
    }
    // A large batch (a directory of many files) is sorted by short keys,
    // taken in the order the texts lie in memory, so that most comparisons
    // touch no text; only entries with equal keys are compared in full.
    // The beginning that every text shares decides nothing and is skipped.
    qsizetype shared = pending_.front().size();
    for (const Entry& entry : pending_)
        shared = std::min(shared, equalStart(pending_.front(), entry));
    struct Keyed {
        quint32 high, low, index;
        bool operator<(const Keyed& o) const { return high != o.high ? high < o.high : low < o.low; }
        bool sameKey(const Keyed& o) const { return high == o.high && low == o.low; }
    };
    const size_t count = pending_.size();
    std::vector<Keyed> keyed(count);
    for (size_t i = 0; i < count; ++i) {
        const quint64 key = sortKey(pending_[i], shared);
        keyed[i] = {quint32(key >> 32), quint32(key), quint32(i)};
    }
    std::sort(keyed.begin(), keyed.end());
    for (size_t first = 0; first < count;) {
        size_t end = first + 1;
        while (end < count && keyed[end].sameKey(keyed[first]))
            ++end;
        if (end - first > 1)
            std::sort(keyed.begin() + qsizetype(first), keyed.begin() + qsizetype(end),
                      [this](const Keyed& a, const Keyed& b) { return less(pending_[a.index], pending_[b.index]); });
        first = end;
    }
    std::vector<quint32> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = keyed[i].index;
    std::vector<Keyed>().swap(keyed);

    // Into that order in place, one cycle of the permutation at a time.
    constexpr quint32 Placed = ~quint32(0);
    for (size_t start = 0; start < count; ++start) {
        if (order[start] == Placed)
            continue;
        const Entry first = pending_[start];
        size_t at = start;
        for (;;) {
            const size_t from = order[at];
            order[at] = Placed;
            if (from == start) {
                pending_[at] = first;
                break;
            }
            pending_[at] = pending_[from];
            at = from;
        }
    }
}

ListBoxStore::MergePlan ListBoxStore::planMerge()
{
    MergePlan plan;
    sortPending();
    plan.before.reserve(pending_.size());
    // The buffered entries are sorted, so each search starts where the
    // previous one ended.
    auto from = sorted_.begin();
    for (const Entry& entry : pending_) {
        from = std::upper_bound(from, sorted_.end(), entry, [this](const Entry& a, const Entry& b) { return less(a, b); });
        plan.before.push_back(from - sorted_.begin());
    }
    return plan;
}

void ListBoxStore::applyMerge(const MergePlan& plan)
{
    const size_t oldCount = sorted_.size();
    const size_t added = pending_.size();
    if (oldCount == 0) {
        // The first merge (a large directory at the start of a run) takes
        // the buffer as it is, without a second copy of a million records.
        for (Entry& entry : pending_)
            entry.sizeAndFlags &= ~quint32(MarkedFlag);
        sorted_.swap(pending_);
        std::vector<Entry>().swap(pending_);
        return;
    }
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
        entry.sizeAndFlags &= ~quint32(MarkedFlag);
        sorted_[--to] = entry;
    }
    pending_.clear();
}

void ListBoxStore::clear()
{
    std::vector<Entry>().swap(sorted_);
    std::vector<Entry>().swap(pending_);
    blocks_.clear();
    free_ = nullptr;
    freeLeft_ = 0;
    nextBlock_ = FirstBlock;
    markedCount_ = 0;
}
