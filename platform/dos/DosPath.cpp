// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DosPath.h"

#include "platform/dos/HostName.h"
#include "platform/rtl/FileName.h"

QByteArray HostChild(const QByteArray& directory, const QByteArray& name)
{
    // The root "/" already ends in the separator; without this test a child of it would become
    // "//name".
    if (directory.endsWith('/'))
        return directory + name;
    return directory + '/' + name;
}

QByteArray JoinHost(const QByteArray& root, const QList<QByteArray>& components)
{
    QByteArray out = root;
    for (const QByteArray& c : components)
        out = HostChild(out, c);
    return out;
}

QList<QByteArray> ComponentsBelow(const QByteArray& root, const QByteArray& host)
{
    // A host path outside the root gives the same empty list as the root itself, so a caller that
    // must tell them apart has to test first.
    if (!IsAtOrBelow(host, root))
        return {};
    QList<QByteArray> out;
    // Cutting off a root other than "/" leaves a leading "/", for which the split yields an empty
    // part that the loop drops: "/srv/a" below "/srv" gives just "a".
    for (const QByteArray& part : host.mid(root.size()).split('/')) {
        if (!part.isEmpty())
            out.append(part);
    }
    return out;
}

QString DosTextOnDrive(const DriveInfo& drive, const QByteArray& host)
{
    QString text(drive.letter);
    text += QStringLiteral(":\\");
    const QList<QByteArray> parts = ComponentsBelow(drive.hostRoot, host);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\\');
        text += DosNameOf(parts[i]);
    }
    return text;
}

// Works on the text alone: ".." removes the part before it even if that part is a link on the
// host, and at the root it is ignored. "/a/./b/../c/" becomes "/a/c".
QByteArray NormalHostPath(const QByteArray& host)
{
    QList<QByteArray> parts;
    for (const QByteArray& part : host.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return JoinHost("/", parts);
}

const DriveInfo* DriveHolding(const QByteArray& host)
{
    const DriveInfo* best = nullptr;
    for (const DriveInfo& d : DriveTable()) {
        // The strict comparison lets the earlier drive win when two have the same root. The
        // pointer leads into the drive table and ends with the next ReloadDriveTable.
        if (IsAtOrBelow(host, d.hostRoot) && (!best || d.hostRoot.size() > best->hostRoot.size()))
            best = &d;
    }
    return best;
}

bool ParseDosPath(QStringView dosPath, DosPathParts& parts)
{
    parts = DosPathParts();
    QStringView rest = dosPath;
    if (rest.size() >= 2 && rest[1] == QLatin1Char(':')) {
        parts.drive = FindDrive(rest[0]);
        parts.namedDrive = true;
        parts.driveOnly = rest.size() == 2;
        rest = rest.mid(2);
    } else {
        const QChar current = CurrentDriveLetter();
        parts.drive = current.isNull() ? nullptr : FindDrive(current);
    }
    if (!parts.drive)
        return false;
    const bool absolute = !rest.isEmpty() && (rest[0] == QLatin1Char('\\') || rest[0] == QLatin1Char('/'));
    // A path such as "d:sub" starts at that drive's own current directory, whether or not the
    // drive is the current one.
    if (!absolute)
        parts.resolved = ComponentsBelow(parts.drive->hostRoot, CurrentHostDirOf(*parts.drive));
    qsizetype start = 0;
    for (qsizetype i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != QLatin1Char('\\') && rest[i] != QLatin1Char('/'))
            continue;
        const QStringView name = rest.mid(start, i - start);
        start = i + 1;
        if (name.isEmpty() || name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            // Names lie below the resolved components, so they are taken back first. With "home"
            // and "u" resolved, "..\x" leaves "home" resolved and "x" in names.
            if (!parts.names.isEmpty())
                parts.names.removeLast();
            else if (!parts.resolved.isEmpty())
                parts.resolved.removeLast();
            continue;
        }
        parts.names.append(name.toString());
    }
    return true;
}

// Resolved components and names get separate sections, as in "c|home/u/|Docs\". Each name ends
// with a backslash, so ChildKey can go one level down by appending. parts.drive must be set and
// names at most parts.names.size().
QString DirectoryKey(const DosPathParts& parts, qsizetype names)
{
    QString key(parts.drive->letter);
    key += QLatin1Char('|');
    for (const QByteArray& r : parts.resolved) {
        key += DosNameOf(r);
        key += QChar(u'/');
    }
    key += QLatin1Char('|');
    for (qsizetype i = 0; i < names; ++i) {
        key += parts.names[i];
        key += QLatin1Char('\\');
    }
    return key;
}

QString ChildKey(const QString& directoryKey, QStringView name)
{
    QString key = directoryKey;
    key += name;
    key += QLatin1Char('\\');
    return key;
}

// Builds the same key as DirectoryKey would for the parsed path: "C:\dir\sub" becomes
// "c||dir\sub\", the empty middle standing for no resolved components. The drive is not looked up,
// so a key does not show that it exists.
QString PlainDirectoryKey(QStringView text)
{
    if (text.size() < 3 || text[1] != QLatin1Char(':') || text[2] != QLatin1Char('\\'))
        return QString();
    const QStringView rest = text.mid(3);
    // Every name: not empty, not "." or "..", no "/".
    qsizetype start = 0;
    for (qsizetype i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != QLatin1Char('\\')) {
            if (rest[i] == QLatin1Char('/'))
                return QString();
            continue;
        }
        const qsizetype length = i - start;
        if (i == rest.size() && length == 0)
            break; // the last backslash
        if (length == 0 || (rest[start] == QLatin1Char('.') && (length == 1 || (length == 2 && rest[start + 1] == QLatin1Char('.')))))
            return QString();
        start = i + 1;
    }
    QString key;
    key.reserve(rest.size() + 4);
    key += text[0].toLower();
    key += QLatin1String("||");
    key += rest;
    if (!rest.isEmpty() && !rest.endsWith(QLatin1Char('\\')))
        key += QLatin1Char('\\');
    return key;
}
