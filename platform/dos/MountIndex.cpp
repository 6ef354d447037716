// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/MountIndex.h"

#include "platform/dos/Mounts.h"

const QSet<QByteArray>* MountIndex::pseudoNamesIn(const QByteArray& directory) const
{
    const auto it = pseudoNamesByParent.constFind(directory);
    return it == pseudoNamesByParent.constEnd() ? nullptr : &it.value();
}

const MountIndex& CurrentMountIndex()
{
    static quint64 generation = 0;
    static MountIndex index;
    const quint64 now = MountTableGeneration();
    if (now == generation)
        return index;
    generation = now;
    index = MountIndex();
    QHash<QByteArray, bool> topmost; // mount point -> pseudo; later entries lie on top
    for (const MountEntry& m : CurrentMounts())
        topmost.insert(m.mountPoint, IsPseudoFileSystem(m.fsType));
    for (auto it = topmost.cbegin(); it != topmost.cend(); ++it) {
        index.mountPoints.insert(it.key());
        if (!it.value() || it.key() == "/")
            continue;
        const qsizetype slash = it.key().lastIndexOf('/');
        const QByteArray parent = slash <= 0 ? QByteArray("/") : it.key().left(slash);
        index.pseudoNamesByParent[parent].insert(it.key().mid(slash + 1));
    }
    return index;
}
