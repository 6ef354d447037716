// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/compunit/Compunit.h"

#include "platform/vcl/Announce.h"
#include "platform/vcl/TextFileLines.h"
#include "platform/vcl/TextFileMemo.h"

namespace {
// The drop-down and the memo both read this one file, so saving the memo also changes the masks on
// offer.
const QString MaskListFile = QStringLiteral("Quendrix.txt");
}

void TFileSuchForm::LoadMaskList()
{
    TextLineFile file(MaskListFile);
    // Emptied first, because this runs again after each save and would otherwise append the list a
    // second time.
    maskencombobox->ClearItems();
    file.readLines([this](const QString& line) { maskencombobox->AddItem(line); });
}

void TFileSuchForm::LoadMemo()
{
    Memo1->SetText(LoadMemoText(MaskListFile));
}

void TFileSuchForm::Vorgaben1Click(QObject*)
{
    Memo1->show();
    SpeedButton1->show();
    SpeedButton2->show();
    Label3->show();
    Label5->show();
    Announce(Memo1, QStringList{Memo1->accessibleName(), Label3->Caption(), Label5->Caption()}.join(QStringLiteral(", ")));
}

void TFileSuchForm::SpeedButton2Click(QObject*)
{
    SaveMemoText(MaskListFile, Memo1->Text());
    // The file has to be written by now, since the masks are read back from it and not from the
    // memo.
    LoadMaskList();
    SpeedButton1Click(this);
}

void TFileSuchForm::SpeedButton1Click(QObject*)
{
    // Hiding does not reset the memo: edits that were not saved stay in its text.
    Memo1->hide();
    SpeedButton1->hide();
    SpeedButton2->hide();
    Label3->hide();
    Label5->hide();
}
