// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/ListBoxStore.h"

#include "platform/vcl/ListOrder.h"

#include <QtAlgorithms>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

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

// What the last comparison of entries of two directories found out about
// the directories alone: that they order every such pair (their keys differ
// before either ends), or that one directory's key begins the other's, so
// that the rest of the longer one is compared with the other entry's own key.
struct ListBoxStore::DirVerdict {
    enum Kind { None, Decided, APrefix, BPrefix };
    Kind kind = None;
    quint32 a = 0, b = 0;
    bool bFirst = false;
    const Byte* rest = nullptr;
    qsizetype restSize = 0;
};

template <class A, class B, class O>
struct ListBoxStore::Cursor {
    const A* aBegin = nullptr;
    const A* a = nullptr;
    const A* aEnd = nullptr;
    const B* b = nullptr;
    const B* bEnd = nullptr;
    O* out = nullptr;
    // How many entries of a precede the first and the last entry of b.
    qsizetype firstPlace = -1;
    qsizetype lastPlace = -1;
    DirVerdict known;

    bool done() const { return a == aEnd && b == bEnd; }
};

// The next entry of one buffered run, with its window.
struct ListBoxStore::RunHead {
    quint64 window;
    const Entry* at;
    const Entry* end;
    // The run's own windows, at the one of `at`; null where they do not serve.
    const quint64* windows;
    size_t run;
};

// A merge under way: the buffered entries get their key windows and their
// runs become one sorted batch, which is then merged with the sorted
// entries. The parts of a large directory are merged all at once from the
// buffer by the windows they bring, so that a batch of millions needs one
// copy of it beside the buffer; other runs, whose keys tie often across
// directories, are merged pairwise, pass by pass, in two copies that take
// turns.
struct ListBoxStore::Job {
    enum Phase { Windows, Passes, Runs, Final };
    Phase phase = Windows;
    std::vector<Entry> input;
    std::vector<quint64> windows;
    std::vector<RunFacts> facts;
    size_t run = 0;
    size_t shared = 0;
    size_t done = 0;
    std::unique_ptr<Keyed[]> batch;
    std::unique_ptr<Keyed[]> spare;
    size_t count = 0;
    std::vector<size_t> ends;
    std::vector<size_t> nextEnds;
    size_t pair = 0;
    size_t pairEnd = 0;
    bool inPair = false;
    Cursor<Keyed, Keyed, Keyed> pass;
    // A heap of the runs' next entries, the first in order on top.
    std::vector<RunHead> heads;
    bool complete = false;
    bool marksTouched = false;
    std::unique_ptr<Entry[]> out;
    Cursor<Entry, Keyed, Entry> final;
};

// The worker that takes in batches of adds, one after another.
struct ListBoxStore::Intake {
    std::mutex lock;
    // The worker waits on `wake` for a batch or the end; the caller on
    // `taken` for the worker to have taken in a batch.
    std::condition_variable wake;
    std::condition_variable taken;
    // Guarded by lock.
    std::deque<Batch> batches;
    bool busy = false;
    bool ending = false;
    // Started last, joined first.
    std::thread thread;
};

ListBoxStore::ListBoxStore()
{
    // The block table never moves, so that the caller's thread may read
    // blocks while the worker adds more.
    blocks_.reserve(size_t(1) << (31 - OffsetBits));
}

ListBoxStore::~ListBoxStore()
{
    if (!intake_)
        return;
    {
        const std::lock_guard hold(intake_->lock);
        intake_->ending = true;
    }
    intake_->wake.notify_one();
    intake_->thread.join();
}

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

namespace {

// The ASCII character of each key byte an ASCII character gives, in lower
// case; 0 for the bytes no ASCII character gives.
std::array<char, 256> MakeAsciiOfKey()
{
    std::array<char, 256> ascii{};
    for (int c = 0; c < 0x80; ++c)
        if (c < 'A' || c > 'Z')
            ascii[list_order::AsciiKeyBytes[size_t(c)]] = char(c);
    return ascii;
}
// Made at first use: the order's tables are another file's globals.
const std::array<char, 256>& AsciiOfKey()
{
    static const std::array<char, 256> ascii = MakeAsciiOfKey();
    return ascii;
}

}

