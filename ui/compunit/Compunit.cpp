// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/compunit/Compunit.h"

#include "platform/dos/CurrentDir.h"
#include "platform/vcl/Glyph.h"
#include "ui/info/Info.h"

// Builds the main window of a file search in code: controls at fixed pixel positions, a menu bar,
// and the links from their events to the form's handlers. The constructor sets the order: controls
// and menu first, then the create and activate events, then the bindings, which need those objects
// to exist, and FormConstructed at the end. FormCreate brings the window into its start state and
// loads the masks into drop-down and memo. The controls of the setup panel are created here too,
// but hidden. The globals hold state that is shared beyond a single form object.
TFileSuchForm* FileSuchForm = nullptr;
QString StartDirectory;
bool StopRequested = false;
qint32 FoundCount = 0;

namespace {
const QString Arial = QStringLiteral("Arial");
const QColor Green(0, 128, 0);
}

TFileSuchForm::TFileSuchForm()
{
    setFont(MakeFont(QStringLiteral("MS Sans Serif"), 11, true));
    createControls();
    createMenu();
    GTForm1 = new GTForm(this);
    // The two form events are set before FormConstructed, so they are in place by the time
    // construction is reported.
    GTForm1->GTOnCreate = [this](QObject* sender) { FormCreate(sender); };
    GTForm1->GTOnActivate = [this](QObject* sender) { FormActivate(sender); };
    bindEvents();
    FormConstructed();
}

