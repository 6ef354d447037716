// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArrayView>
#include <QString>

#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

#include <vector>

// A disk whose interrupts all go to one or a few processors (one queue:
// SATA, virtio-blk, USB) completes every read there, and wakes the thread
// that waited for it from there. A walk whose readers keep many reads in
// flight puts that work on whichever thread runs on those processors; when
// that is the walk's own thread, it loses a fifth of its time (a cold tree:
// 180 ms of 950). The walk keeps off them while its readers read.

// The processors that take the interrupts of the disk that holds the file
// system on `device`, as the kernel shows them in `sys` and `proc` (its
// /sys and /proc): through partitions, device-mapper and md volumes and
// loop files down to the device that raises them. Empty when they cannot
// be told (no block device, as for tmpfs, FUSE or btrfs).
std::vector<int> InterruptProcessorsOf(dev_t device, const QString& sys = QStringLiteral("/sys"),
                                       const QString& proc = QStringLiteral("/proc"));

// A processor list as the kernel writes it ("0-3,8\n"); empty when it is
// not one.
std::vector<int> ParseProcessorList(QByteArrayView text);

// Keeps the thread that makes it off `processors` until it ends, when the
// processors it may run on now include others; where the ones to avoid are
// half of those or more, the thread stays as it is: a disk with a queue per
// processor completes each read where it was asked for. Made and ended on
// the same thread. A thread it starts meanwhile inherits what it may run
// on (the kernel's rule) and keeps off those few processors for good.
class KeptOffProcessors {
public:
    explicit KeptOffProcessors(const std::vector<int>& processors);
    ~KeptOffProcessors();
    KeptOffProcessors(const KeptOffProcessors&) = delete;
    KeptOffProcessors& operator=(const KeptOffProcessors&) = delete;

private:
    pthread_t thread_;
    // What the thread could run on before, given back at the end.
    cpu_set_t before_;
    bool changed_ = false;
};
