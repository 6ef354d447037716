// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/WinHelp.h"
#include "platform/dos/Drives.h"
#include "support/TempTree.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A help file with two topics far apart, so that showing the second one
// scrolls the window.
QByteArray helpText(const QByteArray& title)
{
    // The title is pasted in unescaped and becomes the window title that tests compare against.
    // The meta tag declares the encoding that the umlaut and sharp s in the first heading rely on.
    QByteArray text = "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>"
                      "<h1><a name=\"context-1\"></a>Erstes Thema: Größe</h1>";
    // These 200 paragraphs push the second topic far below the first screenful, so showing it
    // gives a scroll value above 0.
    for (int i = 0; i < 200; ++i)
        text += "<p>Zeile " + QByteArray::number(i) + "</p>";
    text += "<h1><a name=\"context-2\"></a>Zweites Thema</h1>";
    // Text after the second topic leaves room to scroll its heading upwards. Without it the scroll
    // bar could stop at its maximum first.
    for (int i = 0; i < 200; ++i)
        text += "<p>Mehr " + QByteArray::number(i) + "</p>";
    return text + "</body></html>";
}

// Filled through a reference while the tested call is blocked in the box, so it has to be declared
// before that call. If shown is still false, no box was answered and the other fields are empty.
struct SeenBox {
    bool shown = false;
    QString text, caption;
    QStringList buttons;
};

// Answers the next modal message box with its first button and tells what it showed.
void answerNextBox(SeenBox& seen)
{
    // A modal box blocks its caller, so the answer has to come from a timer that the box's own
    // event loop runs. It must therefore be armed before the call that opens the box.
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // Arms itself again while no message box is the active modal widget, so the box may
            // open several event loop turns later.
            answerNextBox(seen);
            return;
        }
        seen.shown = true;
        seen.text = box->text();
        seen.caption = box->windowTitle();
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        // The texts are read before this click, because it closes the box and lets the blocked
        // call return.
        box->buttons().front()->click();
    });
}

// Looks the browser up anew on each call, since the help window can be deleted or not yet exist.
// The result is null without a window, which is why tests assert it before use.
QTextBrowser* browser()
{
    QWidget* window = WinHelpWindow();
    return window ? window->findChild<QTextBrowser*>() : nullptr;
}

class WinHelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = QDir::currentPath();
        // Maps d: to the root of the temporary tree, so "d:\data\Quendrix.HLP" means
        // data/Quendrix.HLP in it. The variable has to be set before the drive table is reloaded.
        setenv("QUENDRIX_DRIVES", ("c=/;d=" + tree_.rootBytes()).constData(), 1);
        ReloadDriveTable();
        tree_.dir(QStringLiteral("here"));
        tree_.dir(QStringLiteral("data"));
        ASSERT_TRUE(QDir::setCurrent(tree_.path(QStringLiteral("here"))));
        SetWinHelpDataDirectories({tree_.path(QStringLiteral("data"))});
    }
    void TearDown() override
    {
        // Each test starts without a help window. Deleting a null pointer does nothing, so tests
        // that never opened one, or closed it, need no special case.
        delete WinHelpWindow();
        SetWinHelpDataDirectories({});
        // The process leaves the temporary folder here, while tree_ still exists; members are
        // destroyed after TearDown.
        QDir::setCurrent(saved_);
        unsetenv("QUENDRIX_DRIVES");
        ReloadDriveTable();
    }

    TempTree tree_;
    QString saved_;
};

TEST_F(WinHelpTest, BareNameIsLookedUpHereThenInTheDataDirectory)
{
    // Both folders are still empty, and an empty string is the answer for a file that is not
    // found.
    EXPECT_EQ(WinHelpLocate(QStringLiteral("Quendrix.HLP")), QString());

    tree_.file(QStringLiteral("data/quendrix.hlp"), helpText("Daten"));
    // The lookup ignores case, and the result carries the spelling found on disk: "Quendrix.HLP"
    // gives "quendrix.hlp".
    EXPECT_EQ(WinHelpLocate(QStringLiteral("Quendrix.HLP")), tree_.path(QStringLiteral("data/quendrix.hlp")));

    tree_.file(QStringLiteral("here/QUENDRIX.HLP"), helpText("Hier"));
    // Both folders now hold a match, so this shows that the current directory wins.
    EXPECT_EQ(WinHelpLocate(QStringLiteral("Quendrix.HLP")), tree_.path(QStringLiteral("here/QUENDRIX.HLP")));

    // A name with a directory is taken as it stands, not from the data directory.
    EXPECT_EQ(WinHelpLocate(QStringLiteral("d:\\data\\Quendrix.HLP")), tree_.path(QStringLiteral("data/quendrix.hlp")));
    EXPECT_EQ(WinHelpLocate(QStringLiteral("d:\\here\\sub\\Quendrix.HLP")), QString());
    // A folder of that name is no help file.
    tree_.dir(QStringLiteral("data/other.hlp"));
    EXPECT_EQ(WinHelpLocate(QStringLiteral("other.hlp")), QString());
}

