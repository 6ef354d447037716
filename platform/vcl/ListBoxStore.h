// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringView>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

// The result list's entries. Each entry is stored as its directory part
// (the text up to its last backslash, kept once for the entries of one
// directory added one after another) and its own rest, each as its order
// key and what the key leaves out of the text (for most paths only which
// letters are capitals), in large blocks. A sorted index of eight-byte records lies over
// them; each record carries the entry's mark.
//
// Adds are buffered in sorted runs: one directory's entries, or a part of a
// large directory's; the worker that takes adds in joins runs of whole
// directories as they come, so that few wait. A merge takes
// every buffered entry into the sorted ones in steps of bounded work, so that
// a caller can hand the message loop a turn between steps; the sorted
// entries stay as they were until the merge is complete and applied.
// The order is the list order (CompareListText); equal texts stay behind the
// ones already there.
class ListBoxStore {
public:
    ListBoxStore();
    ~ListBoxStore();
    ListBoxStore(const ListBoxStore&) = delete;
    ListBoxStore& operator=(const ListBoxStore&) = delete;

    // Buffers one entry; it joins the sorted entries with the next merge
    // that starts after it. Large batches are taken in (keys, runs) on a
    // worker of the store's own while the caller goes on; a merge waits for
    // it. Raises std::bad_alloc when the store has no room; room that ran
    // out while the worker took an entry in is raised by the next add, that
    // entry lost.
    void add(QStringView text);

    qsizetype sortedCount() const { return rowCount_; }
    // Every entry not yet among the sorted ones, also those of a merge
    // under way.
    qsizetype pendingCount() const;
    QString text(qsizetype row) const;
    bool marked(qsizetype row) const { return rows_[size_t(row)].dirAndMark & MarkBit; }
    // Marks or unmarks the rows first..last; returns how many changed.
    qsizetype setMarked(qsizetype first, qsizetype last, bool on);
    qsizetype markedCount() const { return markedCount_; }

    // How many entries one merge step moves at most.
    static constexpr qsizetype DefaultStepSize = qsizetype(1) << 16;
    void setStepSize(qsizetype entries);
    // One step of a merge, starting one when none is under way and entries
    // are buffered, and the worker has taken in every batch handed to it
    // (until then a step does nothing). True when the merge is complete:
    // then the facts below hold until applyMerge.
    bool mergeStep();
    // A merge started, or one under way, run to its end; false when nothing
    // was buffered.
    bool finishMerge();
    bool merging() const { return job_ != nullptr; }
    // Of a complete merge: whether every new entry goes to one place, the
    // first row it takes, and the row an existing entry has afterwards.
    bool insertsAtOnePlace() const;
    qsizetype insertRow() const;
    qsizetype mergedCount() const;
    qsizetype newRow(qsizetype oldRow) const;
    // Brings a complete merge's entries in; they arrive unmarked.
    void applyMerge();
    // The number of steps taken and the most entries one of them moved,
    // since the step size was last set.
    qsizetype stepsTaken() const { return stepsTaken_; }
    qsizetype largestStep() const { return largestStep_; }

    void clear();

private:
    // A record names its entry's own part and its directory part (where
    // each lies: block and offset in it); the directory's top bit is the
    // mark. An entry's own part is its identity.
    static constexpr quint32 MarkBit = quint32(1) << 31;
    static constexpr int OffsetBits = 21;
    struct Entry {
        quint32 name;
        quint32 dirAndMark;
        quint32 dir() const { return dirAndMark & ~MarkBit; }
    };
    // A stored text: its order key and its code units, one byte or two
    // each; or, for a text of ASCII characters, which its key names one by
    // one, only which of its letters are capitals, a bit each.
    enum class Form : quint8 { Latin1, Wide, Ascii };
    struct Piece {
        const unsigned char* key;
        qsizetype keySize;
        const void* text;
        qsizetype size;
        Form form;
    };
    // A buffered entry under merge, with eight bytes of its order key from
    // where the keys of its batch first differ: most comparisons within a
    // batch need no more.
    struct Keyed {
        quint64 window;
        Entry entry;
    };
    struct DirVerdict;
    template <class A, class B, class O>
    struct Cursor;
    struct RunHead;
    struct Job;

