#include "platform/vcl/ListBoxStore.h"

#include <QVarLengthArray>
#include <QtAlgorithms>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

// One comparison for texts of one or two bytes a character. Paths are mostly
// ASCII and share long beginnings: the part that is equal after ASCII case
// folding is skipped cheaply, and the rest (from the first character that is
// not ASCII or differs) goes to the full Unicode rule. Both give the same
// order, as case folding maps A-Z to a-z and leaves the rest of ASCII alone.
template <class A, class B>
int compareText(const A* p, qsizetype m, const B* q, qsizetype n)
{
    const qsizetype common = std::min(m, n);
    qsizetype i = 0;
    if constexpr (std::is_same_v<A, B>) {
        // Exactly equal beginnings eight bytes at a time, up to the first
        // character that differs.
        constexpr qsizetype step = qsizetype(8 / sizeof(A));
        for (; i + step <= common; i += step) {
            quint64 x, y;
            std::memcpy(&x, p + i, sizeof x);
            std::memcpy(&y, q + i, sizeof y);
            if (x != y) {
                if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
                    i += qsizetype(qCountTrailingZeroBits(x ^ y) / (8 * sizeof(A)));
                break;
            }
        }
    }
    for (; i < common; ++i) {
        char16_t x = char16_t(p[i]), y = char16_t(q[i]);
        if (x == y)
            continue;
        if ((x | y) >= 0x80)
            break;
        if (x >= u'A' && x <= u'Z')
            x += 0x20;
        if (y >= u'A' && y <= u'Z')
            y += 0x20;
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i == common) {
        if (m != n)
            return m < n ? -1 : 1;
    } else {
        // Never split a surrogate pair: its halves fold only together.
        if (i > 0 && QChar::isHighSurrogate(char16_t(p[i - 1])))
            --i;
        QVarLengthArray<char16_t, 256> left(p + i, p + m);
        QVarLengthArray<char16_t, 256> right(q + i, q + n);
        const int folded = QStringView(left.data(), left.size())
                               .compare(QStringView(right.data(), right.size()), Qt::CaseInsensitive);
        if (folded != 0)
            return folded;
    }
    // Equal but for case: by code units.
    for (i = 0; i < common; ++i)
        if (char16_t(p[i]) != char16_t(q[i]))
            return char16_t(p[i]) < char16_t(q[i]) ? -1 : 1;
    return m < n ? -1 : (m > n ? 1 : 0);
}

using Latin1 = unsigned char;

}

int ListBoxStore::Compare(QStringView a, QStringView b)
{
    return compareText(a.utf16(), a.size(), b.utf16(), b.size());
}

int ListBoxStore::compareEntries(const Entry& a, const Entry& b)
{
    const qsizetype m = a.size, n = b.size;
    const bool wideA = a.flags & WideFlag, wideB = b.flags & WideFlag;
    if (wideA && wideB)
        return compareText(static_cast<const char16_t*>(a.text), m, static_cast<const char16_t*>(b.text), n);
    if (wideA)
        return compareText(static_cast<const char16_t*>(a.text), m, static_cast<const Latin1*>(b.text), n);
    if (wideB)
        return compareText(static_cast<const Latin1*>(a.text), m, static_cast<const char16_t*>(b.text), n);
    return compareText(static_cast<const Latin1*>(a.text), m, static_cast<const Latin1*>(b.text), n);
}

void* ListBoxStore::store(size_t bytes, size_t alignment)
{
    const size_t skip = size_t(reinterpret_cast<quintptr>(free_) % alignment);
    const size_t pad = skip ? alignment - skip : 0;
    if (!free_ || bytes + pad > freeLeft_) {
        const size_t blockSize = std::max(bytes, nextBlock_);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
        free_ = blocks_.back().get();
        freeLeft_ = blockSize;
        nextBlock_ = std::min(nextBlock_ * 2, LargestBlock);
    } else {
        free_ += pad;
        freeLeft_ -= pad;
    }
    void* at = free_;
    free_ += bytes;
    freeLeft_ -= bytes;
    return at;
}

void ListBoxStore::Add(QStringView text)
{
    // Room first, so that a failing allocation leaves no half entry.
    if (pending_.size() == pending_.capacity())
        pending_.reserve(std::max<size_t>(64, pending_.capacity() * 2));
    const size_t size = size_t(text.size());
    Entry entry{"", quint32(size), 0};
    if (size > 0 && !QtPrivate::isLatin1(text)) {
        entry.flags = WideFlag;
        void* at = store(size * sizeof(char16_t), alignof(char16_t));
        std::memcpy(at, text.utf16(), size * sizeof(char16_t));
        entry.text = at;
    } else if (size > 0) {
        auto* at = static_cast<Latin1*>(store(size, 1));
        const char16_t* from = text.utf16();
        for (size_t i = 0; i < size; ++i)
            at[i] = Latin1(from[i]);
        entry.text = at;
    }
    pending_.push_back(entry);
}

QString ListBoxStore::Text(qsizetype row) const
{
    const Entry& entry = sorted_[size_t(row)];
    if (entry.flags & WideFlag)
        return QString(static_cast<const QChar*>(entry.text), qsizetype(entry.size));
    return QString::fromLatin1(static_cast<const char*>(entry.text), qsizetype(entry.size));
}

qsizetype ListBoxStore::SetMarked(qsizetype first, qsizetype last, bool on)
{
    qsizetype changed = 0;
    for (qsizetype row = first; row <= last; ++row) {
        Entry& entry = sorted_[size_t(row)];
        if (bool(entry.flags & MarkedFlag) != on) {
            entry.flags ^= MarkedFlag;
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
    std::sort(pending_.begin(), pending_.end(), [](const Entry& a, const Entry& b) { return less(a, b); });
    plan.before.reserve(pending_.size());
    // The buffered entries are sorted, so each search starts where the
    // previous one ended.
    auto from = sorted_.begin();
    for (const Entry& entry : pending_) {
        from = std::upper_bound(from, sorted_.end(), entry, [](const Entry& a, const Entry& b) { return less(a, b); });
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
        entry.flags &= ~quint32(MarkedFlag);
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
