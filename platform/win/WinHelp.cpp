// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/WinHelp.h"

#include "platform/dos/HostPath.h"
#include "platform/win/Kernel.h"
#include "platform/win/MessageBox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>


namespace {

// Finds a help file, shows it in one reused browser window and scrolls to the topic asked for.
// WinHelp resolves the name through WinHelpLocate, tries to open the file, creates the window if
// there is none, then loads the page, looks for the anchor, shows the window and scrolls, in that
// order. Engine() holds what calls share: the window, the data directories and whether the cleanup
// at exit is registered.
const QString EngineCaption = QStringLiteral("Windows-Hilfe");

// Reads local help files as UTF-8 whatever the document declares.
class HelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override
    {
        // Only a local HTML page is decoded here. Other resource types, such as images and style
        // sheets, and other URLs go to the base class.
        if (type == QTextDocument::HtmlResource && name.isLocalFile()) {
            QFile file(name.toLocalFile());
            if (file.open(QIODevice::ReadOnly))
                return QString::fromUtf8(file.readAll());
            return QVariant();
        }
        return QTextBrowser::loadResource(type, name);
    }
};

class HelpWindow : public QWidget {
public:
    HelpWindow()
    {
        // Closing by button, Escape or HELP_QUIT therefore deletes the window, and the next
        // WinHelp call that shows a topic builds a new one.
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("WinHelpWindow"));
        setWindowTitle(QStringLiteral("Hilfe"));
        browser_ = new HelpBrowser(this);
        browser_->setObjectName(QStringLiteral("WinHelpBrowser"));
        browser_->setOpenExternalLinks(true);
        auto* contents = new QPushButton(QStringLiteral("&Inhalt"), this);
        auto* back = new QPushButton(QStringLiteral("&Zurück"), this);
        auto* close = new QPushButton(QStringLiteral("&Schließen"), this);
        back->setEnabled(false);
        for (QPushButton* button : {contents, back, close})
            button->setAutoDefault(false);
        connect(contents, &QPushButton::clicked, this, [this] { browser_->verticalScrollBar()->setValue(0); });
        connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
        connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
        connect(close, &QPushButton::clicked, this, &QWidget::close);
        // Links and the back button change the source too, so the window title follows the page
        // shown.
        connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
            const QString title = browser_->documentTitle();
            setWindowTitle(title.isEmpty() ? QStringLiteral("Hilfe") : title);
        });
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);

        auto* buttons = new QHBoxLayout;
        buttons->addWidget(contents);
        buttons->addWidget(back);
        buttons->addStretch();
        buttons->addWidget(close);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(buttons);
        layout->addWidget(browser_);
        resize(560, 480);
    }

    // Loads the file unless it is the one shown and unchanged.
    void load(const QString& path)
    {
        const QDateTime modified = QFileInfo(path).lastModified();
        if (path == path_ && modified == modified_)
            return;
        // Has to be worked out before path_ is overwritten, or every load would look like a
        // reload. A changed file needs reload() because setSource() does not read a URL again that
        // is already shown.
        const bool reload = path == path_;
        path_ = path;
        modified_ = modified;
        if (reload)
            browser_->reload();
        else
            browser_->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
    }

    bool hasAnchor(const QString& name) const
    {
        const QTextDocument* document = browser_->document();
        // Anchor names sit in the character format of the text fragments, so every fragment of
        // every block is checked. Whole names are compared: context-1 does not match context-12.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().anchorNames().contains(name))
                    return true;
            }
        }
        return false;
    }

    void bringToFront()
    {
        // show() would leave a minimized window minimized.
        if (isMinimized())
            showNormal();
        else
            show();
        raise();
        activateWindow();
    }

    // Needs the window shown: the place of an anchor depends on the layout.
    void showAnchor(const QString& name)
    {
        if (name.isEmpty())
            browser_->verticalScrollBar()->setValue(0);
        else
            browser_->scrollToAnchor(name);
    }

private:
    HelpBrowser* browser_ = nullptr;
    QString path_;
    QDateTime modified_;
};

struct EngineState {
    QStringList dataDirectories;
    // Becomes null by itself when the window is deleted on closing, so no caller is left with a
    // dangling pointer.
    QPointer<HelpWindow> window;
    // Qt runs a post routine once for each time it was added, so this keeps it to one registration
    // however many windows are opened.
    bool cleanupRegistered = false;
};

EngineState& Engine()
{
    static EngineState state;
    return state;
}

// The window has no owner, so it goes with the Qt application at the latest.
void DestroyHelpWindow() { delete Engine().window.data(); }

// The colon counts as well: C:HELP.HTM has no backslash but names a drive, so it is treated as a
// DOS path.
bool IsBareName(const QString& name)
{
    return !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char(':'));
}

QString ExecutableDirectory()
{
    const QByteArray exe = ExecutableHostPath();
    return exe.isEmpty() ? QString() : QFileInfo(QFile::decodeName(exe)).absolutePath();
}

