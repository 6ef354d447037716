// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FilePermissions.h"

#include "support/ChildTestRun.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Decides where a permission test runs, using the effective capabilities and not just the user id.
// A process that can override permissions starts the current test again through setpriv, with this
// variable set in the child's environment. In the child the variable leads to a check of the
// capabilities and never to another child, so the runs cannot nest.
constexpr const char* ChildMark = "QX_WITHOUT_FILE_OVERRIDE";

// Whether this process may still read or search what its permissions forbid.
bool overridesPermissions()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // Unknown counts as overriding, so a test does not run here on an unproven assumption.
    if (!status.open(QIODevice::ReadOnly))
        return true;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("CapEff:")) {
            // The mask is hexadecimal after the seven characters of "CapEff:". A value ending in 8
            // has bit 3 set, so fowner alone makes the result true.
            const qulonglong caps = line.mid(7).trimmed().toULongLong(nullptr, 16);
            constexpr qulonglong dacOverride = 1u << 1, dacReadSearch = 1u << 2, fowner = 1u << 3;
            return (caps & (dacOverride | dacReadSearch | fowner)) != 0;
        }
    }
    return true;
}

} // namespace

PermissionRun RunWithFilePermissions()
{
    if (qEnvironmentVariableIsSet(ChildMark)) {
        if (overridesPermissions()) {
            ADD_FAILURE() << "the child still overrides file permissions";
            return PermissionRun::Elsewhere;
        }
        return PermissionRun::Here;
    }
    // Root goes to the child even without these capabilities.
    if (::geteuid() != 0 && !overridesPermissions())
        return PermissionRun::Here;

    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        std::printf("setpriv (Debian package util-linux) is missing: as root this test cannot check permissions\n");
        return PermissionRun::Impossible;
    }
    // Set only while a test runs, so this must be called from within one.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString lose = QStringLiteral("-dac_override,-dac_read_search,-fowner");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildMark), QStringLiteral("1"));
    RunTestInChild(QString::fromLatin1(test->test_suite_name()) + QLatin1Char('.') + QLatin1String(test->name()),
                   environment,
                   {setpriv, QStringLiteral("--bounding-set=") + lose, QStringLiteral("--inh-caps=") + lose});
    return PermissionRun::Elsewhere;
}
