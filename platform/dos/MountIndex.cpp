// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/MountIndex.h"

#include "platform/dos/Mounts.h"
#include "platform/dos/ServedFileSystems.h"
#include "platform/rtl/FileName.h"

// Condenses the mount table for path queries. CurrentMountIndex() rebuilds one static index when
// the table's generation moves, and the two queries only read it. A rebuild replaces the index in
// place, so a pointer from pseudoNamesIn() must not be kept across a later CurrentMountIndex()
// call.
const QSet<QByteArray>* MountIndex::pseudoNamesIn(const QByteArray& directory) const
{
    const auto it = pseudoNamesByParent.constFind(directory);
    return it == pseudoNamesByParent.constEnd() ? nullptr : &it.value();
}

bool MountIndex::mayHang(const QByteArray& hostPath) const
{
    for (const QByteArray& point : servedMountPoints)
        if (IsAtOrBelow(hostPath, point))
            return true;
    return false;
}

const MountIndex& CurrentMountIndex()
{
    static quint64 generation = 0;
    static MountIndex index;
    // The first read of the table brings the generation to 1, so the 0 above makes the first call
    // build.
    const quint64 now = MountTableGeneration();
    if (now == generation)
        return index;
    generation = now;
    index = MountIndex();
    QHash<QByteArray, bool> topmost; // mount point -> pseudo; later entries lie on top
    QHash<QByteArray, bool> served;
    for (const MountEntry& m : CurrentMounts()) {
        topmost.insert(m.mountPoint, IsPseudoFileSystem(m.fsType));
        served.insert(m.mountPoint, IsServedMountType(m.fsType));
    }
    for (auto it = served.cbegin(); it != served.cend(); ++it)
        if (it.value())
            index.servedMountPoints.push_back(it.key());
    for (auto it = topmost.cbegin(); it != topmost.cend(); ++it) {
        index.mountPoints.insert(it.key());
        if (!it.value() || it.key() == "/")
            continue;
        const qsizetype slash = it.key().lastIndexOf('/');
        // "/proc" has its last slash at 0 and goes under "/" as "proc"; "/dev/pts" goes under
        // "/dev" as "pts".
        const QByteArray parent = slash <= 0 ? QByteArray("/") : it.key().left(slash);
        index.pseudoNamesByParent[parent].insert(it.key().mid(slash + 1));
    }
    return index;
}
