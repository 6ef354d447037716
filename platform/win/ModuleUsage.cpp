// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/ModuleUsage.h"

#include "platform/win/LaunchProcess.h"
#include "platform/win/UsageWatch.h"

int GetModuleUsage(quintptr instance)
{
    const std::shared_ptr<const LaunchedProcess> launched = LaunchedProcessOf(instance);
    if (!launched)
        return 0;
    QList<pid_t> running = CopiesRunning(launched->module);
    // Our own children of the same program count while they run, even where
    // their executable does not show it (a wrapper script that replaced
    // itself with another program, a terminal that hosts it).
    for (const auto& process : LaunchedProcesses()) {
        const bool sameProgram = process == launched
            || (launched->module.valid && process->module.valid && process->module.device == launched->module.device
                && process->module.inode == launched->module.inode);
        if (sameProgram && process->running && !running.contains(process->pid))
            running.append(process->pid);
    }
    return static_cast<int>(running.size());
}
