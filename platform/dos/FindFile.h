// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/FileAttributes.h"
#include "platform/dos/PathText.h"

#include <QString>

#include <memory>

// Directory search with DOS attribute sets. What a search reads serves the
// operation it belongs to (FileSystemOperation.h).

namespace dos_detail {
struct FoundEntry;
struct Found;
struct Enumeration;
struct EnumerationDeleter {
    void operator()(Enumeration* e) const;
};
}

// The parts of a found entry that need the entry's inode (read-only,
// attributes stored beside it, size, time) are read when first asked for:
// a search that uses only names and the directory bit costs no more than
// reading the directory. The three fields read like plain values.
class FoundAttr {
public:
    FoundAttr() = default;
    FoundAttr(FileAttributes bits) : bits_(bits) {}
    operator FileAttributes() const { return value(faAnyFile); }
    // Only the asked bits: testing faDirectory reads nothing more.
    friend FileAttributes operator&(const FoundAttr& a, FileAttributes mask) { return a.value(mask); }
    friend FileAttributes operator&(const FoundAttr& a, FileAttribute mask) { return a.value(mask); }
    friend FileAttributes operator&(FileAttributes mask, const FoundAttr& a) { return a.value(mask); }
    friend FileAttributes operator&(FileAttribute mask, const FoundAttr& a) { return a.value(mask); }

private:
    friend struct dos_detail::Found;
    FileAttributes value(FileAttributes mask) const;
    FileAttributes bits_;
    std::shared_ptr<dos_detail::FoundEntry> entry_;
};

class FoundSize {
public:
    FoundSize() = default;
    FoundSize(qint64 size) : size_(size) {}
    operator qint64() const;

private:
    friend struct dos_detail::Found;
    qint64 size_ = 0;
    std::shared_ptr<dos_detail::FoundEntry> entry_;
};

class FoundTime {
public:
    FoundTime() = default;
    FoundTime(quint32 time) : time_(time) {}
    operator quint32() const;

private:
    friend struct dos_detail::Found;
    quint32 time_ = 0;
    std::shared_ptr<dos_detail::FoundEntry> entry_;
};

// One enumeration's found entry. It holds its directory open only while the
// enumeration runs: the handle is released at the end, by FindClose, or when
// the record is destroyed.
struct TSearchRec {
    // The bare name in the host's spelling (escaped as DOS names are).
    QString Name;
    // faReadOnly ... faArchive.
    FoundAttr Attr;
    // In bytes, 64 bits; 0 for a directory.
    FoundSize Size;
    // Packed DOS date (high word) and time (low word), local time.
    FoundTime Time;
    // The running enumeration; empty once it has ended.
    std::unique_ptr<dos_detail::Enumeration, dos_detail::EnumerationDeleter> FindHandle;
};

// The first entry of `spec` (a directory, a backslash and a mask; without a
// directory the current one) whose hidden, system and directory bits all lie
// in `attr`. Host directories hold no volume label entries, so faVolumeID
// adds nothing. 0 when found; non-zero when nothing matches (18), also for a
// missing or invalid directory (3). A mask without "*" or "?" names one
// entry and costs a look-up, not a scan.
int FindFirst(const PathText& spec, FileAttributes attr, TSearchRec& rec);
// The next matching entry: 0, or non-zero (18) at the end.
int FindNext(TSearchRec& rec);
// Ends the enumeration and releases its handle.
void FindClose(TSearchRec& rec);