quint32 ListBoxStore::storePiece(QStringView text)
{
    const size_t size = size_t(text.size());
    const char16_t* from = text.utf16();
    // Nearly every text is ASCII, a key byte a character: the key is taken
    // in the same pass that finds out.
    keyBuffer_.resize(size);
    size_t ascii = 0;
    for (; ascii < size && from[ascii] < 0x80; ++ascii)
        keyBuffer_[ascii] = list_order::AsciiKeyBytes[from[ascii]];
    Form form = Form::Ascii;
    if (ascii < size) {
        keyBuffer_.resize(ascii);
        list_order::AppendOrderKey(from + ascii, qsizetype(size - ascii), keyBuffer_);
        form = QtPrivate::isLatin1(text) ? Form::Latin1 : Form::Wide;
    }
    const size_t head = lengthBytes(keyBuffer_.size()) + lengthBytes(size * 4 + 3);
    // A wide text starts at an even address.
    const size_t textBytes = form == Form::Ascii ? (size + 7) / 8
                             : form == Form::Wide ? size * sizeof(char16_t) + 1
                                                  : size;
    quint32 where = 0;
    auto* at = reinterpret_cast<Byte*>(store(head + keyBuffer_.size() + textBytes, 1, where));
    putLength(at, keyBuffer_.size());
    putLength(at, size * 4 + size_t(form));
    if (!keyBuffer_.empty())
        std::memcpy(at, keyBuffer_.data(), keyBuffer_.size());
    at += keyBuffer_.size();
    switch (form) {
    case Form::Ascii:
        std::memset(at, 0, textBytes);
        for (size_t i = 0; i < size; ++i)
            if (from[i] >= u'A' && from[i] <= u'Z')
                at[i / 8] |= Byte(1u << (i % 8));
        break;
    case Form::Wide:
        at += reinterpret_cast<quintptr>(at) % 2;
        std::memcpy(at, from, size * sizeof(char16_t));
        break;
    case Form::Latin1:
        for (size_t i = 0; i < size; ++i)
            at[i] = Byte(from[i]);
        break;
    }
    return where;
}

const char* ListBoxStore::pieceAt(quint32 where) const
{
    return blocks_[where >> OffsetBits].get() + (where & ((quint32(1) << OffsetBits) - 1));
}

ListBoxStore::Piece ListBoxStore::piece(quint32 where) const
{
    const Byte* at = reinterpret_cast<const Byte*>(pieceAt(where));
    Piece p;
    size_t sizeAndForm;
    // A short text (under 32 characters, as most names are): both lengths
    // a byte each.
    if (!((at[0] | at[1]) & 0x80)) {
        p.keySize = at[0];
        sizeAndForm = at[1];
        at += 2;
    } else {
        p.keySize = qsizetype(takeLength(at));
        sizeAndForm = takeLength(at);
    }
    p.size = qsizetype(sizeAndForm >> 2);
    p.form = Form(sizeAndForm & 3);
    p.key = at;
    at += p.keySize;
    if (p.form == Form::Wide)
        at += reinterpret_cast<quintptr>(at) % 2;
    p.text = at;
    return p;
}

void ListBoxStore::add(QStringView text)
{
    if (size_t(text.size()) >= (size_t(1) << 30) || roomLost_.exchange(false))
        throw std::bad_alloc();
    // A single core would only take turns with the worker.
    static const bool manyCores = std::thread::hardware_concurrency() > 1;
    if (!manyCores) {
        takeIn(text);
        ++queued_;
        return;
    }
    staged_.texts.insert(staged_.texts.end(), text.utf16(), text.utf16() + text.size());
    staged_.ends.push_back(staged_.texts.size());
    ++queued_;
    if (staged_.ends.size() >= HandOverSize)
        handOver();
}

