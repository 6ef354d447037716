// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/IoError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Checks how host errno values become DOS error codes and how EInOutError turns such a code into a
// message. Several errnos share one code: ENOENT, ENOTDIR, ENAMETOOLONG and ELOOP all give 3.
TEST(IoErrorCodes, HostErrorsMapToDosCodes)
{
    struct Case {
        int errnum;
        int code;
    } cases[] = {
        {ENOENT, 3}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3}, {EMFILE, 4}, {ENFILE, 4},
        {EACCES, 5}, {EPERM, 5},   {ENOMEM, 8},       {ENXIO, 15}, {ENOMEDIUM, 15}, {EIO, 30},
        {EINVAL, 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DosErrorOfErrno(c.errnum), c.code) << c.errnum;
}

TEST(IoErrorCodes, MessageComesFromTheTableAndKeepsTheCode)
{
    const EInOutError known(15);
    EXPECT_EQ(known.Message, QStringLiteral("Ungültiges Laufwerk"));
    EXPECT_EQ(known.ErrorCode, 15);
    EXPECT_STREQ(known.what(), "Ungültiges Laufwerk");
    // A code without a text of its own still gives a readable message, with the number in it.
    EXPECT_EQ(EInOutError(31).Message, QStringLiteral("I/O-Fehler 31"));
    // Caught as the platform's failure, as the standard error box takes it.
    try {
        throw EInOutError(3);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Ungültiger Dateiname"));
    }
}

} // namespace
