// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FilePermissions.h"
#include "support/MainWindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QtTest/QTest>

#include <functional>
#include <optional>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

// Drives the setup panel of the main window through key, mouse, menu, clipboard and accessibility
// input, then compares four things: the memo's text, the drop-down's entries, the bytes of the
// mask list file and the message boxes shown. The tests lay out files in a temporary tree, call
// Start to build the windows, and then open the panel, edit, save or cancel. Start must run before
// the other helpers, because they reach the controls through the global FileSuchForm. The
// parameterised suites repeat one scenario over start-up files, failing reloads and ways of
// putting text into the memo. Memo text is compared with CR LF line ends, file content as raw
// bytes.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

QByteArray Repeated(const QByteArray& piece, int times)
{
    QByteArray all;
    for (int i = 0; i < times; ++i)
        all += piece;
    return all;
}

// Types as the keyboard does; "\n" is the Enter key.
void TypeKeys(QWidget* w, const QString& text)
{
    // Characters go out as text with Key_unknown, so "ä", "€" or "Ω" need no key code of their
    // own. The loop runs over UTF-16 code units, so a character outside the basic plane would
    // arrive as two separate halves.
    for (QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(w, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void MoveToEnd(TMemo* memo)
{
    // textCursor() returns a copy; moving it changes nothing on screen until setTextCursor hands
    // it back.
    QTextCursor end = memo->textCursor();
    end.movePosition(QTextCursor::End);
    memo->setTextCursor(end);
}

// Fixture with one helper for each user action and each place where masks are kept. The boxes
// raised during creation are held apart, so a test can count its own from zero.
class SetupPanelTest : public MainWindowTest {
protected:
    // The mask list file in the start directory (none for nullopt), then
    // the windows, shown; the boxes of the start-up are forgotten.
    void Start(const std::optional<QByteArray>& maskList)
    {
        // Has to be on disk before CreateForms, because the list and the memo are loaded while the
        // forms are created.
        if (maskList)
            tree.file(QStringLiteral("Start/Quendrix.txt"), *maskList);
        CreateForms();
        // Taken between creating and showing: load errors end up here, while boxes raised by
        // ShowAndActivate are dropped by the clear below. After that catcher->boxes holds only
        // what the test itself provokes.
        startUpBoxes = catcher->boxes;
        ShowAndActivate();
        catcher->boxes.clear();
    }
    QByteArray Bytes(const QString& relative) const
    {
        QFile file(tree.path(relative));
        // A file that cannot be opened yields a marker text, so it cannot be mistaken for an empty
        // file in a comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QList<QWidget*> Panel() const
    {
        // The memo, the save button with its label and the cancel button with its label; these
        // five are shown and hidden together.
        TFileSuchForm* f = FileSuchForm;
        return {f->Memo1, f->SpeedButton2, f->Label3, f->SpeedButton1, f->Label5};
    }
    // Not the opposite of PanelHidden: with only some of the five showing, both return false.
    // isVisible also asks for visible parents, so the window itself must be shown.
    bool PanelShown() const
    {
        for (QWidget* w : Panel())
            if (!w->isVisible())
                return false;
        return true;
    }
    bool PanelHidden() const
    {
        // isHidden looks at the widget's own hidden state, so a control that is merely inside an
        // unshown window does not count as hidden.
        for (QWidget* w : Panel())
            if (!w->isHidden())
                return false;
        return true;
    }
    void OpenSetup() { FileSuchForm->Vorgaben1->Action()->trigger(); }
    // The numbers run against the order on screen: SpeedButton2 saves, SpeedButton1 cancels.
    void Save() { QTest::mouseClick(FileSuchForm->SpeedButton2, Qt::LeftButton); }
    void Cancel() { QTest::mouseClick(FileSuchForm->SpeedButton1, Qt::LeftButton); }
    QStringList Masks() const { return FileSuchForm->maskencombobox->Items(); }
    QString MemoText() const { return FileSuchForm->Memo1->Text(); }
    static void Type(QWidget* w, const QString& text) { TypeKeys(w, text); }
    // Replaces the memo's text by typing.
    void TypeIntoMemo(const QString& text)
    {
        FileSuchForm->Memo1->setFocus();
        // Marking and deleting by key empties the memo through the same input path as the typing
        // that follows, and it also works when the new text is empty.
        QTest::keyClick(FileSuchForm->Memo1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(FileSuchForm->Memo1, Qt::Key_Delete);
        Type(FileSuchForm->Memo1, text);
    }
    // Checks the whole box, not only its text: the title is the application's, the icon is the
    // critical one, and OK is the only button.
    void ExpectErrorBox(const ModalCatcher::Box& box, const QString& text) const
    {
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.caption, Application->Title());
        EXPECT_EQ(box.icon, int(QMessageBox::Critical));
        EXPECT_EQ(box.buttons, QStringList{QStringLiteral("&OK")});
    }

    QList<ModalCatcher::Box> startUpBoxes;
};

// The entries createControls puts in. They stay when the mask list file cannot be opened, so
// finding them shows that no load has replaced them.
const QStringList DesignTimeMasks{"*.1st", "*.doc", "*.hlp", "*.txt", "*.wri", "*.zip"};

TEST_F(SetupPanelTest, SetupShowsTheFiveControlsSaveAndCancelHideThem)
{
    // The file has "*.b" before "*.a": the memo keeps that order, the drop-down sorts it.
    Start(QByteArray("*.b\r\n*.a\r\n"));
    EXPECT_TRUE(PanelHidden());
    OpenSetup();
    EXPECT_TRUE(PanelShown());
    EXPECT_EQ(MemoText(), QStringLiteral("*.b\r\n*.a\r\n"));
    EXPECT_EQ(Masks(), (QStringList{"*.a", "*.b"}));

    // Setup reads nothing: a changed file shows only at a save's reload.
    tree.file(QStringLiteral("Start/Quendrix.txt"), "*.other\r\n");
    OpenSetup();
    EXPECT_TRUE(PanelShown());
    EXPECT_EQ(MemoText(), QStringLiteral("*.b\r\n*.a\r\n"));
    EXPECT_EQ(Masks(), (QStringList{"*.a", "*.b"}));

    Cancel();
    EXPECT_TRUE(PanelHidden());
    // Cancel writes nothing, so the content put there from outside is still on disk.
    EXPECT_EQ(Bytes(QStringLiteral("Start/Quendrix.txt")), QByteArray("*.other\r\n"));
    EXPECT_EQ(Masks(), (QStringList{"*.a", "*.b"}));

    OpenSetup();
    EXPECT_TRUE(PanelShown());
    Save();
    EXPECT_TRUE(PanelHidden());
    // The memo's text overwrites the outside change, and the reload then reads what was just
    // written; "*.other" never reaches the drop-down.
    EXPECT_EQ(Bytes(QStringLiteral("Start/Quendrix.txt")), QByteArray("*.b\r\n*.a\r\n"));
    EXPECT_EQ(Masks(), (QStringList{"*.a", "*.b"}));
    // The edit field is independent of the entries: "*.txt" is in neither file, yet it survives
    // both load and save.
    EXPECT_EQ(FileSuchForm->maskencombobox->Text(), QStringLiteral("*.txt"));
    EXPECT_TRUE(catcher->boxes.isEmpty());
}

TEST_F(SetupPanelTest, StartUpFillsSortedEntriesAndTheMemoWithTheWholeFile)
{
    const QByteArray x300(300, 'x');
    // One file with the awkward cases: an empty line, line ends of CR LF, bare LF and bare CR, two
    // masks that differ only in case, a line of 300 bytes, two bytes above 127, and a Ctrl+Z
    // (0x1A) in the middle of a line.
    Start("*.wri\r\n\r\n*.doc\n*.Doc\r" + x300 + "\r\n\xe4.txt\r\n\x80.txt\r\n*.zip\x1a*.after\r\n");
    EXPECT_TRUE(startUpBoxes.isEmpty());
    // The empty line is an entry, the long line is cut to 255 characters, and reading ends at the
    // Ctrl+Z, so "*.after" is missing. The order is not by code value: "ä" (0xE4) would then come
    // after "x" (0x78).
    EXPECT_EQ(Masks(), (QStringList{"", "*.Doc", "*.doc", "*.wri", "*.zip", QStringLiteral("€.txt"),
                                    QStringLiteral("ä.txt"), QString(255, QLatin1Char('x'))}));
    EXPECT_EQ(FileSuchForm->maskencombobox->Text(), QStringLiteral("*.txt"));
    // The memo gets everything: each line end becomes CR LF, the long line keeps its 300
    // characters, and the Ctrl+Z and the text behind it stay.
    EXPECT_EQ(MemoText(), QStringLiteral("*.wri\r\n\r\n*.doc\r\n*.Doc\r\n") + QString::fromLatin1(x300)
                              + QStringLiteral("\r\nä.txt\r\n€.txt\r\n*.zip\x1a*.after\r\n"));
}

// A start-up file and what must come of it. An empty message means that no box may appear.
struct StartUpLoad {
    const char* name;
    QByteArray content;
    QString message;
    QStringList masks;  // empty: check only the number
    int maskCount;
    // If false, the memo must still hold the single line break that createControls gave it.
    bool memoLoaded;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name;
// otherwise it would dump the bytes of the struct.
void PrintTo(const StartUpLoad& c, std::ostream* out) { *out << c.name; }

class StartUpLoadTest : public SetupPanelTest, public ::testing::WithParamInterface<StartUpLoad> {};

TEST_P(StartUpLoadTest, FillsWhatTheFileAllowsAndReportsTheRest)
{
    const StartUpLoad& c = GetParam();
    Start(c.content);
    if (c.message.isEmpty()) {
        EXPECT_TRUE(startUpBoxes.isEmpty());
    } else {
        // ASSERT rather than EXPECT: the next line reads element 0, which must exist.
        ASSERT_EQ(startUpBoxes.size(), 1);
        ExpectErrorBox(startUpBoxes[0], c.message);
    }
    EXPECT_EQ(Masks().size(), c.maskCount);
    if (!c.masks.isEmpty()) {
        EXPECT_EQ(Masks(), c.masks);
    }
    EXPECT_EQ(FileSuchForm->maskencombobox->Text(), QStringLiteral("*.txt"));
    // The plain Latin-1 conversion is enough because the files that do load contain only ASCII and
    // CR LF; a bare LF would come back as CR LF and not compare equal.
    EXPECT_EQ(MemoText(), c.memoLoaded ? QString::fromLatin1(c.content) : QStringLiteral("\r\n"));
    EXPECT_EQ(FileSuchForm->Caption(), QStringLiteral("QUENDRIX 11/96"));
    EXPECT_TRUE(PanelHidden());
}

// The limit is met exactly: 5459 * 6 + 4 = 32758 bytes load, 5460 * 6 = 32760 do not. In that
// refused case the drop-down still gets its 5460 entries. The file with the long line is far below
// the limit, yet its memo stays unloaded too: an error while reading the list also keeps the memo
// from being filled, and so there is one box, not two. Entries read before the error stay; "*.c"
// behind the long line is not reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpLoadTest,
    ::testing::Values(
        StartUpLoad{"LineOver4096Bytes", "*.b\r\n*.a\r\n" + QByteArray(5000, 'x') + "\r\n*.c\r\n",
                       QStringLiteral("Zeile zu lang."), {"*.a", "*.b"}, 2, false},
        StartUpLoad{"FileOver32758Bytes", Repeated("*.zz\r\n", 5460), QStringLiteral("Text ist größer als 32 KB."),
                       {}, 5460, false},
        StartUpLoad{"FileOf32758Bytes", Repeated("*.zz\r\n", 5459) + "*.zz", QString(), {}, 5460, true},
        StartUpLoad{"EmptyFile", QByteArray(""), QString(), {}, 0, true},
        // More lines than the drop-down takes (the memo could not hold them).
        StartUpLoad{"MoreLinesThanTheDropDownTakes", QByteArray(TComboBox::Capacity + 1, '\n'),
                    QStringLiteral("Kann Zeile nicht einfügen."), {}, TComboBox::Capacity, false}),
    [](const ::testing::TestParamInfo<StartUpLoad>& info) { return std::string(info.param.name); });

// A file within the limit whose text with CR LF would pass it loads whole;
// saving that text is refused, so the file the next start reads stays as it
// was. Input does not take the memo beyond the loaded text and takes
// nothing of it away.
TEST_F(SetupPanelTest, AFileThatGrowsWithCrLfLoadsWholeAndItsSaveIsRefused)
{
    // 5000 lines of 6 bytes make 30000, within the limit of 32758; with CR LF they are 7 bytes
    // each, 35000 in all. Loading goes by the size of the file, saving by the size of the text.
    const QByteArray lines = Repeated("*.abc\n", 5000);
    ASSERT_EQ(lines.size(), 30000);
    Start(lines);
    EXPECT_TRUE(startUpBoxes.isEmpty());
    EXPECT_EQ(Masks().size(), 5000);
    const QString whole = QString::fromLatin1(Repeated("*.abc\r\n", 5000));
    EXPECT_EQ(MemoText(), whole);

    OpenSetup();
    TMemo* memo = FileSuchForm->Memo1;
    memo->setFocus();
    MoveToEnd(memo);
    Type(memo, QStringLiteral("*.neu"));
    // At 35000 bytes there is no room, so typing changes nothing, and the loaded excess is not cut
    // off either.
    EXPECT_EQ(MemoText(), whole);
    // What replaces a marked part may take its room, no more.
    QTextCursor mark(memo->document());
    mark.setPosition(0);
    mark.setPosition(5, QTextCursor::KeepAnchor);
    memo->setTextCursor(mark);
    QApplication::clipboard()->setText(QStringLiteral("*.neu-und-mehr"));
    memo->paste();
    // The marked "*.abc" frees 5 characters, so of the pasted "*.neu-und-mehr" only "*.neu" goes
    // in and the length stays at 35000.
    const QString replaced = QStringLiteral("*.neu") + whole.mid(5);
    EXPECT_EQ(MemoText(), replaced);
    Save();
    ASSERT_EQ(catcher->boxes.size(), 1);
    ExpectErrorBox(catcher->boxes[0], QStringLiteral("Text ist größer als 32 KB."));
    // The refusal comes before the file is touched: it still has its bare LF line ends, and the
    // drop-down is not reloaded.
    EXPECT_EQ(Bytes(QStringLiteral("Start/Quendrix.txt")), lines);
    EXPECT_EQ(Masks().size(), 5000);
    EXPECT_TRUE(PanelShown());

    // Once the user has taken enough away, the save goes through.
    QTextCursor cut(memo->document());
    cut.setPosition(0);
    // A line break is one cursor position in the document, so a line counts 6 here, not 7.
    // Removing 1000 lines leaves 4000 * 7 = 28000 bytes, which fit.
    cut.setPosition(6 * 1000, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    Save();
    // Still the one box from the refused save; the successful one adds none.
    EXPECT_EQ(catcher->boxes.size(), 1);
    EXPECT_EQ(Bytes(QStringLiteral("Start/Quendrix.txt")), Repeated("*.abc\r\n", 4000));
    EXPECT_EQ(Masks().size(), 4000);
    EXPECT_TRUE(PanelHidden());
}

// A link that another user planted in a sticky folder that everyone may
// write: neither loaded nor saved through; the user's own link is followed.
// Making the link takes root; the test then runs without the capabilities
// that override permissions and the sticky folder's guard.
TEST_F(SetupPanelTest, APlantedLinkInAStickyFolderIsNeitherLoadedNorSavedThrough)
{
    RUN_WITH_FILE_PERMISSIONS();
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can only be made as root";
    constexpr uid_t otherUser = 65534;
    tree.file(QStringLiteral("Home/.bashrc"), "echo eigen\n");
    const QByteArray link = QFile::encodeName(tree.path(QStringLiteral("Start/Quendrix.txt")));
    const QByteArray start = QFile::encodeName(tree.path(QStringLiteral("Start")));
    // The target is relative to the folder of the link, so it leads from Start to Home/.bashrc.
    ASSERT_EQ(::symlink("../Home/.bashrc", link.constData()), 0);
    // lchown changes the owner of the link itself; chown would follow it and give away .bashrc.
    ASSERT_EQ(::lchown(link.constData(), otherUser, otherUser), 0);
    // The leading 1 is the sticky bit, 777 lets everyone write.
    ASSERT_EQ(::chmod(start.constData(), 01777), 0);
    // Puts back owner and mode in its destructor, so this also happens when a failed ASSERT
    // returns early from the test. It holds its own copies of both paths.
    struct Restore {
        QByteArray link, start;
        ~Restore()
        {
            ::lchown(link.constData(), ::geteuid(), ::getegid());
            ::chmod(start.constData(), 0755);
        }
    } restore{link, start};

    Start(std::nullopt);
    ASSERT_EQ(startUpBoxes.size(), 1);
    ExpectErrorBox(startUpBoxes[0], QStringLiteral("Kann Datei Quendrix.txt nicht öffnen."));
    EXPECT_EQ(MemoText(), QStringLiteral("\r\n"));
    OpenSetup();
    TypeIntoMemo(QStringLiteral("*.fremd"));
    Save();
    ASSERT_EQ(catcher->boxes.size(), 1);
    ExpectErrorBox(catcher->boxes[0], QStringLiteral("Kann Datei Quendrix.txt nicht erstellen."));
    // The target is unchanged, and the next check shows that the link was not replaced by a new
    // file either.
    EXPECT_EQ(Bytes(QStringLiteral("Home/.bashrc")), QByteArray("echo eigen\n"));
    EXPECT_EQ(QFile::symLinkTarget(QFile::decodeName(link)), tree.path(QStringLiteral("Home/.bashrc")));
    // Neither the load at the start nor the refused save has touched the entries.
    EXPECT_EQ(Masks(), DesignTimeMasks);
    EXPECT_TRUE(PanelShown());

    // The same link as the user's own is followed and stays a link.
    ASSERT_EQ(::lchown(link.constData(), ::geteuid(), ::getegid()), 0);
    // The refused save left the panel open and the text in the memo, so saving again needs no new
    // Setup.
    Save();
    EXPECT_EQ(catcher->boxes.size(), 1);
    EXPECT_EQ(Bytes(QStringLiteral("Home/.bashrc")), QByteArray("*.fremd"));
    EXPECT_EQ(QFile::symLinkTarget(QFile::decodeName(link)), tree.path(QStringLiteral("Home/.bashrc")));
    EXPECT_EQ(Masks(), QStringList{QStringLiteral("*.fremd")});
    EXPECT_TRUE(PanelHidden());
}

TEST_F(SetupPanelTest, AfterAMissingFileSavingTheUnchangedMemoWritesOneLineBreak)
{
    Start(std::nullopt);
    ASSERT_EQ(startUpBoxes.size(), 1);
    ExpectErrorBox(startUpBoxes[0], QStringLiteral("Kann Datei Quendrix.txt nicht öffnen."));
    EXPECT_EQ(Masks(), DesignTimeMasks);
    // Without a file the memo keeps the one line break set in createControls, and that is what
    // gets saved.
    EXPECT_EQ(MemoText(), QStringLiteral("\r\n"));
    OpenSetup();
    Save();
    EXPECT_EQ(Bytes(QStringLiteral("Start/Quendrix.txt")), QByteArray("\r\n"));
    // A list with one empty entry, not an empty list: the file's two bytes are read as one empty
    // line, and it replaces all design-time masks.
    EXPECT_EQ(Masks(), QStringList{QString()});
    EXPECT_EQ(FileSuchForm->maskencombobox->Text(), QStringLiteral("*.txt"));
    EXPECT_TRUE(PanelHidden());
    EXPECT_TRUE(catcher->boxes.isEmpty());
}

TEST_F(SetupPanelTest, CancelKeepsTheEditsForTheNextSetupAndALaterSave)
{
    Start(QByteArray("*.a\r\n"));
    OpenSetup();
    FileSuchForm->Memo1->setFocus();
    // Ctrl+End goes behind the final CR LF, so the typed "*.b" starts a line of its own.
    QTest::keyClick(FileSuchForm->Memo1, Qt::Key_End, Qt::ControlModifier);
    Type(FileSuchForm->Memo1, QStringLiteral("*.b\n*.c"));
    EXPECT_EQ(MemoText(), QStringLiteral("*.a\r\n*.b\r\n*.c"));
    // Enter in the memo is a new line, not a command of the window.
    EXPECT_TRUE(PanelShown());
    // From here the memo is ahead of the other two: file and drop-down still have only "*.a".
    Cancel();
    EXPECT_TRUE(PanelHidden());
    EXPECT_EQ(Bytes(QStringLiteral("Start/Quendrix.txt")), QByteArray("*.a\r\n"));
    EXPECT_EQ(Masks(), QStringList{QStringLiteral("*.a")});

    OpenSetup();
    EXPECT_EQ(MemoText(), QStringLiteral("*.a\r\n*.b\r\n*.c"));
    Save();
    EXPECT_EQ(Bytes(QStringLiteral("Start/Quendrix.txt")), QByteArray("*.a\r\n*.b\r\n*.c"));
    // The last line has no line end and is an entry all the same.
    EXPECT_EQ(Masks(), (QStringList{"*.a", "*.b", "*.c"}));
    // The memo keeps the text as edited.
    EXPECT_EQ(MemoText(), QStringLiteral("*.a\r\n*.b\r\n*.c"));
    OpenSetup();
    EXPECT_EQ(MemoText(), QStringLiteral("*.a\r\n*.b\r\n*.c"));
}

TEST_F(SetupPanelTest, SavingAfterAChangeOfDirectoryWritesThereAndReloadsFromThere)
{
    // A folder without a mask list file: the save has to create one there.
    tree.dir(QStringLiteral("Other"));
    tree.file(QStringLiteral("Third/quendrix.TXT"), "*.old\r\n");
    Start(QByteArray("*.start\r\n"));
    // The controls take DOS paths; "c:\other" reaches the tree's folder Other whatever the case of
    // its letters.
    FileSuchForm->DirectoryListBox1->SetDirectory(QStringLiteral("c:\\other"));
    ASSERT_EQ(FileSuchForm->DirectoryListBox1->Directory(), QStringLiteral("c:\\other"));
    OpenSetup();
    TypeIntoMemo(QStringLiteral("*.neu\n*.b"));
    Save();
    EXPECT_EQ(Bytes(QStringLiteral("Other/Quendrix.txt")), QByteArray("*.neu\r\n*.b"));
    // The file name is resolved in the directory chosen at the time of saving, so the file in the
    // start directory stays as it was.
    EXPECT_EQ(Bytes(QStringLiteral("Start/Quendrix.txt")), QByteArray("*.start\r\n"));
    EXPECT_EQ(Masks(), (QStringList{"*.b", "*.neu"}));

    // A file of another spelling there is the mask list file: it is written,
    // no second file appears.
    FileSuchForm->DirectoryListBox1->SetDirectory(QStringLiteral("c:\\third"));
    OpenSetup();
    TypeIntoMemo(QStringLiteral("*.drei"));
    Save();
    EXPECT_EQ(Bytes(QStringLiteral("Third/quendrix.TXT")), QByteArray("*.drei"));
    // Hidden files are listed as well, so a temporary file left behind would show up here.
    EXPECT_EQ(QDir(tree.path(QStringLiteral("Third"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("quendrix.TXT")});
    EXPECT_EQ(Masks(), QStringList{QStringLiteral("*.drei")});
    EXPECT_EQ(Bytes(QStringLiteral("Start/Quendrix.txt")), QByteArray("*.start\r\n"));
    EXPECT_TRUE(catcher->boxes.isEmpty());
}

TEST_F(SetupPanelTest, AFailedSaveShowsTheErrorAndLeavesDropDownAndPanel)
{
    // A directory of the file's name: not even root can write the file.
    tree.dir(QStringLiteral("Locked/Quendrix.txt"));
    Start(QByteArray("*.a\r\n"));
    FileSuchForm->DirectoryListBox1->SetDirectory(QStringLiteral("c:\\locked"));
    OpenSetup();
    TypeIntoMemo(QStringLiteral("*.x"));
    Save();
    ASSERT_EQ(catcher->boxes.size(), 1);
    ExpectErrorBox(catcher->boxes[0], QStringLiteral("Kann Datei Quendrix.txt nicht erstellen."));
    // A failed write skips the reload, so the entries are still those of the start.
    EXPECT_EQ(Masks(), QStringList{QStringLiteral("*.a")});
    EXPECT_TRUE(PanelShown());
    EXPECT_EQ(MemoText(), QStringLiteral("*.x"));
    EXPECT_TRUE(QFileInfo(tree.path(QStringLiteral("Locked/Quendrix.txt"))).isDir());
    // Lists directories too, since the one entry expected here is itself a directory; nothing else
    // may be left beside it.
    EXPECT_EQ(QDir(tree.path(QStringLiteral("Locked"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Quendrix.txt")});

    // Back in a writable directory the same text is saved.
    FileSuchForm->DirectoryListBox1->SetDirectory(QStringLiteral("c:\\start"));
    Save();
    // The count stays at the one box of the failed attempt.
    EXPECT_EQ(catcher->boxes.size(), 1);
    EXPECT_EQ(Bytes(QStringLiteral("Start/Quendrix.txt")), QByteArray("*.x"));
    EXPECT_EQ(Masks(), QStringList{QStringLiteral("*.x")});
    EXPECT_TRUE(PanelHidden());
}

// A memo text that can be written but not fully read back, unlike the refused saves, which leave
// the file alone.
struct ReloadFailure {
    const char* name;
    QString memo;  // lines separated by "\n"
    QString message;
    QStringList masks;  // empty: check only the number
    int maskCount;
};

void PrintTo(const ReloadFailure& c, std::ostream* out) { *out << c.name; }

class ReloadFailureTest : public SetupPanelTest, public ::testing::WithParamInterface<ReloadFailure> {};

TEST_P(ReloadFailureTest, KeepsTheEntriesReadAndThePanelOpen)
{
    const ReloadFailure& c = GetParam();
    Start(QByteArray("*.a\r\n"));
    // Differs from the preset "*.txt", so the check further down can tell a kept text from a reset
    // one.
    FileSuchForm->maskencombobox->SetText(QStringLiteral("*.mein"));
    OpenSetup();
    // As pasted.
    FileSuchForm->Memo1->selectAll();
    FileSuchForm->Memo1->insertPlainText(c.memo);
    Save();
    ASSERT_EQ(catcher->boxes.size(), 1);
    ExpectErrorBox(catcher->boxes[0], c.message);
    // Writing comes before the reload, so the file holds the whole text, with CR LF, even though
    // reading it back stops early.
    QString written = c.memo;
    written.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    EXPECT_EQ(Bytes(QStringLiteral("Start/Quendrix.txt")), written.toLatin1());
    EXPECT_EQ(Masks().size(), c.maskCount);
    if (!c.masks.isEmpty()) {
        EXPECT_EQ(Masks(), c.masks);
    }
    EXPECT_EQ(FileSuchForm->maskencombobox->Text(), QStringLiteral("*.mein"));
    EXPECT_TRUE(PanelShown());
    EXPECT_EQ(MemoText(), written);
}

// 10 bytes for the two short lines plus 5000 make 5010, so the size limit lets the save pass and
// the reload fails at the long line. The two masks read before it stay as entries, in sorted
// order.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReloadFailureTest,
    ::testing::Values(ReloadFailure{"LineTooLong", QStringLiteral("*.b\n*.a\n") + QString(5000, QLatin1Char('x')),
                                    QStringLiteral("Zeile zu lang."), {"*.a", "*.b"}, 2}),
    [](const ::testing::TestParamInfo<ReloadFailure>& info) { return std::string(info.param.name); });

TEST_F(SetupPanelTest, TheDropDownsTextSurvivesAReloadWithSortedDuplicateAndEmptyEntries)
{
    Start(QByteArray("*.a\r\n"));
    QLineEdit* edit = FileSuchForm->maskencombobox->lineEdit();
    edit->setFocus();
    // Marks the preset "*.txt", so the typing replaces it instead of adding to it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    Type(edit, QStringLiteral("*.mein"));
    EXPECT_EQ(FileSuchForm->maskencombobox->Text(), QStringLiteral("*.mein"));
    OpenSetup();
    TypeIntoMemo(QStringLiteral("b\n\na\nb\nC\n") + QString(300, QLatin1Char('y')));
    Save();
    // Six lines give six entries: the empty line and the second "b" are kept, "C" sorts after "b"
    // regardless of case, and the 300 characters are cut to 255.
    EXPECT_EQ(Masks(), (QStringList{"", "a", "b", "b", "C", QString(255, QLatin1Char('y'))}));
    EXPECT_EQ(FileSuchForm->maskencombobox->Text(), QStringLiteral("*.mein"));
    // The memo still holds the whole long line.
    EXPECT_TRUE(MemoText().endsWith(QString(300, QLatin1Char('y'))));
    EXPECT_TRUE(catcher->boxes.isEmpty());
}

TEST_F(SetupPanelTest, TheFileIsWindows1252OnDisk)
{
    Start(QByteArray("*.a\r\n"));
    OpenSetup();
    TypeIntoMemo(QStringLiteral("*.ä\n€?\nΩ"));
    Save();
    // "ä" is the byte 0xE4 and "€" is 0x80 in Windows-1252; "Ω" has no byte there and is written
    // as "?".
    EXPECT_EQ(Bytes(QStringLiteral("Start/Quendrix.txt")), QByteArray("*.\xe4\r\n\x80?\r\n?"));
    EXPECT_EQ(Masks(), (QStringList{QStringLiteral("*.ä"), QStringLiteral("?"), QStringLiteral("€?")}));
    // The memo is not reloaded by a save, so it still shows "Ω" where file and drop-down have "?".
    EXPECT_EQ(MemoText(), QStringLiteral("*.ä\r\n€?\r\nΩ"));
}

// The ways text reaches the memo beyond its limit; each puts the same 40
// characters at the end of the text.
struct MemoArrival {
    const char* name;
    std::function<void(TMemo*, const QString&)> put;
};

void PrintTo(const MemoArrival& c, std::ostream* out) { *out << c.name; }

class MemoLimitTest : public SetupPanelTest, public ::testing::WithParamInterface<MemoArrival> {};

TEST_P(MemoLimitTest, HoldsAtMost32758SavedBytesAndTheSavedFileLoadsAgain)
{
    // 32,740 bytes saved: 4,677 lines of "*.abc" with CR LF, then "*".
    const QString full = QString::fromLatin1(Repeated("*.abc\r\n", 4677) + "*");
    // 4677 * 7 + 1 = 32740, which leaves 18 bytes up to the limit of 32758.
    ASSERT_EQ(full.size(), 32740);
    Start(full.toLatin1());
    ASSERT_EQ(MemoText(), full);
    OpenSetup();
    TMemo* memo = FileSuchForm->Memo1;
    memo->setFocus();
    MoveToEnd(memo);
    // The no-break space leads because Qt's toPlainText turns it into an ordinary space; a memo
    // that read its text that way would fail the comparison.
    const QString arriving = QStringLiteral("\u00A0%1").arg(QString(39, QLatin1Char('y')));
    GetParam().put(memo, arriving);

    // Of the 40 characters 18 fit: the no-break space and 17 times "y".
    const QString held = full + arriving.left(18);
    EXPECT_EQ(MemoText(), held);
    // Nothing more goes in once the memo is full, not even a line break.
    MoveToEnd(memo);
    QTest::keyClick(memo, Qt::Key_Return);
    Type(memo, QStringLiteral("z"));
    EXPECT_EQ(MemoText(), held);

    Save();
    EXPECT_TRUE(catcher->boxes.isEmpty());
    const QByteArray saved = Bytes(QStringLiteral("Start/Quendrix.txt"));
    EXPECT_EQ(saved.size(), 32758);
    EXPECT_EQ(saved, held.toLatin1());

    // The next start takes the file into the memo.
    Application->DestroyForms();
    // No file is written this time, so the new windows load the one just saved.
    Start(std::nullopt);
    EXPECT_TRUE(startUpBoxes.isEmpty());
    EXPECT_EQ(MemoText(), held);
}

// Each way enters the memo by another route, so a limit kept only in the key handling would pass
// the first case and fail others.
INSTANTIATE_TEST_SUITE_P(
    Ways, MemoLimitTest,
    ::testing::Values(
        MemoArrival{"Typing", [](TMemo* memo, const QString& text) { TypeKeys(memo, text); }},
        MemoArrival{"Paste",
                    [](TMemo* memo, const QString& text) {
                        QApplication::clipboard()->setText(text);
                        memo->paste();
                    }},
        MemoArrival{"Drop",
                    [](TMemo* memo, const QString& text) {
                        QMimeData data;
                        data.setText(text);
                        // Close to the lower right corner, behind the last character, so the text
                        // is dropped at the end. This relies on MoveToEnd having scrolled the end
                        // into view.
                        const QPointF at(memo->viewport()->width() - 4, memo->viewport()->height() - 4);
                        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                        QApplication::sendEvent(memo->viewport(), &enter);
                        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                        QApplication::sendEvent(memo->viewport(), &drop);
                    }},
        MemoArrival{"AccessibleInsert",
                    [](TMemo* memo, const QString& text) {
                        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(memo);
                        // In the lambda a failed ASSERT only leaves the lambda; the test goes on
                        // and fails at its next comparison.
                        ASSERT_TRUE(access && access->editableTextInterface() && access->textInterface());
                        access->editableTextInterface()->insertText(access->textInterface()->characterCount(), text);
                    }},
        MemoArrival{"AccessibleValue",
                    [](TMemo* memo, const QString& text) {
                        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(memo);
                        ASSERT_TRUE(access);
                        // Setting the value replaces the whole text, so the old text is sent
                        // along. toRawText keeps no-break spaces as they are.
                        access->setText(QAccessible::Value, memo->document()->toRawText() + text);
                    }}),
    [](const ::testing::TestParamInfo<MemoArrival>& info) { return std::string(info.param.name); });

TEST_F(SetupPanelTest, PastedNulsAreDroppedAndACharacterPairBeyondTheLimitGoesWhole)
{
    const QString full = QString::fromLatin1(Repeated("*.abc\r\n", 4677) + "*");
    Start(full.toLatin1());
    OpenSetup();
    TMemo* memo = FileSuchForm->Memo1;
    MoveToEnd(memo);
    // 18 bytes fit: "a", "b" and 16 times "y"; the NUL is no character of
    // the file, and the emoji (two code units, saved as one "?") is too much.
    QApplication::clipboard()->setText(QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QString(16, u'y')
                                       + QStringLiteral("\U0001F600"));
    memo->paste();
    EXPECT_EQ(MemoText(), full + QStringLiteral("ab") + QString(16, u'y'));
    Save();
    // Exactly full: "a", "b" and 16 times "y" took the 18 free bytes, the NUL took none.
    EXPECT_EQ(Bytes(QStringLiteral("Start/Quendrix.txt")).size(), 32758);
}

TEST_F(SetupPanelTest, EveryByteButTheLineEndsNulAndCtrlZSavesBackUnchanged)
{
    QByteArray all;
    // Counts in an int, as a char could not reach 256 and the loop would not end. Left out are the
    // line ends, which the memo turns into CR LF, and 26, the Ctrl+Z that ends the drop-down's
    // reading.
    for (int b = 1; b < 256; ++b)
        if (b != '\n' && b != '\r' && b != 26)
            all += char(b);
    // The right side is built before it is appended, so the same 252 bytes stand before and after
    // one line break, 506 bytes in all.
    all += "\r\n" + all;
    Start(all);
    OpenSetup();
    Save();
    EXPECT_TRUE(catcher->boxes.isEmpty());
    EXPECT_EQ(Bytes(QStringLiteral("Start/Quendrix.txt")), all);
}

}
