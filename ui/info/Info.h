// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/components/DSLabel.h"
#include "platform/dos/PathText.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

// The information dialog: the program's title, path, date and size.
class TInfoForm : public TForm {
    Q_OBJECT
public:
    TInfoForm();

    // The control pointers have no value until createControls assigns them; the constructor runs
    // it before it installs the handlers that use them.
    TPanel* Panel1;
    TImage* ProgramIcon;
    TDSLabel* DSLabel1;
    TLabel* versionlabel;
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TLabel* Label6;
    TBitBtn* OKButton;
    TPanel* PfadPanel;
    TPanel* Panel3;
    TPanel* Panel4;
    TPanel* VersionPanel;
    TPanel* Panel2;
    TPanel* SizePanel;

    void FormCreate(QObject* Sender);
    // Runs FileAttrSizeOf for the program's own module file.
    void FileAttrSize();
    // The three value panels for the program file P.
    void FileAttrSizeOf(const PathText& P);
    void OKButtonClick(QObject* Sender);
    void FormKeyDown(QObject* Sender, quint16& Key, int Shift);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void createControls();
    TPanel* labelPanel(int left, int top, int width, const QString& caption);
    TLabel* makerLabel(int left, int top, int width, int height, const QFont& font, const QColor& color,
                       const QString& caption);

    // Stays false until the first show has centred the window; show events from the window system
    // do not change it.
    bool shownBefore_ = false;
    // Where the window stood when the program last hid it; read only once shownBefore_ is true.
    QPoint lastPosition_;
};

// Starts as null, and the constructor does not assign it.
extern TInfoForm* InfoForm;
