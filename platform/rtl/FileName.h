// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

// File names as the run-time library took them apart: the name is what
// follows the last backslash or colon, the path everything up to and
// including it ("c:\dir\file.txt": "file.txt" and "c:\dir\"; "c:file":
// "file" and "c:").
QString ExtractFileName(const QString& fileName);
QString ExtractFilePath(const QString& fileName);

// Whether the host path `path` is the folder `root` or lies below it: "/a"
// holds "/a" and "/a/b", not "/ab". Both are normal absolute paths; "/"
// holds every absolute path.
bool IsAtOrBelow(const QByteArray& path, const QByteArray& root);
