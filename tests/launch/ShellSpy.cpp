/*
 * Stands between the program and two shell services and keeps a record of each call that passes
 * through. A wrapper notes the arguments, calls the real service, adds its result and appends the
 * record to a shared list. Tests read the lists through references and empty them with
 * ForgetCalls.
 */
#include "ShellSpy.h"

#include <QWidget>

// The services' own symbols (the Itanium names of the declarations in the
// shell services' header); the linker sends the program's calls to the
// __wrap_ forms and lets __real_ reach the services.
extern "C" {
// The symbol names encode the parameter types, so a changed signature needs new names here and in
// the linker options.
int __real__Z14FindExecutableRK7QStringS1_Pc(const QString& file, const QString& directory, char* result);
quintptr __real__Z12ShellExecuteP7QWidgetPKcRK7QStringS5_S5_i(QWidget* owner, const char* operation,
                                                              const QString& file, const QString& parameters,
                                                              const QString& directory, int showCommand);
int __wrap__Z14FindExecutableRK7QStringS1_Pc(const QString& file, const QString& directory, char* result);
quintptr __wrap__Z12ShellExecuteP7QWidgetPKcRK7QStringS5_S5_i(QWidget* owner, const char* operation,
                                                              const QString& file, const QString& parameters,
                                                              const QString& directory, int showCommand);
}

namespace launchtest {

QList<LookupCall>& Lookups()
{
    // Built on first use, so the list is ready however early a wrapped call comes.
    static QList<LookupCall> calls;
    return calls;
}

QList<LaunchCall>& Launches()
{
    static QList<LaunchCall> calls;
    return calls;
}

void ForgetCalls()
{
    Lookups().clear();
    Launches().clear();
}

} // namespace launchtest

int __wrap__Z14FindExecutableRK7QStringS1_Pc(const QString& file, const QString& directory, char* result)
{
    // The buffer is copied before the service can write to it. All 250 bytes are taken, past any
    // NUL, so the caller must pass at least that many.
    launchtest::LookupCall call{file, directory, QByteArray(result, 250), 0};
    call.result = __real__Z14FindExecutableRK7QStringS1_Pc(file, directory, result);
    launchtest::Lookups().append(call);
    return call.result;
}

quintptr __wrap__Z12ShellExecuteP7QWidgetPKcRK7QStringS5_S5_i(QWidget* owner, const char* operation,
                                                              const QString& file, const QString& parameters,
                                                              const QString& directory, int showCommand)
{
    launchtest::LaunchCall call{owner, operation == nullptr, file, parameters, directory, showCommand, 0};
    call.result =
        __real__Z12ShellExecuteP7QWidgetPKcRK7QStringS5_S5_i(owner, operation, file, parameters, directory, showCommand);
    // Appended only after the service returns, so a launch still waiting is not in the list yet.
    launchtest::Launches().append(call);
    return call.result;
}
