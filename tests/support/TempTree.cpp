// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

// Builds fixture files on disk below a temporary folder that QTemporaryDir names and removes.
// QString names are encoded to host bytes first, so one byte-level routine writes every file.
TempTree::TempTree() : dir_(QDir::tempPath() + QStringLiteral("/quendrix-tree-XXXXXX")) {}

QByteArray TempTree::rootBytes() const { return QFile::encodeName(root()); }

void TempTree::file(const QString& relative, const QByteArray& content)
{
    rawFile(QFile::encodeName(relative), content);
}

void TempTree::rawFile(const QByteArray& relative, const QByteArray& content)
{
    const QByteArray full = rootBytes() + '/' + relative;
    const int slash = full.lastIndexOf('/');
    QDir().mkpath(QFile::decodeName(full.left(slash)));
    const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    qsizetype done = 0;
    // write() may take fewer bytes than asked for, so each turn resumes at `done`. Empty content
    // skips the loop and leaves an empty file.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
}

void TempTree::dir(const QString& relative) { QDir().mkpath(path(relative)); }
