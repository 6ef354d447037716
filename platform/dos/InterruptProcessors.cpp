// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/InterruptProcessors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>

namespace {
// Volumes stacked on volumes (a loop file on an LVM volume on a partition)
// are followed this far.
constexpr int MaxStacking = 8;

// Empty when the file cannot be opened, which callers take as "not there". Anything past 4096
// bytes is cut off.
QByteArray ReadSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

// std::unique drops equal neighbours only, so the sort must come first.
void SortUnique(std::vector<int>& processors)
{
    std::sort(processors.begin(), processors.end());
    processors.erase(std::unique(processors.begin(), processors.end()), processors.end());
}

void Merge(std::vector<int>& into, const std::vector<int>& more)
{
    into.insert(into.end(), more.begin(), more.end());
    SortUnique(into);
}

// The interrupts of the device at `device` (a folder under sys/devices):
// those of the nearest device above it that raises any.
std::vector<int> InterruptsAbove(QString device, const QString& sys)
{
    const QString top = QDir::cleanPath(sys + QStringLiteral("/devices"));
    // Climbs one folder per round. The added slash ends the climb at `top` itself and keeps out
    // folders whose names merely begin like it.
    for (; device.startsWith(top + u'/'); device = QFileInfo(device).path()) {
        // The files in msi_irqs are named by interrupt number, so the names are enough and nothing
        // is read. They win over the device's `irq` file.
        const QStringList messaged = QDir(device + QStringLiteral("/msi_irqs")).entryList(QDir::Files);
        std::vector<int> irqs;
        for (const QString& name : messaged) {
            bool ok = false;
            const int irq = name.toInt(&ok);
            if (ok)
                irqs.push_back(irq);
        }
        if (!irqs.empty())
            return irqs;
        // A line shared the old way; 0 is none.
        const int line = ReadSmallFile(device + QStringLiteral("/irq")).trimmed().toInt();
        // A missing or unreadable file also converts to 0, and the climb goes on to the parent.
        if (line > 0)
            return {line};
    }
    return {};
}

// The effective list tells where the interrupt really goes, the other where it is allowed to go.
// The wider one serves when the first yields nothing.
std::vector<int> ProcessorsOfInterrupt(int irq, const QString& proc)
{
    const QString folder = proc + QStringLiteral("/irq/") + QString::number(irq);
    std::vector<int> processors = ParseProcessorList(ReadSmallFile(folder + QStringLiteral("/effective_affinity_list")));
    if (processors.empty())
        processors = ParseProcessorList(ReadSmallFile(folder + QStringLiteral("/smp_affinity_list")));
    return processors;
}

// Declared early because the two functions call each other: a loop file leads from a block folder
// back to a device number.
std::vector<int> ProcessorsOfBlockDevice(const QString& block, const QString& sys, const QString& proc, int depth);

std::vector<int> ProcessorsOfDevice(dev_t device, const QString& sys, const QString& proc, int depth)
{
    // Device 8:1 is looked up as dev/block/8:1, a link to its folder under devices. Without one
    // the canonical path is empty, and so is the result.
    const QString link = sys + QStringLiteral("/dev/block/%1:%2").arg(major(device)).arg(minor(device));
    const QString block = QFileInfo(link).canonicalFilePath();
    if (block.isEmpty())
        return {};
    return ProcessorsOfBlockDevice(block, sys, proc, depth);
}

std::vector<int> ProcessorsOfBlockDevice(const QString& block, const QString& sys, const QString& proc, int depth)
{
    // The first device has depth 0, so depth 8 is still followed and 9 yields nothing. In a volume
    // of several parts, a branch that goes too deep adds none while the others still count.
    if (depth > MaxStacking)
        return {};
    // A partition's disk is the folder it lies in.
    const QString disk = QFileInfo::exists(block + QStringLiteral("/partition")) ? QFileInfo(block).path() : block;
    // A volume made of others: the interrupts of all of them.
    const QFileInfoList below = QDir(disk + QStringLiteral("/slaves")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (!below.isEmpty()) {
        std::vector<int> processors;
        // The entries are links; their canonical paths lie under devices, where InterruptsAbove
        // can climb.
        for (const QFileInfo& part : below)
            Merge(processors, ProcessorsOfBlockDevice(part.canonicalFilePath(), sys, proc, depth + 1));
        return processors;
    }
    // A loop device reads its file from the disk that holds the file.
    const QByteArray backing = ReadSmallFile(disk + QStringLiteral("/loop/backing_file")).trimmed();
    if (!backing.isEmpty()) {
        struct stat st;
        // st_dev names the file system that holds the backing file, which is where the search goes
        // on.
        if (::stat(backing.constData(), &st) != 0)
            return {};
        return ProcessorsOfDevice(st.st_dev, sys, proc, depth + 1);
    }
    std::vector<int> processors;
    for (const int irq : InterruptsAbove(disk, sys))
        Merge(processors, ProcessorsOfInterrupt(irq, proc));
    return processors;
}
}

// "0-3,8" gives 0, 1, 2, 3, 8. One bad part, such as "3-1" or "2-", empties the whole result
// rather than leaving half a list.
std::vector<int> ParseProcessorList(QByteArrayView text)
{
    std::vector<int> processors;
    const QByteArray trimmed = text.trimmed().toByteArray();
    if (trimmed.isEmpty())
        return {};
    for (const QByteArray& range : trimmed.split(',')) {
        const qsizetype dash = range.indexOf('-');
        bool firstOk = false;
        bool lastOk = false;
        const int first = range.left(dash < 0 ? range.size() : dash).toInt(&firstOk);
        const int last = dash < 0 ? first : range.mid(dash + 1).toInt(&lastOk);
        // The limit bounds the loop below and keeps the numbers within what a cpu_set_t can hold.
        // `lastOk` matters only where there is a dash.
        if (!firstOk || (dash >= 0 && !lastOk) || first < 0 || last < first || last >= CPU_SETSIZE)
            return {};
        for (int p = first; p <= last; ++p)
            processors.push_back(p);
    }
    SortUnique(processors);
    return processors;
}

std::vector<int> InterruptProcessorsOf(dev_t device, const QString& sys, const QString& proc)
{
    return ProcessorsOfDevice(device, sys, proc, 0);
}

KeptOffProcessors::KeptOffProcessors(const std::vector<int>& processors)
    : thread_(::pthread_self())
{
    CPU_ZERO(&before_);
    // On these early returns `changed_` stays false, and the destructor leaves the thread alone.
    if (processors.empty() || ::pthread_getaffinity_np(thread_, sizeof before_, &before_) != 0)
        return;
    cpu_set_t away = before_;
    for (const int p : processors)
        CPU_CLR(p, &away);
    // Processors the thread could not use anyway do not count as avoided. Of 8 allowed, avoiding 1
    // goes ahead (2 < 8), avoiding 4 does not (8 >= 8), so the new set is never empty.
    const int allowed = CPU_COUNT(&before_);
    const int avoided = allowed - CPU_COUNT(&away);
    if (avoided == 0 || 2 * avoided >= allowed)
        return;
    changed_ = ::pthread_setaffinity_np(thread_, sizeof away, &away) == 0;
}

KeptOffProcessors::~KeptOffProcessors()
{
    // Puts back the set read at the start, which also undoes a change made to this thread's set in
    // between.
    if (changed_)
        ::pthread_setaffinity_np(thread_, sizeof before_, &before_);
}
