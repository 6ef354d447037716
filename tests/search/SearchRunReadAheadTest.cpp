// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MainWindowFixture.h"

#include "platform/dos/DirectoryCache.h"
#include "platform/dos/FileSystemOperation.h"
#include "platform/dos/FindFile.h"
#include "platform/dos/WaitTurn.h"
#include "platform/vcl/Application.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <utility>

// A search run with the next directories read ahead shows and lists exactly
// what it does without: each case is run both ways and compared.
namespace {

// The read-ahead's workers in the process now.
int Workers()
{
    int workers = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        workers += comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == DirectoryReadAhead::WorkerName;
    }
    return workers;
}

// Whether no worker is left: one in the middle of a read when its run
// ended finishes that first; ample time is given on a loaded machine.
bool NoWorkerLeft()
{
    for (int i = 0; i < 2000 && Workers() > 0; ++i)
        ::usleep(5000);
    return Workers() == 0;
}

// What a user can see of a run.
struct RunLog {
    // At every message turn of the run's own steps: the search specification
    // shown, the count text and how many entries the list holds. The turns
    // a wait for a slow read takes are not among them: a read ahead may be
    // slow where the walk's own read would not have been waited for.
    QStringList turns;
    QStringList entries;
    QString count;
    bool stopRequested = false;
    bool operator==(const RunLog&) const = default;
};

void PrintTo(const RunLog& log, std::ostream* os)
{
    *os << "turns: " << log.turns.join(QLatin1String(" | ")).toStdString()
        << "\nentries: " << log.entries.join(QLatin1String(" | ")).toStdString() << "\ncount: " << log.count.toStdString();
}

// The application's wait turns, told apart from the other message turns for
// the lifetime of the object.
class WaitTurnsMarked {
public:
    WaitTurnsMarked()
    {
        SetWaitTurnHandler([this] {
            if (QThread::currentThread() != qApp->thread())
                return true;
            const bool outer = std::exchange(inWaitTurn_, true);
            const bool goOn = Application->TakeWaitTurn();
            inWaitTurn_ = outer;
            return goOn;
        });
    }
    ~WaitTurnsMarked() { SetWaitTurnHandler([] { return Application->TakeWaitTurn(); }); }
    bool inWaitTurn() const { return inWaitTurn_; }

private:
    // The GUI thread's.
    bool inWaitTurn_ = false;
};

class SearchRunReadAheadTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Build(QStringLiteral("Start"));
    }
    // Three levels below `base`, with files of two kinds, a hidden directory
    // and a link to a directory. Built the same way, two trees list their
    // entries in the same order.
    void Build(const QString& base)
    {
        for (const char* a : {"Alpha", "beta", "Gamma"}) {
            tree.file(QStringLiteral("%1/%2/a.txt").arg(base, QLatin1String(a)));
            tree.file(QStringLiteral("%1/%2/a.doc").arg(base, QLatin1String(a)));
            for (const char* b : {"One", "two", "Three"}) {
                tree.file(QStringLiteral("%1/%2/%3/b1.txt").arg(base, QLatin1String(a), QLatin1String(b)));
                tree.file(QStringLiteral("%1/%2/%3/B2.TXT").arg(base, QLatin1String(a), QLatin1String(b)));
                tree.file(QStringLiteral("%1/%2/%3/Deep/c.txt").arg(base, QLatin1String(a), QLatin1String(b)));
            }
        }
        tree.file(base + QStringLiteral("/.hidden/h.txt"));
        tree.file(base + QStringLiteral("/top.txt"));
        ASSERT_EQ(::symlink("Alpha", QFile::encodeName(tree.path(base + QStringLiteral("/link"))).constData()), 0);
    }
    // The first subdirectory that a run in the DOS directory `dir` enters:
    // the first in the host's order, which differs between file systems.
    static QString FirstSubdirectory(const QString& dir)
    {
        TSearchRec rec;
        for (int r = FindFirst(dir + QStringLiteral("\\*.*"), faDirectory, rec); r == 0; r = FindNext(rec))
            if ((rec.Attr & faDirectory) && !rec.Name.startsWith(QLatin1Char('.')) && rec.Name != QLatin1String("link"))
                return rec.Name;
        return QString();
    }
    // A tree of its own for one run at `base`, the DOS directory `dir`,
    // opened in the directory list; its first subdirectory.
    QString BuildAndOpen(const QString& base, const QString& dir)
    {
        Build(base);
        FileSuchForm->DirectoryListBox1->SetDirectory(dir);
        return FirstSubdirectory(dir);
    }
    void TearDown() override
    {
        SetDirectoryReadAhead(DefaultDirectoryReadAhead());
        MainWindowTest::TearDown();
    }

    void Start()
    {
        CreateForms();
        ShowAndActivate();
        FileSuchForm->ListBox1->Clear();
        catcher = std::make_unique<ModalCatcher>();
    }

    // One run, and what happens in its message turns: `inTurn` is called in
    // every turn with the specification shown.
    RunLog Run(bool readAhead, const std::function<void(const QString&)>& inTurn = {})
    {
        SetDirectoryReadAhead(readAhead ? ReadAhead::Always : ReadAhead::Off);
        FileSuchForm->ListBox1->Clear();
        RunLog log;
        const WaitTurnsMarked waits;
        auto* timer = new QTimer(FileSuchForm);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [&] {
            if (FileSuchForm->StopBt->isHidden() || waits.inWaitTurn())
                return;
            const QString spec = FileSuchForm->DirSetlabel->Caption();
            log.turns.append(spec + QLatin1Char(' ') + FileSuchForm->Label1->Caption() + QLatin1Char(' ')
                             + QString::number(FileSuchForm->ListBox1->Count()));
            if (inTurn)
                inTurn(spec);
        });
        timer->start();
        Search(QStringLiteral("*.txt"), true);
        delete timer;
        log.entries = Entries();
        log.count = FileSuchForm->Label1->Caption();
        log.stopRequested = StopRequested;
        return log;
    }

    // The order of the adds, seen through a list that takes one entry more
    // each time: the walk's message ends the run at the first add refused.
    QStringList AddOrder(bool readAhead, qsizetype total)
    {
        SetDirectoryReadAhead(readAhead ? ReadAhead::Always : ReadAhead::Off);
        QStringList order;
        QStringList before;
        for (qsizetype capacity = 1; capacity <= total; ++capacity) {
            FileSuchForm->ListBox1->Clear();
            FileSuchForm->ListBox1->SetCapacity(int(capacity));
            Search(QStringLiteral("*.txt"), true);
            QStringList now = Entries();
            for (const QString& e : before)
                now.removeOne(e);
            EXPECT_EQ(now.size(), 1) << capacity;
            order += now;
            before = Entries();
        }
        FileSuchForm->ListBox1->SetCapacity(TListBox::DefaultCapacity);
        return order;
    }

    // The read-ahead of the run whose message turn this is, done with what
    // it may read: what the change below does is then certain to come after.
    static void SettleReadAhead()
    {
        DirectoryReadAhead* ahead = DirectoryCache::current()->readAhead();
        ASSERT_TRUE(ahead);
        ahead->waitUntilIdle();
        EXPECT_GT(ahead->heldListings(), 0u);
    }
};

TEST_F(SearchRunReadAheadTest, TheWalkShowsAndListsTheSameOnAndOff)
{
    Start();
    const RunLog off = Run(false);
    const RunLog on = Run(true);
    EXPECT_EQ(on, off);
    // One turn per directory entered: the start, three, nine, nine deep ones.
    EXPECT_EQ(off.turns.size(), 1 + 3 + 9 + 9);
    EXPECT_EQ(off.entries.size(), 1 + 3 + 27);
    EXPECT_EQ(off.entries.filter(QStringLiteral("h.txt")).size(), 0);

    const QStringList orderOff = AddOrder(false, off.entries.size());
    EXPECT_EQ(AddOrder(true, off.entries.size()), orderOff);
    // Each directory's files come before its subdirectories' files.
    EXPECT_EQ(orderOff.first(), QStringLiteral("c:\\start\\top.txt"));
}

