#pragma once
#include "platform/win/LaunchCommand.h"
#include "platform/win/LaunchModule.h"

#include <QList>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <sys/types.h>

// The processes that ShellExecute started. Each is reaped as soon as it
// ends (by a thread of its own waiting for exactly that child, which leaves
// other children and every SIGCHLD handler alone), so none stays a zombie.
struct LaunchedProcess {
    pid_t pid = 0;
    ProgramModule module;
    std::atomic<bool> running{true};
};

// The launch error code of an errno value from starting a program.
int ShellErrorOfErrno(int err);

// Starts the command in workingDirectory (empty: the current folder). Returns
// the instance, a value above 32, or an error code of 32 or less. The child
// gets our environment, default signal handling and no descriptor beyond
// stdin, stdout and stderr.
quintptr StartLaunch(const LaunchCommand& command, const QByteArray& workingDirectory);

// The launched process an instance names; null for anything else.
std::shared_ptr<const LaunchedProcess> LaunchedProcessOf(quintptr instance);

// Every process launched so far, ended ones included.
QList<std::shared_ptr<const LaunchedProcess>> LaunchedProcesses();