void ListBoxStore::handOver()
{
    if (!intake_) {
        // The worker stores in memory of its own: what this thread's heap
        // holds free goes back first, or both would stay resident.
        malloc_trim(0);
        intake_ = std::make_unique<Intake>();
        intake_->thread = std::thread([this] { intakeLoop(); });
    }
    // The next batch's texts are about as long as this one's.
    const size_t texts = staged_.texts.size();
    {
        // A worker that falls behind holds the caller back, so that the
        // texts waiting for it stay few.
        std::unique_lock hold(intake_->lock);
        intake_->taken.wait(hold, [this] { return intake_->batches.size() < MostWaiting; });
        intake_->batches.push_back(std::move(staged_));
    }
    intake_->wake.notify_one();
    staged_ = {};
    staged_.texts.reserve(texts + texts / 4);
    staged_.ends.reserve(HandOverSize);
}

void ListBoxStore::intakeLoop()
{
    Intake& in = *intake_;
    for (;;) {
        Batch batch;
        {
            std::unique_lock hold(in.lock);
            in.wake.wait(hold, [&in] { return in.ending || !in.batches.empty(); });
            if (in.batches.empty())
                return;
            batch = std::move(in.batches.front());
            in.batches.pop_front();
            in.busy = true;
        }
        takeInAll(batch);
        mergeWholeRuns();
        {
            const std::lock_guard hold(in.lock);
            in.busy = false;
        }
        in.taken.notify_all();
    }
}

void ListBoxStore::drain()
{
    if (intake_) {
        std::unique_lock hold(intake_->lock);
        intake_->taken.wait(hold, [this] { return !intake_->busy && intake_->batches.empty(); });
    }
    // The rest is short: taken in here.
    takeInAll(staged_);
    staged_.texts.clear();
    staged_.ends.clear();
    queued_ = qsizetype(buffer_.size());
}

void ListBoxStore::takeInAll(const Batch& batch)
{
    size_t begin = 0;
    for (const size_t end : batch.ends) {
        try {
            takeIn(QStringView(batch.texts.data() + begin, qsizetype(end - begin)));
        } catch (const std::bad_alloc&) {
            roomLost_ = true;
        }
        begin = end;
    }
}

void ListBoxStore::takeIn(QStringView text)
{
    // Room first, so that a failing allocation leaves no half entry.
    if (buffer_.size() == buffer_.capacity())
        buffer_.reserve(std::max<size_t>(64, buffer_.capacity() * 2));
    if (windows_.capacity() < buffer_.capacity())
        windows_.reserve(buffer_.capacity());
    if (runEnds_.size() == runEnds_.capacity()) {
        runEnds_.reserve(std::max<size_t>(16, runEnds_.capacity() * 2));
        runFacts_.reserve(runEnds_.capacity());
    }
    const qsizetype cut = text.lastIndexOf(u'\\') + 1;
    const QStringView dirText = text.first(cut);
    const bool newDir = !haveLastDir_ || dirText != lastDirText_;
    if (newDir) {
        closeRun();
        const quint32 dir = storePiece(dirText);
        lastDirText_ = dirText.toString();
        lastDir_ = dir;
        haveLastDir_ = true;
    }
    const quint32 name = storePiece(text.sliced(cut));
    narrowSharedKey(piece(lastDir_), newDir, keyBuffer_);
    buffer_.push_back(Entry{name, lastDir_});
    if (buffer_.size() - (runEnds_.empty() ? 0 : runEnds_.back()) >= RunSize) {
        closeRun();
        runContinues_ = true;
    }
}

void ListBoxStore::narrowSharedKey(const Piece& dir, bool newDir, const std::vector<Byte>& nameKey)
{
    const size_t dirSize = size_t(dir.keySize);
    if (buffer_.empty()) {
        firstKey_.assign(dir.key, dir.key + dirSize);
        firstKey_.insert(firstKey_.end(), nameKey.begin(), nameKey.end());
        sharedKey_ = firstKey_.size();
        return;
    }
    const size_t shared = sharedKey_;
    if (newDir) {
        const size_t common = std::min(shared, dirSize);
        const size_t same = size_t(std::mismatch(dir.key, dir.key + common, firstKey_.begin()).first - dir.key);
        if (same < common || shared <= dirSize) {
            sharedKey_ = same;
            return;
        }
    }
    // The directory's key is shared in full: the entry's own key decides.
    if (shared <= dirSize)
        return;
    const size_t common = std::min(shared - dirSize, nameKey.size());
    sharedKey_ = dirSize + size_t(std::mismatch(nameKey.begin(), nameKey.begin() + qsizetype(common),
                                                firstKey_.begin() + qsizetype(dirSize)).first
                                  - nameKey.begin());
}

