// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One rule for everything the DOS services remember of the file system
// (listings, resolved paths, attributes, file system facts): what was read
// serves only the operation that read it. An operation is one search run
// (its passes and all its levels), one computation of the marked total or
// one rebuild of the directory list, and lasts as long as its
// FileSystemOperation. Nothing read carries over to the next operation,
// whatever the time stamps say: on FAT and network file systems a change
// need not move them. Outside every operation each call reads anew. An
// operation begun inside another (in a message turn) remembers on its own;
// the outer one goes on with what it read itself. Only what a reliable
// notification keeps current lives longer: the mount table.
//
// A walk (a search run's descent through a tree) has the directories it will
// enter next read ahead on other threads (DirectoryReadAhead.h); what it sees
// stays what it would read itself.
class FileSystemOperation {
public:
    enum Kind { Lookups, Walk };
    explicit FileSystemOperation(Kind kind = Lookups);
    ~FileSystemOperation();
    FileSystemOperation(const FileSystemOperation&) = delete;
    FileSystemOperation& operator=(const FileSystemOperation&) = delete;
};

// Whether walks begun from now on read ahead. Tests compare Always with
// Off, the benchmarks the default with Off.
enum class ReadAhead { Off, Always };
void SetDirectoryReadAhead(ReadAhead mode);
// Where a core is free for the workers: from the page cache too they take
// the reading off the walk. On a single core they would only add work to it.
ReadAhead DefaultDirectoryReadAhead();

// STOP: the operations running now are given up. Their waits for calls that
// hang (HangingCall.h) end at once, and they open nothing more that serves
// only to decide where they go next (a subdirectory's stored attributes);
// what they read at once goes on as before. An operation begun later is
// not given up.
void GiveUpRunningOperations();
// Whether the innermost running operation has been given up.
bool RunningOperationGivenUp();
