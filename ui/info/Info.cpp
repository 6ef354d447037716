// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/info/Info.h"

#include "platform/dos/FindFile.h"
#include "platform/vcl/FormatText.h"
#include "platform/win/Kernel.h"
#include "platform/win/ModalFrame.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QShowEvent>

#include <iterator>

// Builds a fixed-size dialog that shows the path, date and size of the running program's file. The
// constructor creates the controls before it installs the handlers, because FormCreate and
// FileAttrSizeOf write into labels and panels that must already exist. FileAttrSize looks up the
// module path and passes it to FileAttrSizeOf, which fills the three value panels from one
// directory search. The show and hide handlers share shownBefore_ and lastPosition_: the first
// show centres the window, and later ones return it to where it was last hidden.
TInfoForm* InfoForm = nullptr;

namespace {
const QString Arial = QStringLiteral("Arial");
const QString MsSansSerif = QStringLiteral("MS Sans Serif");
const QColor Gray(128, 128, 128);
const QColor Blue(0, 0, 255);
}

TInfoForm::TInfoForm()
{
    SetModalFrame(this);
    SetCaption(QStringLiteral("Info"));
    setFont(MakeFont(QStringLiteral("System"), 13, false));
    createControls();
    SetClientSize(381, 269);
    // Locks the size the window has at this moment, so SetClientSize has to come first.
    setFixedSize(size());
    // The form sees keys before the focused control does, so FormKeyDown works wherever the focus
    // is.
    KeyPreview = true;
    OnKeyDown = [this](QObject* sender, quint16& key, int shift) { FormKeyDown(sender, key, shift); };
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    SetActiveControl(OKButton);
    FormConstructed();
}

// Makes one cell of the three-row table below Panel1. The height of 17 is one more than the row
// step of 16: a row at 184 covers the pixels up to 200, where the next row starts, so neighbouring
// cells share an edge line.
TPanel* TInfoForm::labelPanel(int left, int top, int width, const QString& caption)
{
    auto* panel = new TPanel(Client());
    panel->setFont(MakeFont(Arial, 11, false));
    panel->SetAlignment(Qt::AlignLeft);
    panel->SetCaption(caption);
    SetBounds(panel, left, top, width, 17);
    return panel;
}

// The label becomes a child of Panel1, so that panel has to exist before the first call, and left
// and top count from its corner.
TLabel* TInfoForm::makerLabel(int left, int top, int width, int height, const QFont& font, const QColor& color,
                              const QString& caption)
{
    auto* label = new TLabel(Panel1);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // With automatic sizing off the label keeps the width given below, and the text is centred
    // within that width.
    label->SetAutoSize(false);
    SetBounds(label, left, top, width, height);
    label->SetCaption(caption);
    return label;
}