void TFileSuchForm::createControls()
{
    QWidget* client = Client();
    QPalette background = client->palette();
    // Paints the client area in the colour of input fields instead of the usual window grey. The
    // palette is a copy and takes effect only through setPalette.
    background.setColor(QPalette::Window, palette().color(QPalette::Base));
    client->setPalette(background);
    const QFont arialBold = MakeFont(Arial, 11, true);
    const QFont arial = MakeFont(Arial, 11, false);

    // Frames first, so that the labels they frame lie above them.
    Bevel3 = new TBevel(client);
    SetBounds(Bevel3, 12, 60, 413, 21);
    Bevel2 = new TBevel(client);
    SetBounds(Bevel2, 12, 79, 169, 21);
    Bevel1 = new TBevel(client);
    SetBounds(Bevel1, 179, 79, 246, 21);

    SuchButton = new TSpeedButton(client, this);
    SuchButton->setFont(arialBold);
    SuchButton->SetGlyph(QStringLiteral(":/pictures/search.bmp"));
    SuchButton->SetCaption(QStringLiteral("&Suchen"));
    SetBounds(SuchButton, 12, 8, 57, 45);

    StopBt = new TSpeedButton(client, this);
    StopBt->SetCaption(QStringLiteral("STOP"));
    // Escape during a run does what STOP does.
    StopBt->SetCancel();
    // The same rectangle as SuchButton, so only one of the two can be seen at a time; at the start
    // it is the search button.
    SetBounds(StopBt, 12, 8, 57, 45);
    StopBt->hide();

    VerzeichnisCheckBox = new TCheckBox(client);
    VerzeichnisCheckBox->setFont(arialBold);
    VerzeichnisCheckBox->setText(QStringLiteral("&Unterverzeichnisse durchsuchen"));
    SetBounds(VerzeichnisCheckBox, 76, 12, 209, 17);

    DriveComboBox1 = new TDriveComboBox(client);
    DriveComboBox1->setFont(arialBold);
    SetBounds(DriveComboBox1, 76, 32, 205, 20);

    Label4 = new TLabel(client);
    Label4->setFont(arialBold);
    Label4->SetCaption(QStringLiteral("Dateimaske "));
    SetBounds(Label4, 296, 15, 68, 14);

    maskencombobox = new TComboBox(client);
    maskencombobox->setFont(arialBold);
    maskencombobox->SetItemHeight(14);
    // These masks stay in the drop-down if the mask list file cannot be opened; a successful load
    // replaces them.
    for (const char* mask : {"*.1st", "*.doc", "*.hlp", "*.txt", "*.wri", "*.zip"})
        maskencombobox->AddItem(QString::fromLatin1(mask));
    // The text of the edit field is set apart from the entries, and loading a list leaves it
    // alone.
    maskencombobox->SetText(QStringLiteral("*.txt"));
    maskencombobox->setAccessibleName(QStringLiteral("Dateimaske"));
    Label4->setBuddy(maskencombobox);
    SetBounds(maskencombobox, 296, 32, 117, 21);

    DirSetlabel = new TLabel(client);
    // Keeps the strip at its fixed 400 by 14 pixels; with automatic sizing the green area would
    // follow the length of the path.
    DirSetlabel->SetAutoSize(false);
    DirSetlabel->setFont(arialBold);
    DirSetlabel->SetColor(Green);
    // SetColor gives only the green background; the white writing has to come from the palette.
    QPalette white = DirSetlabel->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    DirSetlabel->setPalette(white);
    DirSetlabel->SetCaption(QStringLiteral("?"));
    SetBounds(DirSetlabel, 17, 64, 400, 14);

    FileSizeLabel = new TLabel(client);
    FileSizeLabel->setFont(arial);
    FileSizeLabel->SetCaption(QStringLiteral("Größe der markierten Dateien ..."));
    SetBounds(FileSizeLabel, 20, 84, 154, 14);

    Label1 = new TLabel(client);
    Label1->setFont(arial);
    Label1->SetCaption(QStringLiteral("keine Dateien bisher gefunden ..."));
    SetBounds(Label1, 188, 84, 158, 14);

    DirectoryListBox1 = new TDirectoryListBox(client);
    DirectoryListBox1->setFont(arial);
    DirectoryListBox1->SetColumns(2);
    DirectoryListBox1->SetItemHeight(16);
    SetBounds(DirectoryListBox1, 12, 108, 229, 313);
    // Linked here and not beside the other drive box settings, because the directory list has to
    // exist first.
    DriveComboBox1->SetDirList(DirectoryListBox1);

    ListBox1 = new TListBox(client);
    ListBox1->setFont(arial);
    ListBox1->SetItemHeight(14);
    ListBox1->setAccessibleName(QStringLiteral("Gefundene Dateien"));
    SetBounds(ListBox1, 248, 108, 377, 313);

    Memo1 = new TMemo(client);
    // One empty line. It remains when the mask list file does not load, and saving it unchanged
    // writes just this CR LF.
    Memo1->SetText(QStringLiteral("\r\n"));
    Memo1->setAccessibleName(QStringLiteral("Dateimasken"));
    SetBounds(Memo1, 432, 8, 117, 93);
    // Memo1, SpeedButton2, Label3, SpeedButton1 and Label5 make up the setup panel; all five start
    // hidden and must be shown and hidden together.
    Memo1->hide();

    const QFont setupLabelFont = MakeFont(Arial, 11, true);
    SpeedButton2 = new TSpeedButton(client, this);
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->SetGlyph(QStringLiteral(":/pictures/save.bmp"));
    // The captions the labels beside them show; the mnemonics are not shown.
    SpeedButton2->SetAccessibleCaption(QStringLiteral("S&peichern"));
    SetBounds(SpeedButton2, 560, 12, 25, 25);
    SpeedButton2->hide();

    Label3 = new TLabel(client);
    Label3->setFont(setupLabelFont);
    Label3->SetCaption(QStringLiteral("Speichern"));
    SetBounds(Label3, 560, 39, 56, 14);
    Label3->hide();

    SpeedButton1 = new TSpeedButton(client, this);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->SetGlyph(QStringLiteral(":/pictures/cancel.bmp"));
    SpeedButton1->SetAccessibleCaption(QStringLiteral("&Abbruch"));
    SetBounds(SpeedButton1, 560, 56, 25, 25);
    SpeedButton1->hide();

    Label5 = new TLabel(client);
    Label5->setFont(setupLabelFont);
    Label5->SetCaption(QStringLiteral("Abbruch"));
    SetBounds(Label5, 560, 87, 47, 14);
    Label5->hide();

    Label2 = new TLabel(client);
    Label2->SetCaption(QStringLiteral("Label2"));
    SetBounds(Label2, 320, 0, 39, 13);
    Label2->hide();

    // The six windowed controls, in their tab order; the setup panel's two
    // buttons after its memo, so the keyboard reaches them.
    setTabOrder(DriveComboBox1, DirectoryListBox1);
    // Each call places its second control right after its first, so the chain only comes out right
    // when the pairs are given from front to back.
    setTabOrder(DirectoryListBox1, VerzeichnisCheckBox);
    setTabOrder(VerzeichnisCheckBox, ListBox1);
    setTabOrder(ListBox1, maskencombobox);
    setTabOrder(maskencombobox, Memo1);
    setTabOrder(Memo1, SpeedButton2);
    setTabOrder(SpeedButton2, SpeedButton1);
    // The focus starts in the directory list, although the drive box is first in the tab order.
    SetActiveControl(DirectoryListBox1);
    setWindowIcon(ProgramIcon());
}

