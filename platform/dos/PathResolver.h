// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/DirectoryCache.h"
#include "platform/dos/DosPath.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// DOS paths resolved on the host, for the path, current-directory and
// directory-search services. A component resolves case-insensitively: its
// exact spelling first, otherwise the first equal-ignoring-case entry in
// byte order. Each directory is resolved once per operation and worked in
// by its descriptor, so a path costs one look-up per new directory, not a
// walk of the whole path.

// A directory reached, as the operation's cache knows it, and open.
struct OpenedDirectory {
    KnownDirectory* known = nullptr;
    SharedDirectory handle;
    QString key;
    explicit operator bool() const { return known != nullptr; }
    int fd() const { return handle->fd(); }
};

// The directory that the first `count` names of `parts` lead to; empty when
// one of them does not exist or is no directory.
OpenedDirectory OpenDosDirectory(DirectoryCache& cache, const DosPathParts& parts, qsizetype count);

// A DOS name in an open directory: `hostName` receives the entry's name and
// `st` (when given) its lstat. False when no entry has that name.
bool FindNameIn(OpenedDirectory& directory, QStringView dosName, QByteArray& hostName, struct stat* st);

struct ResolvedPath {
    QByteArray host;
    bool exists = false;
    // The lstat of host when it exists and was asked for.
    struct stat Stat {};
};

// The host path of a parsed DOS path; a missing component and all below it
// keep their spelling. `wantStat`: whether Stat must be filled; without it
// a name that the operation has listed already is taken from its listing.
ResolvedPath ResolveDosPath(const DosPathParts& parts, bool wantStat = true);