    // Adds as they wait to be taken in: their texts one after another.
    struct Batch {
        std::vector<char16_t> texts;
        std::vector<size_t> ends;
    };
    struct Intake;
    // Entries are taken in on one thread at a time, in the order added.
    void takeIn(QStringView text);
    void takeInAll(const Batch& batch);
    void handOver();
    // Every entry added is taken in: the worker's own state may be read.
    void drain();
    // The worker has a batch or more still to take in.
    bool intakeBehind() const;
    void intakeLoop();
    // On the worker between batches: neighbouring runs of whole
    // directories of about the same length become one.
    void mergeWholeRuns();
    bool ownWindowsServe(const Job& job) const;
    quint32 storePiece(QStringView text);
    const char* pieceAt(quint32 where) const;
    Piece piece(quint32 where) const;
    int compare(const Entry& a, const Entry& b) const;
    int compareUnits(const Entry& a, const Entry& b) const;
    bool before(const Entry& b, const Entry& a, DirVerdict& known) const;
    template <class A, class B, class O>
    qsizetype mergeSome(Cursor<A, B, O>& merge, qsizetype budget) const;
    // Whether b goes before a, by their windows where both have one.
    template <class A, class B>
    bool bFirst(const B& b, const A& a, DirVerdict& known) const;
    // Wins of one side in a row after which a merge looks ahead by leaps.
    static constexpr qsizetype GallopAfter = 4;
    quint64 windowOf(const Entry& entry, size_t from) const;
    void narrowSharedKey(const Piece& dir, bool newDir, const std::vector<unsigned char>& nameKey);
    qsizetype advance(qsizetype budget);
    bool headFirst(const RunHead& x, const RunHead& y) const;
    void siftDown(size_t at);
    void startFinal();
    // The runs' state of a merge job goes; the job's last phase begins.
    void endRuns();
    // The runs went straight into the rows: the merge is complete.
    void endStraight();
    void closeRun();
    void startJob();
    // A merge job is under way, started now when entries wait; false when
    // nothing waits.
    bool mergeUnderWay();
    QString textOf(const Entry& entry) const;
    char* store(size_t bytes, size_t alignment, quint32& where);

    // Taking in: the entries, their keys and runs (the members down to
    // mergeScratch_) belong to the thread that takes in, the worker while it
    // has a batch, else the caller's; the caller reads them only after
    // drain(). What is stored stays where it is, so that the caller reads
    // the pieces of merged entries while the worker stores more: the block
    // table never grows past what is reserved at the start.
    //
    // Blocks grow with the list, so that a short list stays small and a long
    // one needs few allocations.
    static constexpr size_t FirstBlock = 8192;
    static constexpr size_t LargestBlock = size_t(1) << OffsetBits;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    size_t freeLeft_ = 0;
    size_t nextBlock_ = FirstBlock;
    std::vector<unsigned char> keyBuffer_;

    // The directory part of the last add, shared by the adds that follow
    // from the same directory.
    QString lastDirText_;
    quint32 lastDir_ = 0;
    bool haveLastDir_ = false;

    // Buffered entries: sorted runs that end at runEnds_, then the open run
    // of the current directory.
    std::vector<Entry> buffer_;
    std::vector<size_t> runEnds_;
    // The order key of the first buffered entry and how much of it every
    // buffered entry's key shares.
    std::vector<unsigned char> firstKey_;
    size_t sharedKey_ = 0;
    std::vector<Keyed> runScratch_;
    // Each sorted run's windows, the eight bytes of the entries' keys from
    // where its keys first differ (RunFacts), beside its entries: a
    // merge of the runs of one large directory reads them instead of the
    // keys, which lie scattered over the blocks.
    std::vector<quint64> windows_;
    struct RunFacts {
        // Where the run's windows start in the joined keys; NoWindows for a
        // run merged from others.
        size_t windowsAt;
        // The run holds whole directories, not a part of a large one.
        bool whole;
    };
    static constexpr size_t NoWindows = std::numeric_limits<size_t>::max();
    std::vector<RunFacts> runFacts_;
    // The open run continues a directory whose entries filled a run.
    bool runContinues_ = false;
    std::vector<Entry> mergeScratch_;

    // The caller's thread from here on: adds not yet handed to the worker,
    // and every entry added and not yet taken by a merge.
    Batch staged_;
    qsizetype queued_ = 0;
    static constexpr size_t HandOverSize = 1024;
    // Enough to go on while the worker sorts a full run.
    static constexpr size_t MostWaiting = 32;
    // Started with the first batch handed over.
    std::unique_ptr<Intake> intake_;
    // Set by whoever takes in when an entry found no room; the next add
    // raises it.
    std::atomic<bool> roomLost_{false};
    std::unique_ptr<Entry[]> rows_;
    qsizetype rowCount_ = 0;
    // One run is sorted once it has this many entries: few runs for a large
    // directory's merge, and the open one that a merge's start sorts on the
    // caller's thread takes a few milliseconds at most.
    static constexpr size_t RunSize = size_t(1) << 16;
    std::unique_ptr<Job> job_;
    qsizetype stepSize_ = DefaultStepSize;
    qsizetype stepsTaken_ = 0;
    qsizetype largestStep_ = 0;
    qsizetype markedCount_ = 0;
};
