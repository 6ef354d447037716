// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Windows-1252, the 8-bit character set of the text files the program reads
// and writes. Every byte decodes to one character; the five bytes the code
// page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the C1
// control of the same value, so any file round-trips byte for byte.

QString AnsiToString(QByteArrayView bytes);

// A character the code page cannot hold becomes "?" (one "?" per character,
// also for a character outside the Basic Multilingual Plane).
QByteArray StringToAnsi(QStringView text);