// The program finds its data beside itself (bin/../share/quendrix), wherever
// it was installed or built; no folder of the build machine is compiled in.
QStringList DefaultDataDirectories()
{
    const QString exe = ExecutableDirectory();
    if (exe.isEmpty())
        return {};
    // cleanPath resolves the ".." in the text alone: /opt/q/bin gives /opt/q/share/quendrix.
    return {QDir::cleanPath(exe + QStringLiteral("/../share/quendrix"))};
}

// The file of that name in the folder, its name ignoring case as a DOS
// path's does.
QString FileIgnoringCase(const QString& directory, const QString& name)
{
    const QByteArray entry = HostEntryIn(QFile::encodeName(directory), name);
    const QString path = QDir(directory).filePath(QFile::decodeName(entry));
    // A folder of that name does not count as a help file.
    return !entry.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

// The process's working directory follows the current drive's current
// directory, so a bare name is looked up there; any other name is a DOS path.
QString InCurrentDirectory(const QString& name)
{
    if (IsBareName(name))
        return FileIgnoringCase(QDir::currentPath(), name);
    const QByteArray host = HostPathOf(name);
    const QString path = QFile::decodeName(host);
    return !host.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

// A new help window goes to the right of its owner where the screen has room.
void PlaceBeside(QWidget* window, QWidget* owner)
{
    if (!owner || !owner->isVisible())
        return;
    const QRect frame = owner->window()->frameGeometry();
    QScreen* screen = owner->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // QRect::right() is the last column inside, hence the + 1 on both sides. An owner frame from
    // 100 to 899 puts a window 560 wide at 900, ending before 1460: that fits a screen 1920 wide,
    // but on one 1366 wide the window is not moved.
    if (frame.right() + 1 + window->width() <= room.right() + 1)
        window->move(frame.right() + 1, frame.top());
}

void EngineMessage(QWidget* owner, const QString& text)
{
    MessageBox(owner, text, EngineCaption, MB_ICONWARNING);
}

} // namespace

QString WinHelpLocate(const QString& helpFile)
{
    if (helpFile.isEmpty())
        return QString();
    const QString here = InCurrentDirectory(helpFile);
    // A name with a folder or drive says where the file is, so it is not searched for in the data
    // directories.
    if (!here.isEmpty() || !IsBareName(helpFile))
        return here;
    const EngineState& state = Engine();
    const QStringList directories = state.dataDirectories.isEmpty() ? DefaultDataDirectories() : state.dataDirectories;
    // The first directory with a match wins, so the order of the list matters.
    for (const QString& directory : directories) {
        const QString found = FileIgnoringCase(directory, helpFile);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

bool WinHelp(QWidget* owner, const QString& helpFile, unsigned command, unsigned long data)
{
    EngineState& state = Engine();
    // Handled before the file name is checked, so quitting needs no help file, and it succeeds
    // with no window open too.
    if (command == HELP_QUIT) {
        if (state.window)
            state.window->close();
        return true;
    }
    if (command != HELP_CONTEXT && command != HELP_CONTENTS)
        return false;

    if (helpFile.isEmpty()) {
        EngineMessage(owner, QStringLiteral("Es ist keine Hilfedatei angegeben."));
        return false;
    }
    const QString path = WinHelpLocate(helpFile);
    if (path.isEmpty()) {
        EngineMessage(owner, QStringLiteral("Die Hilfedatei %1 wurde nicht gefunden.").arg(helpFile));
        return false;
    }
    // Opened once as a test, so that an unreadable file is reported before a window is created or
    // its page replaced.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        EngineMessage(owner, QStringLiteral("Die Hilfedatei %1 kann nicht gelesen werden.").arg(helpFile));
        return false;
    }
    probe.close();

    if (!state.window) {
        state.window = new HelpWindow;
        // Only a new window is placed; one already open stays where the user moved it.
        PlaceBeside(state.window, owner);
        if (!state.cleanupRegistered) {
            qAddPostRoutine(DestroyHelpWindow);
            state.cleanupRegistered = true;
        }
    }
    HelpWindow* window = state.window;
    window->load(path);
    // Context number 12 gives context-12. For HELP_CONTENTS the anchor stays empty, which means
    // the top of the page, and data is not used.
    const QString anchor = command == HELP_CONTEXT ? QStringLiteral("context-%1").arg(data) : QString();
    // Looked up after load(), since it searches the document now in the browser.
    const bool found = anchor.isEmpty() || window->hasAnchor(anchor);
    window->bringToFront();
    // With an unknown topic the file is still shown, from its start, and the message then appears
    // over the help window.
    window->showAnchor(found ? anchor : QString());
    if (!found) {
        // The file name is put in last, so a "%1" within it is not taken for a placeholder.
        EngineMessage(window, QStringLiteral("Das Hilfethema %1 ist in der Hilfedatei %2 nicht vorhanden.")
                                  .arg(data)
                                  .arg(helpFile));
        return false;
    }
    return true;
}

// Null before the first help window is opened and again after it is closed.
QWidget* WinHelpWindow() { return Engine().window.data(); }

// Takes effect at the next lookup; a page already shown stays.
void SetWinHelpDataDirectories(const QStringList& directories) { Engine().dataDirectories = directories; }
