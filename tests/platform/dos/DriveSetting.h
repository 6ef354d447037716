// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/CurrentDir.h"
#include "platform/dos/Drives.h"
#include "platform/dos/PathResolver.h"

#include <QByteArray>

#include <climits>
#include <cstdlib>
#include <unistd.h>

// Sets QUENDRIX_DRIVES for one test and takes the current drive and
// directory anew; restores the setting and the working directory after.
class DriveSetting {
public:
    // The old state is saved before anything changes, and the two reloads come last so that they
    // find the new setting and directory in place.
    explicit DriveSetting(const QByteArray& setting, const QByteArray& workingDirectory = QByteArray())
    {
        char buffer[PATH_MAX];
        if (::getcwd(buffer, sizeof buffer))
            cwd_ = buffer;
        // qgetenv gives an empty array for an unset variable as well as for an empty one; only
        // this flag tells them apart.
        had_ = qEnvironmentVariableIsSet("QUENDRIX_DRIVES");
        old_ = qgetenv("QUENDRIX_DRIVES");
        qputenv("QUENDRIX_DRIVES", setting);
        // An empty workingDirectory leaves the process where it is; a failed chdir aborts rather
        // than let the test run elsewhere.
        if (!workingDirectory.isEmpty() && ::chdir(workingDirectory.constData()) != 0)
            std::abort();
        ReloadDriveTable();
        ResetCurrentDir();
    }
    ~DriveSetting()
    {
        if (had_)
            qputenv("QUENDRIX_DRIVES", old_);
        else
            qunsetenv("QUENDRIX_DRIVES");
        if (!cwd_.isEmpty() && ::chdir(cwd_.constData()) != 0)
            std::abort();
        ReloadDriveTable();
        ResetCurrentDir();
    }
    // A copy would restore the same state a second time when it is destroyed.
    DriveSetting(const DriveSetting&) = delete;
    DriveSetting& operator=(const DriveSetting&) = delete;

private:
    QByteArray cwd_;
    QByteArray old_;
    bool had_ = false;
};

// Empty if getcwd fails.
inline QByteArray WorkingDirectoryNow()
{
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? QByteArray(buffer) : QByteArray();
}