void TFileSuchForm::createMenu()
{
    // Commands appear in the order in which they are added. Handlers are not set here; bindEvents
    // does that once the items exist.
    MainMenu1 = new TMainMenu(this);
    Quicki1 = MainMenu1->AddCommand(QStringLiteral("&Hilfe"));
    Info1 = MainMenu1->AddCommand(QStringLiteral("&Info"));
    verzeichniswechsel1 = MainMenu1->AddSubmenu(QStringLiteral("&Verzeichniswechsel"));
    Root1 = verzeichniswechsel1->Add(QStringLiteral("&Root"));
    Windows1 = verzeichniswechsel1->Add(QStringLiteral("&Windows"));
    System1 = verzeichniswechsel1->Add(QStringLiteral("&System"));
    Leeren1 = MainMenu1->AddCommand(QStringLiteral("&Leeren"));
    Vorgaben1 = MainMenu1->AddCommand(QStringLiteral("&Setup"));
    Ende1 = MainMenu1->AddCommand(QStringLiteral("&Ende"));
    SetMenu(MainMenu1);
}

void TFileSuchForm::bindEvents()
{
    // Stores a closure that calls the given member function on this form. The member pointer is
    // captured by value, since the parameter is gone when bind returns; the form is captured as a
    // plain pointer, so no event may fire after its end.
    const auto bind = [this](TNotifyEvent& event, void (TFileSuchForm::*handler)(QObject*)) {
        event = [this, handler](QObject* sender) { (this->*handler)(sender); };
    };
    bind(SuchButton->OnClick, &TFileSuchForm::SuchButtonClick);
    bind(StopBt->OnClick, &TFileSuchForm::StopBtClick);
    bind(DirectoryListBox1->OnChange, &TFileSuchForm::DirectoryListBox1Change);
    bind(ListBox1->OnClick, &TFileSuchForm::ListBox1Click);
    bind(ListBox1->OnDblClick, &TFileSuchForm::ListBox1DblClick);
    bind(SpeedButton2->OnClick, &TFileSuchForm::SpeedButton2Click);
    bind(SpeedButton1->OnClick, &TFileSuchForm::SpeedButton1Click);
    bind(Quicki1->OnClick, &TFileSuchForm::Quicki1Click);
    bind(Info1->OnClick, &TFileSuchForm::Info1Click);
    bind(Root1->OnClick, &TFileSuchForm::Root1Click);
    bind(Windows1->OnClick, &TFileSuchForm::Windows1Click);
    bind(System1->OnClick, &TFileSuchForm::System1Click);
    bind(Leeren1->OnClick, &TFileSuchForm::Leeren1Click);
    bind(Vorgaben1->OnClick, &TFileSuchForm::Vorgaben1Click);
    bind(Ende1->OnClick, &TFileSuchForm::Ende1Click);
}

void TFileSuchForm::FormCreate(QObject*)
{
    Application->SetShowHint(false);
    // Read before SetDirectory below, since a change in the directory list also changes where
    // files are looked for.
    StartDirectory = GetCurrentDir();
    SetCaption(QStringLiteral("QUENDRIX 11/96"));
    StopRequested = false;
    DirectoryListBox1->SetDirectory(StartDirectory);
    // Shows the directory as the list box reports it, not the string passed in, so label and list
    // agree.
    DirSetlabel->SetCaption(DirectoryListBox1->Directory());
    SetTop(0);
    SetLeft(0);
    // Caption, directory and position are set first, so they hold even when a load reports an
    // error. The list comes before the memo: if reading it fails, for example at a line that is
    // too long, the memo is not filled and only one box appears.
    LoadMaskList();
    LoadMemo();
}

void TFileSuchForm::FormActivate(QObject* Sender)
{
    // Activating the window is handled like a click on the search button, with the same Sender
    // passed on.
    SuchButtonClick(Sender);
}

void TFileSuchForm::Quicki1Click(QObject*)
{
    // The file has to be named first; HelpContext then opens topic 1 in it.
    Application->HelpFile = QStringLiteral("Quendrix.HLP");
    Application->HelpContext(1);
}

void TFileSuchForm::Info1Click(QObject*)
{
    // Modal: the main window takes no input until the info window is closed. InfoForm must have
    // been created by then.
    InfoForm->ShowModal();
}

void TFileSuchForm::Ende1Click(QObject*)
{
    Close();
}
