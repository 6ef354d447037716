// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/DescriptorBudget.h"

#include <sys/resource.h>

#include <filesystem>

// The descriptors the process has open now.
inline int OpenDescriptors()
{
    int open = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++open;
    return open;
}

// The process's soft descriptor limit for the lifetime of the object.
class SoftDescriptorLimit {
public:
    explicit SoftDescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        ok_ = SetDescriptorLimit(soft, saved_.rlim_max);
    }
    ~SoftDescriptorLimit() { SetDescriptorLimit(saved_.rlim_cur, saved_.rlim_max); }
    SoftDescriptorLimit(const SoftDescriptorLimit&) = delete;
    SoftDescriptorLimit& operator=(const SoftDescriptorLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};
