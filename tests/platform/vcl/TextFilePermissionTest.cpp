// SPDX-License-Identifier: GPL-3.0-or-later
// Files the user may not write or read. Root passes every permission check,
// so when the tests run as root they give up the capabilities that override
// file permissions for the time of each test.
#include "FileSizeLimit.h"
#include "InFreshFolder.h"
#include "platform/rtl/Exception.h"
#include "platform/vcl/TextFileLines.h"
#include "platform/vcl/TextFileMemo.h"
#include "platform/vcl/TextFileSave.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Clears the permission-overriding capabilities from the effective set and
// restores them afterwards (they stay permitted, so they can come back).
class WithoutPermissionOverride {
public:
    // If either system call fails, changed_ stays false and the destructor restores nothing;
    // PermissionsHold() then tells the test whether it can go on.
    WithoutPermissionOverride()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        // Version 3 spreads the capability bits over two 32-bit elements: cap / 32 picks the
        // element and cap % 32 the bit. CAP_DAC_OVERRIDE is 1, so its bit is 1u << 1 in
        // reduced[0]. saved_ stays as read, for the destructor.
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    // Runs when the test body is left, also by a failed ASSERT or by GTEST_SKIP, and therefore
    // before TearDown, which has the old capabilities again.
    ~WithoutPermissionOverride()
    {
        if (changed_)
            ::syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_ {};
    __user_cap_data_struct saved_[2] {};
    bool changed_ = false;
};

class TextFilePermission : public InFreshFolder {
protected:
    // An ordinary user cannot remove entries from a folder of mode 0555, so the chmod must come
    // before the base class's TearDown. Its path is relative: a test that enters the folder has to
    // leave it first.
    void TearDown() override
    {
        // Let the temporary folder be removed again.
        ::chmod("nur-lesen", 0755);
        InFreshFolder::TearDown();
    }

    // Sets the mode after writing the bytes, because a file of mode 0444 could not be opened for
    // writing again, and because chmod is not narrowed by the umask.
    static void Write(const QString& name, const QByteArray& bytes, mode_t mode)
    {
        InFreshFolder::Write(name, bytes);
        ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), mode), 0);
    }
    static QStringList Listing(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Turns the outcome of a save into a string: empty for success, else the message of the
    // Exception.
    static QString SaveError(const QString& name)
    {
        try {
            SaveText(name, QStringLiteral("*.neu\r\n*.doc"));
        } catch (const Exception& e) {
            return e.Message;
        }
        return QString();
    }
    // Whether permissions are really enforced now.
    static bool PermissionsHold()
    {
        // Creating an entry needs write permission on the folder, so success shows that the checks
        // are overridden. The caller must have made nur-lesen with mode 0555 before; if it is
        // missing, errno is ENOENT, the result is false and the test is skipped.
        const int fd = ::open("nur-lesen/probe", O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink("nur-lesen/probe");
            return false;
        }
        return errno == EACCES;
    }
};

TEST_F(TextFilePermission, InAReadOnlyDirectoryAWritableFileIsWrittenInPlace)
{
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("nur-lesen")));
    Write(QStringLiteral("nur-lesen/Quendrix.txt"), "*.alt\r\n*.doc\r\n", 0640);
    ASSERT_EQ(::chmod("nur-lesen", 0555), 0);
    const WithoutPermissionOverride user;
    if (!PermissionsHold())
        GTEST_SKIP() << "file permissions are not enforced for this process";
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("nur-lesen")));
    ResetCurrentDirectories();

    EXPECT_EQ(SaveError(QStringLiteral("Quendrix.txt")), QString());
    EXPECT_EQ(Read(QStringLiteral("Quendrix.txt")), QByteArray("*.neu\r\n*.doc"));
    struct stat st {};
    ASSERT_EQ(::stat("Quendrix.txt", &st), 0);
    // No entry can be created or renamed in this folder, so the save has to reuse the existing
    // file, and its mode must survive.
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
    EXPECT_EQ(Listing(QStringLiteral(".")), QStringList({"Quendrix.txt"}));

    // A shorter text leaves nothing of the longer one behind it.
    SaveText(QStringLiteral("Quendrix.txt"), QStringLiteral("*.a"));
    EXPECT_EQ(Read(QStringLiteral("Quendrix.txt")), QByteArray("*.a"));

    // A write that stops short puts the old bytes back.
    QString error;
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Active());
        try {
            // 2000 times 7 bytes make 14000, more than the limit of 4096, so the text cannot be
            // written whole.
            SaveText(QStringLiteral("Quendrix.txt"), QStringLiteral("*.neu\r\n").repeated(2000));
        } catch (const Exception& e) {
            error = e.Message;
        }
    }
    EXPECT_EQ(error, QStringLiteral("Kann Datei Quendrix.txt nicht erstellen"));
    EXPECT_EQ(Read(QStringLiteral("Quendrix.txt")), QByteArray("*.a"));
    EXPECT_EQ(Listing(QStringLiteral(".")), QStringList({"Quendrix.txt"}));

    // A new file needs a directory it may be created in.
    EXPECT_EQ(SaveError(QStringLiteral("Neu.txt")), QStringLiteral("Kann Datei Neu.txt nicht erstellen"));
    EXPECT_EQ(Listing(QStringLiteral(".")), QStringList({"Quendrix.txt"}));
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("..")));
    ResetCurrentDirectories();
}

// The folder around the file stays writable, so putting a new file in its place would be possible;
// the refusal has to come from the file's own mode 0444. nur-lesen serves only the probe in
// PermissionsHold().
TEST_F(TextFilePermission, ReadOnlyFileIsNotOverwritten)
{
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("nur-lesen")));
    ASSERT_EQ(::chmod("nur-lesen", 0555), 0);
    Write(QStringLiteral("Quendrix.txt"), "*.alt\r\n", 0444);
    const WithoutPermissionOverride user;
    if (!PermissionsHold())
        GTEST_SKIP() << "file permissions are not enforced for this process";

    EXPECT_EQ(SaveError(QStringLiteral("Quendrix.txt")), QStringLiteral("Kann Datei Quendrix.txt nicht erstellen"));
    EXPECT_EQ(Read(QStringLiteral("Quendrix.txt")), QByteArray("*.alt\r\n"));
    EXPECT_EQ(Listing(QStringLiteral(".")), QStringList({"Quendrix.txt", "nur-lesen"}));
}

// Mode 0200 lets the owner write but not read. Both readers must raise the same message, ReadLines
// before it hands over a line.
TEST_F(TextFilePermission, UnreadableFileCannotBeOpened)
{
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("nur-lesen")));
    ASSERT_EQ(::chmod("nur-lesen", 0555), 0);
    Write(QStringLiteral("Quendrix.txt"), "*.alt\r\n", 0200);
    const WithoutPermissionOverride user;
    if (!PermissionsHold())
        GTEST_SKIP() << "file permissions are not enforced for this process";

    const QString expected = QStringLiteral("Kann Datei Quendrix.txt nicht öffnen");
    bool called = false;
    try {
        ReadLines(QStringLiteral("Quendrix.txt"), [&](const QString&) { called = true; });
        ADD_FAILURE() << "ReadLines did not raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, expected);
    }
    EXPECT_FALSE(called);
    try {
        LoadMemoText(QStringLiteral("Quendrix.txt"));
        ADD_FAILURE() << "LoadMemoText did not raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, expected);
    }
}

} // namespace
