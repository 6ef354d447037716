// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/compunit/Compunit.h"

#include "platform/dos/FileSystemOperation.h"
#include "platform/dos/FindFile.h"
#include "platform/rtl/FileName.h"
#include "platform/vcl/Announce.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormatText.h"

namespace {
const FileAttributes FilePass = faReadOnly | faHidden | faSysFile | faArchive;
const FileAttributes SubdirectoryPass = faDirectory;

QString CountText(qint32 count)
{
    return IntToStr(count, u" Datei(en) gefunden !");
}

bool EndsInBackslash(QStringView text)
{
    return text.endsWith(QLatin1Char('\\'));
}
}

void TFileSuchForm::SuchButtonClick(QObject*)
{
    StopRequested = false;
    StopBt->show();
    SuchButton->hide();
    Label1->SetCaption(QStringLiteral("keine Dateien bisher gefunden ..."));
    Announce(StopBt, StopBt->Caption());
    FoundCount = 0;
    QString directory = DirectoryListBox1->Directory();
    // Every run reads the file system anew.
    const FileSystemOperation run(FileSystemOperation::Walk);
    try {
        if (!EndsInBackslash(directory))
            directory += QLatin1Char('\\');
        // A search specification cut short would search another directory
        // or another mask: where it does not fit, the run finds nothing.
        const QString searchSpec = directory + maskencombobox->Text();
        if (PathText::fits(searchSpec))
            GetAllFiles(searchSpec);
    } catch (...) {
        ShowMessage(QStringLiteral("es wurden zuviele Dateien gefunden\nbitte schränken Sie die Suche ein !!"));
    }
    StopBt->hide();
    SuchButton->show();
    Announce(Label1, Label1->Caption());
}

void TFileSuchForm::GetAllFiles(PathText SearchSpec)
{
    if (StopRequested)
        return;
    const PathText mask = ExtractFileName(SearchSpec);
    PathText directory = ExtractFilePath(SearchSpec);
    if (!EndsInBackslash(directory.str()))
        directory += QLatin1Char('\\');

    DirSetlabel->SetCaption(SearchSpec);
    Application->ProcessMessages();

    TSearchRec found;
    if (FindFirst(SearchSpec, FilePass, found) == 0) {
        do {
            // A path that would be cut short would name another file.
            const QString entry = directory.str() + found.Name;
            if (!PathText::fits(entry))
                continue;
            ListBox1->Add(entry);
            ++FoundCount;
            Label1->SetCaption(CountText(FoundCount));
        } while (FindNext(found) == 0);
    }

    if (!VerzeichnisCheckBox->Checked())
        return;

    TSearchRec sub;
    if (FindFirst(directory + QStringLiteral("*.*"), SubdirectoryPass, sub) != 0)
        return;
    do {
        if (!sub.Name.startsWith(QLatin1Char('.')) && (sub.Attr & faDirectory)) {
            // A subdirectory whose search specification would be cut short
            // is not entered: a cut path could name its parent again.
            const QString subSpec = directory.str() + sub.Name + QLatin1Char('\\') + mask.str();
            if (PathText::fits(subSpec))
                GetAllFiles(subSpec);
        }
    } while (FindNext(sub) == 0);
}

void TFileSuchForm::StopBtClick(QObject*)
{
    StopRequested = true;
    // A read the walk waits for in a dead mount is not waited for any more.
    GiveUpRunningOperations();
    StopBt->hide();
    SuchButton->show();
}