TEST_F(WinHelpTest, ShowsTheTopicAndComesBackToTheFrontAtTheNextOne)
{
    tree_.file(QStringLiteral("here/Quendrix.HLP"), helpText("Quendrix - Hilfe"));
    // Topic number 2 corresponds to the anchor "context-2" in the generated text.
    ASSERT_TRUE(WinHelp(nullptr, QStringLiteral("Quendrix.HLP"), HELP_CONTEXT, 2));
    QWidget* window = WinHelpWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), "Quendrix - Hilfe");
    ASSERT_TRUE(browser());
    EXPECT_TRUE(browser()->toPlainText().contains(QStringLiteral("Erstes Thema: Größe")));
    // Kept so that a later return to the same topic can be compared with the exact position.
    const int second = browser()->verticalScrollBar()->value();
    EXPECT_GT(second, 0);

    // Hidden on purpose: being visible after the next call then proves that the call itself
    // brought the window back.
    window->hide();
    ASSERT_TRUE(WinHelp(nullptr, QStringLiteral("Quendrix.HLP"), HELP_CONTEXT, 1));
    EXPECT_EQ(WinHelpWindow(), window);
    EXPECT_TRUE(window->isVisible());
    // A small range instead of 0, as the heading's anchor need not sit at the very top of the
    // document.
    EXPECT_LT(browser()->verticalScrollBar()->value(), 50); // the first topic heads the file

    ASSERT_TRUE(WinHelp(nullptr, QStringLiteral("Quendrix.HLP"), HELP_CONTEXT, 2));
    EXPECT_EQ(browser()->verticalScrollBar()->value(), second);

    EXPECT_TRUE(WinHelp(nullptr, QStringLiteral("Quendrix.HLP"), HELP_QUIT, 0));
    // The window may go in a later event turn, so pending events are handled before checking that
    // it is gone.
    QApplication::processEvents();
    EXPECT_EQ(WinHelpWindow(), nullptr);
}

TEST_F(WinHelpTest, ChangedOrMovedFileIsReadAgain)
{
    // Two files of one name with different titles, so the window title tells which was read.
    tree_.file(QStringLiteral("here/Quendrix.HLP"), helpText("Erste"));
    tree_.file(QStringLiteral("data/Quendrix.HLP"), helpText("Zweite"));
    ASSERT_TRUE(WinHelp(nullptr, QStringLiteral("Quendrix.HLP"), HELP_CONTEXT, 1));
    EXPECT_EQ(WinHelpWindow()->windowTitle(), "Erste");
    // The same bare name now resolves to the copy in the data directory, and the open window must
    // not keep the old content.
    QFile::remove(tree_.path(QStringLiteral("here/Quendrix.HLP")));
    ASSERT_TRUE(WinHelp(nullptr, QStringLiteral("Quendrix.HLP"), HELP_CONTEXT, 1));
    EXPECT_EQ(WinHelpWindow()->windowTitle(), "Zweite");
}

TEST_F(WinHelpTest, MissingFileGetsTheEnginesMessage)
{
    SeenBox seen;
    answerNextBox(seen);
    EXPECT_FALSE(WinHelp(nullptr, QStringLiteral("Quendrix.HLP"), HELP_CONTEXT, 1));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "Die Hilfedatei Quendrix.HLP wurde nicht gefunden.");
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("&OK")});
    EXPECT_FALSE(seen.caption.isEmpty());
    EXPECT_EQ(WinHelpWindow(), nullptr);
}

TEST_F(WinHelpTest, UnreadableFileAndMissingTopic)
{
    tree_.file(QStringLiteral("here/Quendrix.HLP"), helpText("Quendrix - Hilfe"));
    QFile::setPermissions(tree_.path(QStringLiteral("here/Quendrix.HLP")), QFileDevice::Permissions());
    // Some users, such as root, can read a file without any permission bits. The unreadable case
    // cannot be produced for them and is passed over.
    if (!QFile(tree_.path(QStringLiteral("here/Quendrix.HLP"))).open(QIODevice::ReadOnly)) {
        SeenBox unreadable;
        answerNextBox(unreadable);
        EXPECT_FALSE(WinHelp(nullptr, QStringLiteral("Quendrix.HLP"), HELP_CONTEXT, 1));
        EXPECT_EQ(unreadable.text, "Die Hilfedatei Quendrix.HLP kann nicht gelesen werden.");
    }
    QFile::setPermissions(tree_.path(QStringLiteral("here/Quendrix.HLP")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    SeenBox topic;
    answerNextBox(topic);
    // The generated file has topics 1 and 2. Asking for 7 returns false and reports the topic,
    // although the file itself opens.
    EXPECT_FALSE(WinHelp(nullptr, QStringLiteral("Quendrix.HLP"), HELP_CONTEXT, 7));
    EXPECT_EQ(topic.text, "Das Hilfethema 7 ist in der Hilfedatei Quendrix.HLP nicht vorhanden.");
    // The file is shown from its start all the same.
    ASSERT_TRUE(browser());
    EXPECT_TRUE(WinHelpWindow()->isVisible());
    EXPECT_EQ(browser()->verticalScrollBar()->value(), 0);
}

TEST_F(WinHelpTest, OurHelpFileExplainsEveryCommandAndControl)
{
    // Replaces the temporary data directory. The current directory holds no help file, so the bare
    // name leads to the one in the source tree.
    SetWinHelpDataDirectories({QStringLiteral(QUENDRIX_TEST_SOURCE_DATADIR)});
    ASSERT_TRUE(WinHelp(nullptr, QStringLiteral("Quendrix.HLP"), HELP_CONTEXT, 1));
    ASSERT_TRUE(browser());
    EXPECT_EQ(WinHelpWindow()->windowTitle(), "Quendrix - Hilfe");
    const QString text = browser()->toPlainText();
    for (const char* word : {"Suchen", "STOP", "Unterverzeichnisse durchsuchen", "Dateimaske", "Laufwerk",
                             "Verzeichnisliste", "Ergebnisliste", "Markiert:", "Doppelklick", "Hilfe", "Info",
                             "Verzeichniswechsel", "Root", "Windows", "System", "Leeren", "Setup", "Speichern",
                             "Abbruch", "Ende", "Quendrix.txt", "Alt+S"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word;
    EXPECT_TRUE(text.contains(QStringLiteral("Größe"))); // read as UTF-8
}

} // namespace
