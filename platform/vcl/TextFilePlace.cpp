// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/TextFilePlace.h"

#include <QList>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows for one name.
constexpr int MaxLinks = 40;

// Drops empty parts and ".", so "/a//./b/" gives "a" and "b". A ".." stays, since it depends on
// the folder reached by then.
QList<QByteArray> ComponentsOf(const QByteArray& path)
{
    QList<QByteArray> components;
    for (const QByteArray& part : path.split('/')) {
        if (!part.isEmpty() && part != ".")
            components.append(part);
    }
    return components;
}

int OpenFolderAt(int folder, const char* name)
{
    // O_PATH needs no read permission on the folder. O_NOFOLLOW makes the open fail if a link has
    // taken the name since it was examined.
    return ::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The kernel's rule for links in sticky folders (fs.protected_symlinks).
bool MayFollow(int folder, const struct stat& link)
{
    if (link.st_uid == ::geteuid())
        return true;
    struct stat holder;
    if (::fstat(folder, &holder) != 0)
        return false;
    constexpr mode_t stickyAndOpen = S_ISVTX | S_IWOTH;
    // Another user's link is refused only in a folder both sticky and world-writable, and only if
    // the folder's owner does not own the link.
    return (holder.st_mode & stickyAndOpen) != stickyAndOpen || holder.st_uid == link.st_uid;
}

QByteArray LinkText(int folder, const char* name)
{
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlinkat(folder, name, text.data(), size_t(text.size()));
    // readlinkat cuts a long target silently, so a full buffer counts as failure.
    if (n <= 0 || n >= text.size())
        return QByteArray();
    text.truncate(n);
    return text;
}

} // namespace

bool FindTextFilePlace(const QByteArray& hostName, TextFilePlace& place)
{
    TextFileHandle folder(OpenFolderAt(AT_FDCWD, hostName.startsWith('/') ? "/" : "."));
    QList<QByteArray> rest = ComponentsOf(hostName);
    int links = 0;
    while (folder.isOpen() && !rest.isEmpty()) {
        const QByteArray name = rest.takeFirst();
        const bool last = rest.isEmpty();
        if (name == "..") {
            if (last)
                return false;
            folder = TextFileHandle(OpenFolderAt(folder.fd(), ".."));
            continue;
        }
        struct stat st;
        if (::fstatat(folder.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only the last component may be missing; place then names a file that does not exist
            // yet.
            if (errno != ENOENT || !last)
                return false;
        } else if (S_ISLNK(st.st_mode)) {
            if (++links > MaxLinks || !MayFollow(folder.fd(), st))
                return false;
            const QByteArray target = LinkText(folder.fd(), name.constData());
            if (target.isEmpty())
                return false;
            if (target.startsWith('/'))
                folder = TextFileHandle(OpenFolderAt(AT_FDCWD, "/"));
            // The target resolves from the folder holding the link: in "a/b/c" with b linking to
            // "x/y", x, y and c remain, starting in a.
            rest = ComponentsOf(target) + rest;
            // A link that names a folder ("dir/" or "."), as the last step.
            if (rest.isEmpty())
                return false;
            continue;
        }
        if (last) {
            place.folder = std::move(folder);
            place.name = name;
            return true;
        }
        // The next folder is opened before the assignment closes the current one. If that fails,
        // the handle is not open and the loop ends.
        folder = TextFileHandle(OpenFolderAt(folder.fd(), name.constData()));
    }
    return false;
}
