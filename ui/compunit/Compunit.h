// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/components/GTForm.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TListBox.h"
#include "platform/dos/PathText.h"

// The main window: drive and directory, mask, options, the result list and
// the menu.
class TFileSuchForm : public TForm {
    Q_OBJECT
public:
    TFileSuchForm();

    TDriveComboBox* DriveComboBox1;
    TDirectoryListBox* DirectoryListBox1;
    TCheckBox* VerzeichnisCheckBox;
    TLabel* Label1;
    TLabel* DirSetlabel;
    TListBox* ListBox1;
    TLabel* FileSizeLabel;
    TBevel* Bevel1;
    TBevel* Bevel2;
    TBevel* Bevel3;
    TMainMenu* MainMenu1;
    TMenuItem* Ende1;
    TMenuItem* Info1;
    TSpeedButton* SuchButton;
    TLabel* Label4;
    TSpeedButton* StopBt;
    TMenuItem* Root1;
    TMenuItem* Quicki1;
    TMenuItem* verzeichniswechsel1;
    TMenuItem* Windows1;
    TMenuItem* System1;
    TComboBox* maskencombobox;
    GTForm* GTForm1;
    TMenuItem* Leeren1;
    TLabel* Label2;
    TMemo* Memo1;
    TSpeedButton* SpeedButton1;
    TSpeedButton* SpeedButton2;
    TLabel* Label3;
    TLabel* Label5;
    TMenuItem* Vorgaben1;

    void FormCreate(QObject* Sender);
    void GetAllFiles(PathText SearchSpec);
    void GetSelectedFileSize();
    void ListBox1Click(QObject* Sender);
    void DirectoryListBox1Change(QObject* Sender);
    void Ende1Click(QObject* Sender);
    void Info1Click(QObject* Sender);
    void SuchButtonClick(QObject* Sender);
    void StopBtClick(QObject* Sender);
    void Root1Click(QObject* Sender);
    void FormActivate(QObject* Sender);
    void Windows1Click(QObject* Sender);
    void System1Click(QObject* Sender);
    void Quicki1Click(QObject* Sender);
    void ListBox1DblClick(QObject* Sender);
    void Leeren1Click(QObject* Sender);
    void SpeedButton2Click(QObject* Sender);
    void Vorgaben1Click(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);

    PathText WithoutTrailingBackslash(const PathText& Path);
    PathText LaunchErrorText(int Code);

private:
    void createControls();
    void createMenu();
    void bindEvents();
    // The mask list file into the drop-down and the memo.
    void LoadMaskList();
    void LoadMemo();
};

extern TFileSuchForm* FileSuchForm;
// The program's own state. The start directory is kept in full, as the list
// directory is: a cut text would name another folder.
extern QString StartDirectory;
extern bool StopRequested;
extern qint32 FoundCount;
