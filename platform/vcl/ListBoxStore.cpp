// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/ListBoxStore.h"

#include "platform/vcl/ListOrder.h"

#include <QtAlgorithms>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

using Byte = unsigned char;

// Lengths ahead of a stored text, seven bits a byte.
void putLength(Byte*& at, size_t value)
{
    while (value >= 0x80) {
        *at++ = Byte(value | 0x80);
        value >>= 7;
    }
    *at++ = Byte(value);
}

size_t takeLength(const Byte*& at)
{
    size_t value = 0;
    for (int shift = 0;; shift += 7) {
        const Byte b = *at++;
        value |= size_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return value;
    }
}

size_t lengthBytes(size_t value)
{
    size_t bytes = 1;
    for (; value >= 0x80; value >>= 7)
        ++bytes;
    return bytes;
}

int compareBytes(const Byte* p, qsizetype m, const Byte* q, qsizetype n)
{
    if (const int c = std::memcmp(p, q, size_t(std::min(m, n))))
        return c < 0 ? -1 : 1;
    return m < n ? -1 : (m > n ? 1 : 0);
}

// Two keys of two parts each, compared as the joined keys.
int compareJoined(const Byte* a1, qsizetype n1, const Byte* a2, qsizetype n2, const Byte* b1, qsizetype m1,
                  const Byte* b2, qsizetype m2)
{
    const Byte *pa = a1, *ea = a1 + n1, *pb = b1, *eb = b1 + m1;
    bool aSecond = false, bSecond = false;
    for (;;) {
        if (pa == ea && !aSecond) {
            pa = a2, ea = a2 + n2, aSecond = true;
            continue;
        }
        if (pb == eb && !bSecond) {
            pb = b2, eb = b2 + m2, bSecond = true;
            continue;
        }
        if (pa == ea || pb == eb)
            return pa == ea ? (pb == eb ? 0 : -1) : 1;
        const size_t k = size_t(std::min(ea - pa, eb - pb));
        if (const int c = std::memcmp(pa, pb, k))
            return c < 0 ? -1 : 1;
        pa += k;
        pb += k;
    }
}

} // namespace

// A merge under way: the buffered runs are merged pairwise, pass by pass,
// into one sorted batch, which is then merged with the sorted entries.
struct ListBoxStore::TwoWay {
    const Entry* aBegin = nullptr;
    const Entry* a = nullptr;
    const Entry* aEnd = nullptr;
    const Entry* b = nullptr;
    const Entry* bEnd = nullptr;
    Entry* out = nullptr;
    // How many entries of a precede the first and the last entry of b.
    qsizetype firstPlace = -1;
    qsizetype lastPlace = -1;
    // Entries of the same two directories compare as the last two did when
    // the directories alone decided.
    quint32 knownA = 0, knownB = 0;
    bool knownBFirst = false;
    bool known = false;

    bool done() const { return a == aEnd && b == bEnd; }
};

struct ListBoxStore::Job {
    std::unique_ptr<Entry[]> batch;
    std::unique_ptr<Entry[]> spare;
    size_t count = 0;
    std::vector<size_t> ends;
    std::vector<size_t> nextEnds;
    size_t pair = 0;
    size_t pairEnd = 0;
    bool inPair = false;
    bool final = false;
    bool complete = false;
    bool marksTouched = false;
    std::unique_ptr<Entry[]> out;
    TwoWay cursor;
};

ListBoxStore::ListBoxStore() = default;
ListBoxStore::~ListBoxStore() = default;