void ListBoxStore::closeRun()
{
    const size_t from = runEnds_.empty() ? 0 : runEnds_.back();
    if (from == buffer_.size()) {
        runContinues_ = false;
        return;
    }
    // A run holds one directory's entries: eight bytes of their own keys
    // from where those first differ decide most of its order.
    const size_t count = buffer_.size() - from;
    runScratch_.resize(count);
    const Piece first = piece(buffer_[from].name);
    qsizetype shared = first.keySize;
    for (size_t i = from; i < buffer_.size(); ++i) {
        const Piece own = piece(buffer_[i].name);
        const qsizetype common = std::min(shared, own.keySize);
        shared = std::mismatch(own.key, own.key + common, first.key).first - own.key;
    }
    for (size_t i = 0; i < count; ++i) {
        const Piece own = piece(buffer_[from + i].name);
        quint64 window = 0;
        for (qsizetype k = shared; k < shared + 8; ++k)
            window = (window << 8) | (k < own.keySize ? own.key[k] : 0);
        runScratch_[i] = Keyed{window, buffer_[from + i]};
    }
    std::sort(runScratch_.begin(), runScratch_.end(), [this](const Keyed& a, const Keyed& b) {
        return a.window != b.window ? a.window < b.window : compare(a.entry, b.entry) < 0;
    });
    // The room is reserved where the entries are added.
    windows_.resize(buffer_.size());
    for (size_t i = 0; i < count; ++i) {
        buffer_[from + i] = runScratch_[i].entry;
        windows_[from + i] = runScratch_[i].window;
    }
    runEnds_.push_back(buffer_.size());
    runFacts_.push_back({size_t(piece(buffer_[from].dir()).keySize + shared), !runContinues_});
    runContinues_ = false;
}

void ListBoxStore::mergeWholeRuns()
{
    // Each run left below is more than twice as long as the one above it,
    // so that few wait for the merge job and an entry moves about once a
    // doubling. Only runs of whole directories take part: their entries
    // compare mostly by their directories alone, so that a merge of them
    // leaps over one directory's entries at a time and seldom reads a key of
    // an entry's own; the parts of a large directory are left to the merge
    // job, which has their windows.
    while (runEnds_.size() >= 2) {
        const size_t last = runEnds_.size() - 1;
        if (!runFacts_[last].whole || !runFacts_[last - 1].whole)
            return;
        const size_t begin = last >= 2 ? runEnds_[last - 2] : 0;
        const size_t middle = runEnds_[last - 1], end = runEnds_[last];
        if (middle - begin > 2 * (end - middle))
            return;
        try {
            mergeScratch_.assign(buffer_.begin() + qsizetype(begin), buffer_.begin() + qsizetype(middle));
        } catch (const std::bad_alloc&) {
            // The runs stay as they are: the merge job takes them together.
            return;
        }
        Cursor<Entry, Entry, Entry> merge;
        merge.aBegin = merge.a = mergeScratch_.data();
        merge.aEnd = mergeScratch_.data() + mergeScratch_.size();
        merge.b = buffer_.data() + middle;
        merge.bEnd = buffer_.data() + end;
        merge.out = buffer_.data() + begin;
        mergeSome(merge, std::numeric_limits<qsizetype>::max());
        runEnds_.erase(runEnds_.begin() + qsizetype(last - 1));
        runFacts_.erase(runFacts_.begin() + qsizetype(last - 1));
        // The windows of the two runs do not line up with each other.
        runFacts_.back().windowsAt = NoWindows;
    }
}

qsizetype ListBoxStore::pendingCount() const { return queued_ + (job_ ? qsizetype(job_->count) : 0); }

