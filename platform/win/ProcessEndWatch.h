// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>

#include <sys/types.h>

class QSocketNotifier;

// The end of a process, told by a pidfd: asked for at any time, and where
// there is a message loop the loop wakes as soon as the process ends and
// calls onEnd once. Lives on the GUI thread; not copied or moved, as the
// loop's watch refers to it.
class ProcessEndWatch {
public:
    explicit ProcessEndWatch(pid_t pid, std::function<void()> onEnd = {});
    ~ProcessEndWatch();
    ProcessEndWatch(const ProcessEndWatch&) = delete;
    ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;

    // -1 where the kernel gives none; then nothing is watched.
    int pidfd() const { return pidfd_; }
    // Whether the process has ended (an ended one that is not reaped
    // included); false without a pidfd.
    bool ended() const;

private:
    int pidfd_ = -1;
    QSocketNotifier* wake_ = nullptr; // null without a message loop or a pidfd
};
