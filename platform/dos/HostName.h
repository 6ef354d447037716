// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

// Host file names are bytes, DOS names are text. The mapping is reversible
// for every host name: valid UTF-8 becomes its characters; every byte that is
// not part of valid UTF-8, and the bytes "\" and ":" (which a DOS path cannot
// hold inside a name), become the stand-in character U+F000 + byte; a real
// character in U+F000..U+F0FF is written as the stand-ins of its UTF-8 bytes,
// so that a stand-in in a DOS name always means one host byte.
constexpr char16_t HostByteStandIn = 0xF000;

QString DosNameOf(const char* hostName, qsizetype length);
inline QString DosNameOf(const QByteArray& hostName) { return DosNameOf(hostName.constData(), hostName.size()); }
// The same into `out`, reusing its storage where it can.
void DosNameInto(QString& out, const char* hostName, qsizetype length);

// The host name of a DOS name: stand-ins become their bytes, every other
// character its UTF-8. A stand-in for NUL or "/" never comes out of
// DosNameOf; it becomes the UTF-8 of the stand-in character itself, so that
// no DOS name can end a host name early or reach into another directory.
QByteArray HostNameOf(QStringView dosName);
