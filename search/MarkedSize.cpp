// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/compunit/Compunit.h"

#include "platform/dos/FileSystemOperation.h"
#include "platform/dos/FindFile.h"
#include "platform/rtl/FileName.h"
#include "platform/vcl/Announce.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormatText.h"

void TFileSuchForm::ListBox1Click(QObject*)
{
    GetSelectedFileSize();
}

void TFileSuchForm::GetSelectedFileSize()
{
    double total = 0;
    // Sizes as they are now: nothing read for an earlier total counts.
    const FileSystemOperation computation;
    const qsizetype count = ListBox1->Count();
    for (qsizetype i = 0; i < count; ++i) {
        if (!ListBox1->Selected(i))
            continue;
        const QString entry = ListBox1->Item(i);
        TSearchRec found;
        int result = FindFirst(entry, faAnyFile, found);
        // A host name may hold "*" or "?": the look-up then reads it as a
        // mask, and only the file of exactly that name is the entry's.
        const QString name = ExtractFileName(entry);
        if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')))
            while (result == 0 && found.Name != name)
                result = FindNext(found);
        FindClose(found);
        if (result == 0)
            total += double(found.Size);
    }
    FileSizeLabel->SetCaption(QStringLiteral("Markiert: ") + FormatFloat(QStringLiteral("#,###,###,##0"), total)
                              + QStringLiteral(" Bytes"));
    Announce(FileSizeLabel, FileSizeLabel->Caption());
}

void TFileSuchForm::Leeren1Click(QObject*)
{
    if (MessageDlg(QStringLiteral("Sollen die bisherigen Einträge gelöscht werden ?"), TMsgDlgType::Information,
                   mbYes | mbNo, 0)
        == mrYes)
        ListBox1->Clear();
}
