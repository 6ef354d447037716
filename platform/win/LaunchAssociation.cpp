// SPDX-License-Identifier: GPL-3.0-or-later
// GIO comes first: its headers use the word that Qt defines as "signals".
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/win/LaunchAssociation.h"
#include "platform/win/GText.h"

#include "platform/win/LaunchCommand.h"
#include "platform/win/LaunchModule.h"
#include "platform/win/Shell.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Decides what opens a host file: the file itself when it is a program, otherwise the desktop
// entry of the default application for its content type. AssociationOf asks IsProgramFile first
// and turns to GIO only for the rest. GIO objects are released by hand on each path, while strings
// that GLib hands over go through GText.
QByteArray ContentTypeOf(const QByteArray& path)
{
    GFile* file = g_file_new_for_path(path.constData());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr,
                                        nullptr);
    QByteArray type;
    if (info) {
        if (const char* t = g_file_info_get_content_type(info))
            type = t;
        g_object_unref(info);
    }
    g_object_unref(file);
    // When the file could not be queried or reported no type, its name still allows a guess.
    if (type.isEmpty()) {
        type = GText(g_content_type_guess(path.constData(), nullptr, 0, nullptr)).get();
    }
    return type;
}

// Whether the file's name alone gives it a document type: one that is no
// program and no script (a script type is a kind of executable there).
bool NameClaimsDocument(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    const GText type(g_content_type_guess(name.constData(), nullptr, 0, nullptr));
    return !g_content_type_is_unknown(type.get()) && !g_content_type_is_a(type.get(), "application/x-executable");
}

} // namespace

bool IsProgramFile(const QByteArray& hostPath)
{
    struct stat st;
    // Directories often carry the execute bit too, hence the test for a regular file.
    if (::stat(hostPath.constData(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(hostPath.constData(), X_OK) != 0)
        return false;
    if (IsDesktopEntryName(hostPath) || NameClaimsDocument(hostPath))
        return false;
    // A file that may be run but not read cannot be checked for its first bytes, so its
    // permissions decide.
    if (::access(hostPath.constData(), R_OK) != 0)
        return true;
    const QByteArray magic = ReadHead(hostPath, 4);
    // The literal is split because the E would otherwise be read as another hex digit after \x7f.
    return magic.startsWith("\x7f" "ELF") || magic.startsWith("#!");
}

Association AssociationOf(const QByteArray& hostPath)
{
    if (IsProgramFile(hostPath))
        return {SE_FOUND, hostPath};
    const QByteArray type = ContentTypeOf(hostPath);
    if (type.isEmpty())
        return {SE_ERR_NOASSOC, {}};
    GAppInfo* app = g_app_info_get_default_for_type(type.constData(), FALSE);
    if (!app)
        return {SE_ERR_NOASSOC, {}};
    Association found{SE_ERR_NOASSOC, {}};
    if (G_IS_DESKTOP_APP_INFO(app)) {
        // The name belongs to app, so it is copied before app is released below.
        if (const char* entry = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app)))
            found = {SE_FOUND, QByteArray(entry)};
    }
    g_object_unref(app);
    return found;
}
