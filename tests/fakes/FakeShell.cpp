// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeShell.h"

#include "platform/win/ModuleUsage.h"
#include "platform/win/Shell.h"

#include <cstring>

namespace fakeshell {
namespace {
// Answers executable lookups, launches and usage queries with values a test has set, and records
// the arguments of each call. Everything lives in one static State that Reset replaces whole, so a
// test calls Reset first to drop what an earlier one left.
struct State {
    Answers answers;
    QList<LookupCall> lookups;
    QList<LaunchCall> launches;
    QList<UsageCall> usages;
    int messageTurns = 0;
};

State& state()
{
    static State s;
    return s;
}
} // namespace

void Reset(const Answers& answers)
{
    state() = State{answers, {}, {}, {}, 0};
}

const QList<LookupCall>& Lookups() { return state().lookups; }
const QList<LaunchCall>& Launches() { return state().launches; }
const QList<UsageCall>& Usages() { return state().usages; }
int& MessageTurns() { return state().messageTurns; }

} // namespace fakeshell

using namespace fakeshell;

int FindExecutable(const QString& file, const QString& directory, char* result)
{
    // Copied before the answer is written, to show what the caller had put in the buffer. All 250
    // bytes are read, so the buffer must be at least that long.
    state().lookups.append({file, directory, QByteArray(result, 250)});
    const QByteArray& program = state().answers.program;
    // Null and empty differ: an empty, non-null program counts as found and writes just the NUL.
    if (program.isNull())
        return state().answers.lookupFailure;
    std::memcpy(result, program.constData(), size_t(program.size()) + 1);
    return SE_FOUND;
}

quintptr ShellExecute(QWidget* owner, const char* operation, const QString& file, const QString& parameters,
                      const QString& directory, int showCommand)
{
    state().launches.append({owner, operation == nullptr, file, parameters, directory, showCommand});
    return state().answers.launchResult;
}

int GetModuleUsage(quintptr instance)
{
    state().usages.append({instance, state().messageTurns});
    QList<int>& usage = state().answers.usage;
    return usage.isEmpty() ? 0 : usage.takeFirst();
}