void TInfoForm::createControls()
{
    QWidget* client = Client();
    // The dialog's own colour is the button face, as its panels are.
    QPalette face = client->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    client->setPalette(face);

    // Created in tab order; where bounds overlap by a pixel, the later one lies on top.
    Panel1 = new TPanel(client);
    Panel1->SetBevelInner(TPanelBevel::Raised);
    Panel1->SetBevelOuter(TPanelBevel::Lowered);
    SetBounds(Panel1, 5, 4, 370, 181);

    ProgramIcon = new TImage(Panel1);
    ProgramIcon->SetStretch(true);
    ProgramIcon->LoadPicture(QStringLiteral(":/pictures/info.bmp"));
    ProgramIcon->setAccessibleName(QStringLiteral("Programmbild"));
    SetBounds(ProgramIcon, 8, 10, 153, 154);

    DSLabel1 = new TDSLabel(Panel1);
    DSLabel1->setFont(MakeFont(Arial, 19, true));
    DSLabel1->SetFontColor(Qt::white);
    DSLabel1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    DSLabel1->SetTransparent(false);
    DSLabel1->SetShadowDirection(TShadowDirection::BottomRight);
    DSLabel1->SetShadowOffset(3);
    DSLabel1->SetShadowStyle(TShadowStyle::Solid);
    DSLabel1->SetShadowColor(Gray);
    SetBounds(DSLabel1, 186, 10, 159, 24);

    const QFont sansBold = MakeFont(MsSansSerif, 12, true);
    versionlabel = new TLabel(Panel1);
    versionlabel->setFont(sansBold);
    versionlabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    SetBounds(versionlabel, 219, 42, 43, 13);

    // The maker's details; no code reads them.
    Label1 = new TLabel(Panel1);
    Label1->setFont(sansBold);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetBounds(Label1, 275, 42, 61, 13);
    Label1->SetCaption(QStringLiteral("© 1996"));
    const QFont arialBold11 = MakeFont(Arial, 11, true);
    const QFont arialBold12 = MakeFont(Arial, 12, true);
    // The boxes of these lines overlap: this one covers 76 to 93 while the next starts at 90, so a
    // change of height or font affects the neighbour too.
    Label2 = makerLabel(172, 76, 180, 18, arialBold11, Qt::black, QStringLiteral("Softwarewerkstatt Quendel"));
    Label3 = makerLabel(172, 90, 180, 18, arialBold11, Qt::black, QStringLiteral("Am Lindenhang 7"));
    Label4 = makerLabel(172, 106, 180, 18, arialBold11, Qt::black, QStringLiteral("99999 Musterstadt"));
    Label5 = makerLabel(178, 130, 167, 13, arialBold12, Blue, QStringLiteral("Tel. 0000 / 12 34 56"));
    Label6 = makerLabel(178, 146, 167, 13, arialBold12, Blue, QStringLiteral("quendel@post.example"));

    OKButton = new TBitBtn(client);
    OKButton->setFont(arialBold12);
    SetBounds(OKButton, 155, 238, 67, 27);
    OKButton->SetKind(TBitBtnKind::OK);
    OKButton->SetCaption(QStringLiteral("OK"));
    OKButton->SetMargin(2);
    OKButton->SetSpacing(-1);
    OKButton->OnClick = [this](QObject* sender) { OKButtonClick(sender); };

    // The value panels start empty and get their text from FileAttrSizeOf.
    PfadPanel = labelPanel(124, 184, 250, QString());
    Panel3 = labelPanel(6, 184, 118, QStringLiteral(" Programmverzeichnis : "));
    Panel4 = labelPanel(6, 200, 118, QStringLiteral(" Version vom :"));
    VersionPanel = labelPanel(124, 200, 250, QString());
    Panel2 = labelPanel(6, 216, 118, QStringLiteral(" Dateigröße:"));
    SizePanel = labelPanel(124, 216, 250, QString());

    QWidget* order[] = {Panel1, OKButton, PfadPanel, Panel3, Panel4, VersionPanel, Panel2, SizePanel};
    // Each call links a control to the one before it, so the loop starts at 1 and the eight
    // controls take seven calls.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // For a screen reader: each label panel names the value beside it, and
    // Tab visits the values (the keys only: a click leaves the focus on
    // OK), so each row is read with its label. The title and the maker's
    // details label the panel that holds them; the dialog reads all its
    // texts in reading order when it opens.
    Panel3->setBuddy(PfadPanel);
    Panel4->setBuddy(VersionPanel);
    Panel2->setBuddy(SizePanel);
    for (TPanel* value : {PfadPanel, VersionPanel, SizePanel})
        value->setFocusPolicy(Qt::TabFocus);
    // The element type is spelled out because the list mixes TDSLabel and TLabel pointers, from
    // which no common type would be deduced.
    for (QLabel* text : std::initializer_list<QLabel*>{DSLabel1, Label1, Label2, Label3, Label4, Label5, Label6})
        text->setBuddy(Panel1);
}

void TInfoForm::FormCreate(QObject*)
{
    DSLabel1->SetCaption(QStringLiteral("QUENDRIX 11/96"));
    FileAttrSize();
    versionlabel->SetCaption(QStringLiteral(" "));
}

void TInfoForm::FileAttrSize()
{
    FileAttrSizeOf(GetModuleFileName());
}

void TInfoForm::FileAttrSizeOf(const PathText& P)
{
    TSearchRec rec;
    // FindFirst returns 0 on success. The fields of rec count only then, so each later use of them
    // depends on found.
    const bool found = FindFirst(P, faAnyFile, rec) == 0;
    // Without an entry there is no date or size to show, only the path.
    VersionPanel->SetCaption(QStringLiteral("  ") + (found ? DateTimeToStr(FileDateToDateTime(rec.Time)) : QString()));
    PfadPanel->SetCaption(QStringLiteral("  ") + P.str());
    // A file of 12345 bytes gives "12345  Bytes" after two leading blanks; without an entry only
    // the blanks remain.
    SizePanel->SetCaption(QStringLiteral("  ") + (found ? IntToStr(rec.Size) + QStringLiteral("  Bytes") : QString()));
    // Only a search that succeeded holds something to release.
    if (found)
        FindClose(rec);
}

void TInfoForm::OKButtonClick(QObject*)
{
    Close();
}

void TInfoForm::FormKeyDown(QObject*, quint16& Key, int)
{
    if (Key == 27)
        Close();
}

void TInfoForm::showEvent(QShowEvent* event)
{
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored; the position is left alone then.
    if (!event->spontaneous()) {
        if (!shownBefore_) {
            // Centred on the screen, but never beyond its top-left corner.
            const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
            const QRect area = where->geometry();
            // The outer size includes the window frame, so the whole window is centred and not
            // just its client area.
            const QSize outer = frameGeometry().size();
            // On a screen 1920 wide, a window 387 wide gets an offset of 766. On one 320 wide the
            // half difference is negative, and qMax turns it into 0. Adding the area's own corner
            // keeps the result right on a second screen that does not start at 0.
            move(area.left() + qMax(0, (area.width() - outer.width()) / 2),
                 area.top() + qMax(0, (area.height() - outer.height()) / 2));
            shownBefore_ = true;
        } else {
            move(lastPosition_);
        }
    }
    TForm::showEvent(event);
}

void TInfoForm::hideEvent(QHideEvent* event)
{
    // For a window, pos() and move() both count from the outer frame, so the stored point can be
    // handed back unchanged and the dialog does not drift from one showing to the next.
    if (!event->spontaneous())
        lastPosition_ = pos();
    TForm::hideEvent(event);
}