TEST_F(SearchRunReadAheadTest, StopAndUntickingTakeEffectAsWithout)
{
    Start();
    struct Case {
        const char* name;
        QString at;
        std::function<void()> action;
    };
    const std::vector<Case> cases = {
        {"STOP in a directory", QStringLiteral("\\Gamma\\*.txt"), [] { FileSuchForm->StopBt->Click(); }},
        {"STOP deep down", QStringLiteral("\\two\\Deep\\*.txt"), [] { FileSuchForm->StopBt->Click(); }},
        {"unticked", QStringLiteral("\\beta\\*.txt"), [] { FileSuchForm->VerzeichnisCheckBox->SetChecked(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunLog logs[2];
        for (bool readAhead : {false, true}) {
            bool done = false;
            logs[readAhead] = Run(readAhead, [&](const QString& spec) {
                if (!done && spec.endsWith(c.at)) {
                    done = true;
                    c.action();
                }
            });
            EXPECT_TRUE(done);
        }
        EXPECT_EQ(logs[true], logs[false]);
        EXPECT_LT(logs[false].entries.size(), 31);
    }
}

TEST_F(SearchRunReadAheadTest, DirectoriesChangedInAMessageTurnAreSeenAsWithout)
{
    Start();
    // Each run goes over a tree of its own, built alike. The change is made
    // in the turn of the first subdirectory that the walk enters and concerns
    // directories entered later, which have been read ahead by then when
    // read-ahead is on.
    struct Case {
        const char* name;
        std::function<void(TempTree&, const QString& base)> change;
    };
    const std::vector<Case> cases = {
        {"directory created",
         [](TempTree& t, const QString& b) { t.file(b + QStringLiteral("/Gamma/Three/New/n.txt")); }},
        {"directory removed",
         [](TempTree& t, const QString& b) { QDir(t.path(b + QStringLiteral("/Gamma/two"))).removeRecursively(); }},
        {"directory renamed",
         [](TempTree& t, const QString& b) {
             QDir().rename(t.path(b + QStringLiteral("/beta/One")), t.path(b + QStringLiteral("/beta/Eins")));
         }},
        {"directory replaced",
         [](TempTree& t, const QString& b) {
             QDir().rename(t.path(b + QStringLiteral("/Alpha/two")), t.path(b + QStringLiteral("/Alpha/old")));
             t.file(b + QStringLiteral("/Alpha/two/other.txt"));
         }},
        {"file created deep down",
         [](TempTree& t, const QString& b) { t.file(b + QStringLiteral("/Gamma/One/Deep/late.txt")); }},
        {"directory hidden by the attributes Samba keeps",
         [](TempTree& t, const QString& b) {
             const QByteArray path = QFile::encodeName(t.path(b + QStringLiteral("/Gamma/Three")));
             if (::setxattr(path.constData(), "user.DOSATTRIB", "0x2", 3, 0) != 0) {
                 EXPECT_EQ(errno, ENOTSUP) << "extended attributes are supported here but could not be set";
             }
         }},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunLog logs[2];
        for (bool readAhead : {false, true}) {
            const QString base = QStringLiteral("Start/Run%1").arg(++runs);
            const QString dir = QStringLiteral("c:\\start\\run%1").arg(runs);
            const QString first = BuildAndOpen(base, dir);
            ASSERT_FALSE(first.isEmpty());
            bool done = false;
            RunLog log = Run(readAhead, [&](const QString& spec) {
                if (!done && spec == dir + QLatin1Char('\\') + first + QStringLiteral("\\*.txt")) {
                    done = true;
                    if (readAhead)
                        SettleReadAhead();
                    c.change(tree, base);
                }
            });
            EXPECT_TRUE(done);
            for (QStringList* texts : {&log.turns, &log.entries})
                texts->replaceInStrings(dir, QStringLiteral("c:\\start\\run"));
            logs[readAhead] = log;
        }
        EXPECT_EQ(logs[true], logs[false]);
    }
}

TEST_F(SearchRunReadAheadTest, ADirectoryChangedInItsOwnTurnIsSeenAsWithout)
{
    Start();
    // Once the read-ahead has settled in the first top-level directory, each
    // later one has been read ahead, and the walk has taken the descriptor a
    // worker opened for it, by its own turn; a file is created in it in that
    // turn.
    RunLog logs[2];
    int runs = 0;
    for (bool readAhead : {false, true}) {
        const QString base = QStringLiteral("Start/Own%1").arg(++runs);
        const QString dir = QStringLiteral("c:\\start\\own%1").arg(runs);
        const QString first = BuildAndOpen(base, dir);
        ASSERT_FALSE(first.isEmpty());
        int changed = 0;
        RunLog log = Run(readAhead, [&](const QString& spec) {
            const auto isTurnOf = [&](const QString& name) {
                return spec.compare(dir + QLatin1Char('\\') + name + QStringLiteral("\\*.txt"), Qt::CaseInsensitive) == 0;
            };
            if (isTurnOf(first)) {
                if (readAhead)
                    SettleReadAhead();
                return;
            }
            for (const char* a : {"Alpha", "beta", "Gamma"}) {
                if (isTurnOf(QLatin1String(a))) {
                    tree.file(QStringLiteral("%1/%2/late.txt").arg(base, QLatin1String(a)));
                    ++changed;
                }
            }
        });
        EXPECT_EQ(changed, 2);
        EXPECT_EQ(log.entries.filter(QStringLiteral("late.txt")).size(), 2);
        for (QStringList* texts : {&log.turns, &log.entries})
            texts->replaceInStrings(dir, QStringLiteral("c:\\start\\own"));
        logs[readAhead] = log;
    }
    EXPECT_EQ(logs[true], logs[false]);
}

TEST_F(SearchRunReadAheadTest, TheProgramsOwnSaveIsListedInADirectoryReadAhead)
{
    Start();
    const QString first = FirstSubdirectory(QStringLiteral("c:\\start"));
    RunLog logs[2];
    for (bool readAhead : {false, true}) {
        QFile::remove(tree.path(QStringLiteral("Start/Gamma/Three/Quendrix.txt")));
        bool done = false;
        logs[readAhead] = Run(readAhead, [&](const QString& spec) {
            if (!done && spec == QStringLiteral("c:\\start\\") + first + QStringLiteral("\\*.txt")) {
                done = true;
                if (readAhead)
                    SettleReadAhead();
                // The mask list is saved where the directory list is.
                FileSuchForm->DirectoryListBox1->SetDirectory(QStringLiteral("c:\\start\\gamma\\three"));
                QTest::mouseClick(FileSuchForm->SpeedButton2, Qt::LeftButton);
            }
        });
        ASSERT_TRUE(done);
        FileSuchForm->DirectoryListBox1->SetDirectory(QStringLiteral("c:\\start"));
        EXPECT_TRUE(logs[readAhead].entries.contains(QStringLiteral("c:\\start\\Gamma\\Three\\Quendrix.txt")));
    }
    EXPECT_EQ(logs[true], logs[false]);
}

TEST_F(SearchRunReadAheadTest, NoWorkerOutlivesARunOrAStop)
{
    Start();
    ASSERT_TRUE(NoWorkerLeft());
    int during = 0;
    Run(true, [&](const QString&) { during = std::max(during, Workers()); });
    EXPECT_GT(during, 0);
    EXPECT_TRUE(NoWorkerLeft());

    bool stopped = false;
    Run(true, [&](const QString& spec) {
        if (!stopped && spec.endsWith(QLatin1String("\\One\\*.txt"))) {
            stopped = true;
            FileSuchForm->StopBt->Click();
        }
    });
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(NoWorkerLeft());

    during = 0;
    Run(false, [&](const QString&) { during = std::max(during, Workers()); });
    EXPECT_EQ(during, 0);
}

}