char* ListBoxStore::store(size_t bytes, size_t alignment, quint32& where)
{
    const size_t skip = size_t(reinterpret_cast<quintptr>(free_) % alignment);
    const size_t pad = skip ? alignment - skip : 0;
    if (!free_ || bytes + pad > freeLeft_) {
        // A record can name this many blocks.
        if (blocks_.size() >= (size_t(1) << (31 - OffsetBits)))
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

quint32 ListBoxStore::storePiece(QStringView text)
{
    const size_t size = size_t(text.size());
    const bool wide = size > 0 && !QtPrivate::isLatin1(text);
    keyBuffer_.clear();
    list_order::AppendOrderKey(text.utf16(), text.size(), keyBuffer_);
    const size_t head = lengthBytes(keyBuffer_.size()) + lengthBytes(size * 2 + 1);
    // A wide text starts at an even address.
    const size_t textBytes = wide ? size * sizeof(char16_t) + 1 : size;
    quint32 where = 0;
    auto* at = reinterpret_cast<Byte*>(store(head + keyBuffer_.size() + textBytes, 1, where));
    putLength(at, keyBuffer_.size());
    putLength(at, size * 2 + (wide ? 1 : 0));
    std::memcpy(at, keyBuffer_.data(), keyBuffer_.size());
    at += keyBuffer_.size();
    if (wide) {
        at += reinterpret_cast<quintptr>(at) % 2;
        std::memcpy(at, text.utf16(), size * sizeof(char16_t));
    } else {
        const char16_t* from = text.utf16();
        for (size_t i = 0; i < size; ++i)
            at[i] = Byte(from[i]);
    }
    return where;
}

ListBoxStore::Piece ListBoxStore::piece(quint32 where) const
{
    const Byte* at = reinterpret_cast<const Byte*>(blocks_[where >> OffsetBits].get())
                     + (where & ((quint32(1) << OffsetBits) - 1));
    Piece p;
    p.keySize = qsizetype(takeLength(at));
    const size_t sizeAndWide = takeLength(at);
    p.size = qsizetype(sizeAndWide >> 1);
    p.wide = sizeAndWide & 1;
    p.key = at;
    at += p.keySize;
    if (p.wide)
        at += reinterpret_cast<quintptr>(at) % 2;
    p.text = at;
    return p;
}

void ListBoxStore::add(QStringView text)
{
    if (size_t(text.size()) >= (size_t(1) << 30))
        throw std::bad_alloc();
    // Room first, so that a failing allocation leaves no half entry.
    if (buffer_.size() == buffer_.capacity())
        buffer_.reserve(std::max<size_t>(64, buffer_.capacity() * 2));
    if (runEnds_.size() == runEnds_.capacity())
        runEnds_.reserve(std::max<size_t>(16, runEnds_.capacity() * 2));
    const qsizetype cut = text.lastIndexOf(u'\\') + 1;
    const QStringView dirText = text.first(cut);
    if (!haveLastDir_ || dirText != lastDirText_) {
        closeRun();
        const quint32 dir = storePiece(dirText);
        lastDirText_ = dirText.toString();
        lastDir_ = dir;
        haveLastDir_ = true;
    }
    const quint32 name = storePiece(text.sliced(cut));
    buffer_.push_back(Entry{name, lastDir_});
    if (buffer_.size() - (runEnds_.empty() ? 0 : runEnds_.back()) >= RunSize)
        closeRun();
}

void ListBoxStore::closeRun()
{
    const size_t from = runEnds_.empty() ? 0 : runEnds_.back();
    if (from == buffer_.size())
        return;
    std::sort(buffer_.begin() + qsizetype(from), buffer_.end(),
              [this](const Entry& a, const Entry& b) { return compare(a, b) < 0; });
    runEnds_.push_back(buffer_.size());
}

qsizetype ListBoxStore::pendingCount() const
{
    return qsizetype(buffer_.size()) + (job_ ? qsizetype(job_->count) : 0);
}

QString ListBoxStore::textOf(const Entry& entry) const
{
    const Piece dir = piece(entry.dir()), own = piece(entry.name);
    QString text(dir.size + own.size, Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(text.data());
    for (const Piece& part : {dir, own}) {
        if (part.wide) {
            std::memcpy(to, part.text, size_t(part.size) * sizeof(char16_t));
        } else {
            const Byte* from = static_cast<const Byte*>(part.text);
            for (qsizetype i = 0; i < part.size; ++i)
                to[i] = from[i];
        }
        to += part.size;
    }
    return text;
}

QString ListBoxStore::text(qsizetype row) const { return textOf(rows_[size_t(row)]); }

qsizetype ListBoxStore::setMarked(qsizetype first, qsizetype last, bool on)
{
    qsizetype changed = 0;
    for (qsizetype row = first; row <= last; ++row) {
        Entry& entry = rows_[size_t(row)];
        if (bool(entry.dirAndMark & MarkBit) != on) {
            entry.dirAndMark ^= MarkBit;
            ++changed;
        }
    }
    markedCount_ += on ? changed : -changed;
    if (changed && job_)
        job_->marksTouched = true;
    return changed;
}

int ListBoxStore::compareUnits(const Entry& a, const Entry& b) const
{
    // Texts of equal weights: rare, so they are put together in full.
    const QString p = textOf(a), q = textOf(b);
    const qsizetype common = std::min(p.size(), q.size());
    for (qsizetype i = 0; i < common; ++i)
        if (p.utf16()[i] != q.utf16()[i])
            return p.utf16()[i] < q.utf16()[i] ? -1 : 1;
    return p.size() < q.size() ? -1 : (p.size() > q.size() ? 1 : 0);
}

int ListBoxStore::compare(const Entry& a, const Entry& b) const
{
    const Piece p = piece(a.name), q = piece(b.name);
    int c;
    if (a.dir() == b.dir()) {
        c = compareBytes(p.key, p.keySize, q.key, q.keySize);
    } else {
        const Piece da = piece(a.dir()), db = piece(b.dir());
        c = compareJoined(da.key, da.keySize, p.key, p.keySize, db.key, db.keySize, q.key, q.keySize);
    }
    return c ? c : compareUnits(a, b);
}

bool ListBoxStore::before(const Entry& b, const Entry& a, TwoWay& merge) const
{
    const quint32 da = a.dir(), db = b.dir();
    if (da != db) {
        if (merge.known && merge.knownA == da && merge.knownB == db)
            return merge.knownBFirst;
        const Piece pa = piece(da), pb = piece(db);
        const qsizetype common = std::min(pa.keySize, pb.keySize);
        const Byte* at = std::mismatch(pb.key, pb.key + common, pa.key).first;
        if (at != pb.key + common) {
            // The directories differ before either ends: their entries all
            // compare the same way.
            merge.known = true;
            merge.knownA = da;
            merge.knownB = db;
            merge.knownBFirst = *at < pa.key[at - pb.key];
            return merge.knownBFirst;
        }
    }
    return compare(b, a) < 0;
}

qsizetype ListBoxStore::mergeSome(TwoWay& m, qsizetype budget) const
{
    qsizetype done = 0;
    auto placeB = [&m] {
        const qsizetype place = m.a - m.aBegin;
        if (m.firstPlace < 0)
            m.firstPlace = place;
        m.lastPlace = place;
    };
    while (done < budget && !m.done()) {
        if (m.a == m.aEnd || m.b == m.bEnd) {
            const bool fromA = m.b == m.bEnd;
            const Entry*& from = fromA ? m.a : m.b;
            const qsizetype n = std::min<qsizetype>(budget - done, (fromA ? m.aEnd : m.bEnd) - from);
            if (!fromA)
                placeB();
            std::memcpy(m.out, from, size_t(n) * sizeof(Entry));
            m.out += n;
            from += n;
            done += n;
            continue;
        }
        if (before(*m.b, *m.a, m)) {
            placeB();
            *m.out++ = *m.b++;
        } else {
            *m.out++ = *m.a++;
        }
        ++done;
    }
    return done;
}

void ListBoxStore::startJob()
{
    closeRun();
    auto job = std::make_unique<Job>();
    job->count = buffer_.size();
    job->batch = std::make_unique_for_overwrite<Entry[]>(job->count);
    std::memcpy(job->batch.get(), buffer_.data(), job->count * sizeof(Entry));
    job->ends = std::move(runEnds_);
    std::vector<Entry>().swap(buffer_);
    runEnds_.clear();
    if (job->ends.size() > 1)
        job->spare = std::make_unique_for_overwrite<Entry[]>(job->count);
    job_ = std::move(job);
}

qsizetype ListBoxStore::advance(qsizetype budget)
{
    Job& j = *job_;
    if (j.final) {
        const qsizetype n = mergeSome(j.cursor, budget);
        j.complete = j.cursor.done();
        return std::max<qsizetype>(n, 1);
    }
    if (j.ends.size() <= 1) {
        // One sorted batch: on to the sorted entries.
        j.final = true;
        j.spare.reset();
        j.out = std::make_unique_for_overwrite<Entry[]>(size_t(rowCount_) + j.count);
        j.cursor = TwoWay{};
        j.cursor.aBegin = j.cursor.a = rows_.get();
        j.cursor.aEnd = rows_.get() + rowCount_;
        j.cursor.b = j.batch.get();
        j.cursor.bEnd = j.batch.get() + j.count;
        j.cursor.out = j.out.get();
        return 1;
    }
    if (!j.inPair) {
        const size_t first = j.pair * 2;
        if (first >= j.ends.size()) {
            // A pass is over: its output is the next pass's input.
            std::swap(j.batch, j.spare);
            j.ends.swap(j.nextEnds);
            j.nextEnds.clear();
            j.pair = 0;
            return 1;
        }
        const size_t begin = first == 0 ? 0 : j.ends[first - 1];
        const size_t middle = j.ends[first];
        j.pairEnd = first + 1 < j.ends.size() ? j.ends[first + 1] : middle;
        j.cursor = TwoWay{};
        j.cursor.aBegin = j.cursor.a = j.batch.get() + begin;
        j.cursor.aEnd = j.cursor.b = j.batch.get() + middle;
        j.cursor.bEnd = j.batch.get() + j.pairEnd;
        j.cursor.out = j.spare.get() + begin;
        j.inPair = true;
    }
    const qsizetype n = mergeSome(j.cursor, budget);
    if (j.cursor.done()) {
        j.inPair = false;
        j.nextEnds.push_back(j.pairEnd);
        ++j.pair;
    }
    return std::max<qsizetype>(n, 1);
}

void ListBoxStore::setStepSize(qsizetype entries)
{
    stepSize_ = std::max<qsizetype>(1, entries);
    stepsTaken_ = 0;
    largestStep_ = 0;
}

bool ListBoxStore::mergeStep()
{
    if (!job_) {
        if (buffer_.empty())
            return false;
        startJob();
    }
    qsizetype moved = 0;
    while (moved < stepSize_ && !job_->complete)
        moved += advance(stepSize_ - moved);
    ++stepsTaken_;
    largestStep_ = std::max(largestStep_, moved);
    return job_->complete;
}

bool ListBoxStore::finishMerge()
{
    if (!job_) {
        if (buffer_.empty())
            return false;
        startJob();
    }
    while (!job_->complete)
        advance(std::numeric_limits<qsizetype>::max());
    return true;
}

bool ListBoxStore::insertsAtOnePlace() const { return job_->cursor.firstPlace == job_->cursor.lastPlace; }

qsizetype ListBoxStore::insertRow() const { return job_->cursor.firstPlace; }

qsizetype ListBoxStore::mergedCount() const { return qsizetype(job_->count); }

qsizetype ListBoxStore::newRow(qsizetype oldRow) const
{
    // New entries equal to an old one stand behind it.
    const Entry& old = rows_[size_t(oldRow)];
    const Entry* batch = job_->batch.get();
    return oldRow + (std::lower_bound(batch, batch + job_->count, old,
                                      [this](const Entry& b, const Entry& a) { return compare(b, a) < 0; })
                     - batch);
}

void ListBoxStore::applyMerge()
{
    Job& j = *job_;
    const size_t total = size_t(rowCount_) + j.count;
    if (j.marksTouched) {
        // Marks changed while the merge ran; the old entries keep their order
        // among the new ones, known by their own parts.
        size_t old = 0;
        for (size_t at = 0; at < total && old < size_t(rowCount_); ++at) {
            if (j.out[at].name != rows_[old].name)
                continue;
            j.out[at].dirAndMark = rows_[old].dirAndMark;
            ++old;
        }
    }
    rows_ = std::move(j.out);
    rowCount_ = qsizetype(total);
    job_.reset();
}

void ListBoxStore::clear()
{
    job_.reset();
    rows_.reset();
    rowCount_ = 0;
    std::vector<Entry>().swap(buffer_);
    std::vector<size_t>().swap(runEnds_);
    blocks_.clear();
    free_ = nullptr;
    freeLeft_ = 0;
    nextBlock_ = FirstBlock;
    haveLastDir_ = false;
    lastDirText_.clear();
    markedCount_ = 0;
}
