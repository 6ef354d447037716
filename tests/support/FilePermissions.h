// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Root ignores file permissions, so a test of them proves nothing as root.
// There the test runs again in a child of this test program that has lost
// the capabilities to override them (setpriv drops CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH and CAP_FOWNER, which overrides a sticky folder's
// guard of other users' entries, from its bounding set, so nothing it
// starts gets them back); as an ordinary user it runs here.
enum class PermissionRun {
    Here,       // run the test body now
    Elsewhere,  // the child ran it; its result is already recorded
    Impossible, // no way to lose the override; the reason was printed
};

PermissionRun RunWithFilePermissions();

// Call first in such a test: the rest of its body runs here, or the test
// returns with the child's result, or it is skipped.
#define RUN_WITH_FILE_PERMISSIONS()                                                                     \
    do {                                                                                                \
        switch (RunWithFilePermissions()) {                                                             \
        case PermissionRun::Here: break;                                                                \
        case PermissionRun::Elsewhere: return;                                                          \
        case PermissionRun::Impossible: GTEST_SKIP();                                                   \
        }                                                                                               \
    } while (false)