QString ListBoxStore::textOf(const Entry& entry) const
{
    const Piece dir = piece(entry.dir()), own = piece(entry.name);
    QString text(dir.size + own.size, Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(text.data());
    for (const Piece& part : {dir, own}) {
        const Byte* from = static_cast<const Byte*>(part.text);
        switch (part.form) {
        case Form::Wide:
            std::memcpy(to, part.text, size_t(part.size) * sizeof(char16_t));
            break;
        case Form::Latin1:
            for (qsizetype i = 0; i < part.size; ++i)
                to[i] = from[i];
            break;
        case Form::Ascii:
            for (qsizetype i = 0; i < part.size; ++i) {
                const char c = AsciiOfKey()[part.key[i]];
                to[i] = char16_t((from[i / 8] >> (i % 8)) & 1 ? c - 'a' + 'A' : c);
            }
            break;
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

bool ListBoxStore::before(const Entry& b, const Entry& a, DirVerdict& known) const
{
    const quint32 da = a.dir(), db = b.dir();
    if (da == db)
        return compare(b, a) < 0;
    if (known.kind == DirVerdict::None || known.a != da || known.b != db) {
        const Piece pa = piece(da), pb = piece(db);
        const qsizetype common = std::min(pa.keySize, pb.keySize);
        const Byte* at = std::mismatch(pb.key, pb.key + common, pa.key).first;
        known.a = da;
        known.b = db;
        if (at != pb.key + common) {
            // The directories differ before either ends: their entries all
            // compare the same way.
            known.kind = DirVerdict::Decided;
            known.bFirst = *at < pa.key[at - pb.key];
        } else if (pa.keySize < pb.keySize) {
            known.kind = DirVerdict::APrefix;
            known.rest = pb.key + common;
            known.restSize = pb.keySize - common;
        } else if (pb.keySize < pa.keySize) {
            known.kind = DirVerdict::BPrefix;
            known.rest = pa.key + common;
            known.restSize = pa.keySize - common;
        } else {
            known.kind = DirVerdict::None;
            return compare(b, a) < 0;
        }
    }
    switch (known.kind) {
    case DirVerdict::Decided:
        return known.bFirst;
    case DirVerdict::APrefix: {
        // a is its directory's key and its own; b the same directory's key,
        // the rest of its own directory's and its own.
        const Piece own = piece(a.name);
        const qsizetype common = std::min(own.keySize, known.restSize);
        if (const int c = std::memcmp(own.key, known.rest, size_t(common)))
            return c > 0;
        if (own.keySize < known.restSize)
            return false;
        break;
    }
    case DirVerdict::BPrefix: {
        const Piece own = piece(b.name);
        const qsizetype common = std::min(own.keySize, known.restSize);
        if (const int c = std::memcmp(own.key, known.rest, size_t(common)))
            return c < 0;
        if (own.keySize < known.restSize)
            return true;
        break;
    }
    case DirVerdict::None:
        break;
    }
    return compare(b, a) < 0;
}

namespace {

const auto& entryOfAny(const auto& x)
{
    if constexpr (requires { x.entry; })
        return x.entry;
    else
        return x;
}

template <class O, class X>
void copyOut(O* out, const X* from, qsizetype n)
{
    if constexpr (std::is_same_v<O, X>) {
        std::memcpy(static_cast<void*>(out), from, size_t(n) * sizeof(O));
    } else {
        for (qsizetype i = 0; i < n; ++i)
            out[i] = entryOfAny(from[i]);
    }
}

}

template <class A, class B, class O>
qsizetype ListBoxStore::mergeSome(Cursor<A, B, O>& m, qsizetype budget) const
{
    qsizetype done = 0;
    qsizetype aWins = 0;
    auto placeB = [&m] {
        const qsizetype place = m.a - m.aBegin;
        if (m.firstPlace < 0)
            m.firstPlace = place;
        m.lastPlace = place;
    };
    while (done < budget && !m.done()) {
        if (m.b == m.bEnd) {
            const qsizetype n = std::min<qsizetype>(budget - done, m.aEnd - m.a);
            copyOut(m.out, m.a, n);
            m.out += n, m.a += n, done += n;
            continue;
        }
        if (m.a == m.aEnd) {
            const qsizetype n = std::min<qsizetype>(budget - done, m.bEnd - m.b);
            placeB();
            // A merge in place has its output reach b once a is used up.
            if (static_cast<const void*>(m.out) != static_cast<const void*>(m.b))
                copyOut(m.out, m.b, n);
            m.out += n, m.b += n, done += n;
            continue;
        }
        if (bFirst(*m.b, *m.a, m.known)) {
            placeB();
            copyOut(m.out, m.b, 1);
            ++m.b;
            ++m.out;
            ++done;
            aWins = 0;
            continue;
        }
        if (++aWins < GallopAfter) {
            copyOut(m.out, m.a, 1);
            ++m.a;
            ++m.out;
            ++done;
            continue;
        }
        // a has won several times in a row: the entries of a that go before
        // b are found by doubling steps and a binary search, so that a long
        // stretch costs a few comparisons, not one each.
        aWins = 0;
        const qsizetype limit = std::min<qsizetype>(budget - done, m.aEnd - m.a);
        qsizetype lo = 1, hi = limit;
        for (qsizetype step = 1; lo < limit; step *= 2) {
            const qsizetype probe = std::min(lo + step, limit) - 1;
            if (bFirst(*m.b, m.a[probe], m.known)) {
                hi = probe;
                break;
            }
            lo = probe + 1;
        }
        while (lo < hi) {
            const qsizetype middle = lo + (hi - lo) / 2;
            if (bFirst(*m.b, m.a[middle], m.known))
                hi = middle;
            else
                lo = middle + 1;
        }
        copyOut(m.out, m.a, lo);
        m.a += lo, m.out += lo, done += lo;
    }
    return done;
}

template <class A, class B>
bool ListBoxStore::bFirst(const B& b, const A& a, DirVerdict& known) const
{
    if constexpr (std::is_same_v<A, Keyed> && std::is_same_v<B, Keyed>)
        return b.window != a.window ? b.window < a.window : before(b.entry, a.entry, known);
    else
        return before(entryOfAny(b), entryOfAny(a), known);
}

quint64 ListBoxStore::windowOf(const Entry& entry, size_t from) const
{
    const Piece dir = piece(entry.dir()), own = piece(entry.name);
    quint64 window = 0;
    for (size_t i = from; i < from + 8; ++i) {
        Byte b = 0;
        if (i < size_t(dir.keySize))
            b = dir.key[i];
        else if (i - size_t(dir.keySize) < size_t(own.keySize))
            b = own.key[i - size_t(dir.keySize)];
        window = (window << 8) | b;
    }
    return window;
}

void ListBoxStore::startJob()
{
    closeRun();
    queued_ = 0;
    auto job = std::make_unique<Job>();
    job->count = buffer_.size();
    job->input.swap(buffer_);
    job->ends = std::move(runEnds_);
    runEnds_.clear();
    job->shared = sharedKey_;
    job->facts = std::move(runFacts_);
    runFacts_.clear();
    std::vector<Entry>().swap(mergeScratch_);
    if (job->ends.size() > 1 && ownWindowsServe(*job)) {
        job->phase = Job::Runs;
        // Into an empty list the runs are merged straight into the rows,
        // with no copy of the batch between.
        if (rowCount_ == 0)
            job->out = std::make_unique_for_overwrite<Entry[]>(job->count);
        else
            job->batch = std::make_unique_for_overwrite<Keyed[]>(job->count);
        job->heads.reserve(job->ends.size());
        size_t begin = 0;
        for (size_t run = 0; run < job->ends.size(); ++run) {
            const size_t end = job->ends[run];
            const Entry* first = job->input.data() + begin;
            // A run's own windows serve where they start where the batch's
            // keys first differ.
            const quint64* windows = job->facts[run].windowsAt == job->shared ? windows_.data() + begin : nullptr;
            job->heads.push_back({windows ? *windows : windowOf(*first, job->shared), first,
                                  job->input.data() + end, windows, run});
            begin = end;
        }
    } else {
        job->batch = std::make_unique_for_overwrite<Keyed[]>(job->count);
    }
    job->windows.swap(windows_);
    std::vector<quint64>().swap(windows_);
    job_ = std::move(job);
    if (job_->phase == Job::Runs)
        for (size_t i = job_->heads.size() / 2; i-- > 0;)
            siftDown(i);
}

bool ListBoxStore::ownWindowsServe(const Job& job) const
{
    // The parts of one large directory: a merge of all of them at once,
    // which reads their windows in turn, moves every entry once.
    size_t begin = 0, served = 0;
    for (size_t run = 0; run < job.ends.size(); ++run) {
        if (job.facts[run].windowsAt == job.shared)
            served += job.ends[run] - begin;
        begin = job.ends[run];
    }
    return served * 2 >= job.count;
}

bool ListBoxStore::headFirst(const RunHead& x, const RunHead& y) const
{
    if (x.window != y.window)
        return x.window < y.window;
    // Equal texts keep the order in which they were added.
    const int c = compare(*x.at, *y.at);
    return c ? c < 0 : x.run < y.run;
}

void ListBoxStore::siftDown(size_t at)
{
    // A run's next entry mostly belongs far down: down to a leaf on one
    // comparison a level, then up to its place, which is seldom far.
    std::vector<RunHead>& heads = job_->heads;
    const size_t n = heads.size();
    const RunHead moving = heads[at];
    const size_t start = at;
    for (;;) {
        size_t child = 2 * at + 1;
        if (child >= n)
            break;
        if (child + 1 < n && headFirst(heads[child + 1], heads[child]))
            ++child;
        heads[at] = heads[child];
        at = child;
    }
    while (at > start) {
        const size_t parent = (at - 1) / 2;
        if (!headFirst(moving, heads[parent]))
            break;
        heads[at] = heads[parent];
        at = parent;
    }
    heads[at] = moving;
}

void ListBoxStore::endRuns()
{
    Job& j = *job_;
    std::vector<Entry>().swap(j.input);
    std::vector<quint64>().swap(j.windows);
    std::vector<RunHead>().swap(j.heads);
    j.phase = Job::Final;
    j.final = {};
}

void ListBoxStore::endStraight()
{
    endRuns();
    Job& j = *job_;
    j.final.firstPlace = j.final.lastPlace = 0;
    j.complete = true;
}

void ListBoxStore::startFinal()
{
    endRuns();
    Job& j = *job_;
    j.out = std::make_unique_for_overwrite<Entry[]>(size_t(rowCount_) + j.count);
    j.final.aBegin = j.final.a = rows_.get();
    j.final.aEnd = rows_.get() + rowCount_;
    j.final.b = j.batch.get();
    j.final.bEnd = j.batch.get() + j.count;
    j.final.out = j.out.get();
}

qsizetype ListBoxStore::advance(qsizetype budget)
{
    Job& j = *job_;
    switch (j.phase) {
    case Job::Windows: {
        const size_t end = std::min(j.count, j.done + size_t(budget));
        for (size_t i = j.done; i < end;) {
            while (j.ends[j.run] <= i)
                ++j.run;
            const size_t runEnd = std::min(end, j.ends[j.run]);
            // A run's own windows serve where they start where the batch's
            // keys first differ.
            if (j.facts[j.run].windowsAt == j.shared) {
                for (; i < runEnd; ++i)
                    j.batch[i] = Keyed{j.windows[i], j.input[i]};
            } else {
                for (; i < runEnd; ++i)
                    j.batch[i] = Keyed{windowOf(j.input[i], j.shared), j.input[i]};
            }
        }
        const qsizetype n = qsizetype(end - j.done);
        j.done = end;
        if (end == j.count) {
            if (j.ends.size() > 1) {
                std::vector<Entry>().swap(j.input);
                std::vector<quint64>().swap(j.windows);
                j.spare = std::make_unique_for_overwrite<Keyed[]>(j.count);
                j.phase = Job::Passes;
            } else {
                startFinal();
            }
        }
        return std::max<qsizetype>(n, 1);
    }
    case Job::Runs: {
        const size_t end = std::min(j.count, j.done + size_t(budget));
        const qsizetype n = qsizetype(end - j.done);
        while (j.done < end) {
            RunHead& top = j.heads.front();
            if (j.batch)
                j.batch[j.done] = Keyed{top.window, *top.at};
            else
                j.out[j.done] = *top.at;
            ++j.done;
            if (++top.at == top.end) {
                top = j.heads.back();
                j.heads.pop_back();
                if (j.heads.empty())
                    break;
            } else if (top.windows) {
                top.window = *++top.windows;
            } else {
                top.window = windowOf(*top.at, j.shared);
                // The runs' next entries lie far apart in the blocks: the
                // one after this is fetched while the other runs take turns.
                if (top.at + 1 != top.end)
                    __builtin_prefetch(pieceAt(top.at[1].name));
            }
            siftDown(0);
        }
        if (j.done == j.count) {
            if (j.batch)
                startFinal();
            else
                endStraight();
        }
        return std::max<qsizetype>(n, 1);
    }
    case Job::Final: {
        const qsizetype n = mergeSome(j.final, budget);
        j.complete = j.final.done();
        return std::max<qsizetype>(n, 1);
    }
    case Job::Passes:
        break;
    }
    if (j.ends.size() <= 1) {
        // One sorted batch: on to the sorted entries.
        j.spare.reset();
        startFinal();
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
        j.pass = {};
        j.pass.aBegin = j.pass.a = j.batch.get() + begin;
        j.pass.aEnd = j.pass.b = j.batch.get() + middle;
        j.pass.bEnd = j.batch.get() + j.pairEnd;
        j.pass.out = j.spare.get() + begin;
        j.inPair = true;
    }
    const qsizetype n = mergeSome(j.pass, budget);
    if (j.pass.done()) {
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

bool ListBoxStore::mergeUnderWay()
{
    if (!job_) {
        drain();
        if (buffer_.empty())
            return false;
        startJob();
    }
    return true;
}

bool ListBoxStore::intakeBehind() const
{
    if (!intake_)
        return false;
    const std::lock_guard hold(intake_->lock);
    return intake_->busy || !intake_->batches.empty();
}

bool ListBoxStore::mergeStep()
{
    // A merge starts once the worker has caught up, at a later step, rather
    // than wait for it here.
    if (!job_ && intakeBehind())
        return false;
    if (!mergeUnderWay())
        return false;
    qsizetype moved = 0;
    while (moved < stepSize_ && !job_->complete)
        moved += advance(stepSize_ - moved);
    ++stepsTaken_;
    largestStep_ = std::max(largestStep_, moved);
    return job_->complete;
}

bool ListBoxStore::finishMerge()
{
    if (!mergeUnderWay())
        return false;
    while (!job_->complete)
        advance(std::numeric_limits<qsizetype>::max());
    return true;
}

bool ListBoxStore::insertsAtOnePlace() const { return job_->final.firstPlace == job_->final.lastPlace; }

qsizetype ListBoxStore::insertRow() const { return job_->final.firstPlace; }

qsizetype ListBoxStore::mergedCount() const { return qsizetype(job_->count); }

qsizetype ListBoxStore::newRow(qsizetype oldRow) const
{
    // New entries equal to an old one stand behind it.
    const Entry& old = rows_[size_t(oldRow)];
    const Keyed* batch = job_->batch.get();
    return oldRow + (std::lower_bound(batch, batch + job_->count, old,
                                      [this](const Keyed& b, const Entry& a) { return compare(b.entry, a) < 0; })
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
    drain();
    roomLost_ = false;
    queued_ = 0;
    job_.reset();
    rows_.reset();
    rowCount_ = 0;
    std::vector<Entry>().swap(buffer_);
    std::vector<size_t>().swap(runEnds_);
    std::vector<quint64>().swap(windows_);
    std::vector<RunFacts>().swap(runFacts_);
    std::vector<Entry>().swap(mergeScratch_);
    runContinues_ = false;
    blocks_.clear();
    free_ = nullptr;
    freeLeft_ = 0;
    nextBlock_ = FirstBlock;
    haveLastDir_ = false;
    lastDirText_.clear();
    markedCount_ = 0;
}
