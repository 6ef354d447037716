// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/compunit/Compunit.h"

#include "platform/rtl/Exception.h"
#include "platform/win/Kernel.h"

namespace {
const unsigned WindowsDirectorySize = 255;

// The Windows directory as the kernel reports it; a report that did not fit
// the buffer is as good as none.
PathText WindowsDirectory()
{
    QString buffer;
    const unsigned length = GetWindowsDirectory(buffer, WindowsDirectorySize);
    if (length == 0 || length >= WindowsDirectorySize)
        throw Exception(QStringLiteral("das Windowsverzeichnis konnte nicht ermittelt werden"));
    return buffer;
}
}

void TFileSuchForm::DirectoryListBox1Change(QObject*)
{
    DirSetlabel->SetCaption(DirectoryListBox1->Directory());
}

void TFileSuchForm::Root1Click(QObject*)
{
    DirectoryListBox1->SetDirectory(QStringLiteral("\\"));
}

void TFileSuchForm::Windows1Click(QObject*)
{
    DirectoryListBox1->SetDirectory(WindowsDirectory());
}

void TFileSuchForm::System1Click(QObject*)
{
    PathText windows = WindowsDirectory();
    // A Windows directory at a root already ends in its backslash.
    if (windows.last() != QLatin1Char('\\'))
        windows += QLatin1Char('\\');
    DirectoryListBox1->SetDirectory(windows + "System");
}
