// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/FileName.h"

namespace {
// Where the name begins: after the last backslash or colon, 0 without one.
qsizetype NameStart(const QString& fileName)
{
    return qMax(fileName.lastIndexOf(QLatin1Char('\\')), fileName.lastIndexOf(QLatin1Char(':'))) + 1;
}
}

QString ExtractFileName(const QString& fileName) { return fileName.mid(NameStart(fileName)); }

QString ExtractFilePath(const QString& fileName) { return fileName.left(NameStart(fileName)); }

bool IsAtOrBelow(const QByteArray& path, const QByteArray& root)
{
    if (!path.startsWith(root))
        return false;
    return path.size() == root.size() || root.endsWith('/') || path[root.size()] == '/';
}
