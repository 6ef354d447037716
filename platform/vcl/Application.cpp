// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Application.h"

#include "platform/dos/FailureReport.h"
#include "platform/dos/FileSystemOperation.h"
#include "platform/dos/WaitTurn.h"
#include "platform/rtl/FileName.h"
#include "platform/rtl/IoError.h"
#include "platform/vcl/AccessibleFocus.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/QtGermanTexts.h"
#include "platform/vcl/ReadingOrder.h"
#include "platform/win/Kernel.h"
#include "platform/win/MessageBox.h"
#include "platform/win/WinHelp.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QSet>
#include <QKeyEvent>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QStyle>
#include <QStyleFactory>

// Owns the forms, drives the main loop and gives handlers one place where an escaping exception
// ends in a message box. The constructor hooks into Qt's events, focus changes and accessibility
// as well as the platform's failure reports and wait turns, so the QApplication must exist before
// it. A quit request is only a flag until the handler depth is back at zero; then the main loop
// exits and the forms are destroyed. Message turns inside a long handler let input and paints
// through, and the event filter thins out the paints.
TApplication* Application = nullptr;

// Application-wide key and tooltip handling: control mnemonics before the
// menu bar's, the forms' key preview, and the tooltip switch.
class TApplication::HintFilter : public QObject {
public:
    explicit HintFilter(TApplication* app) : app_(app) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip:
            return !app_->ShowHint();
        case QEvent::UpdateRequest:
            return postponePaint(qobject_cast<QWidget*>(watched));
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* widget = qobject_cast<QWidget*>(watched);
            // Each key once: at the focused control, or at a window without one.
            QWidget* focus = QApplication::focusWidget();
            if (!widget || (focus ? widget != focus : !widget->isWindow()))
                return false;
            auto* form = qobject_cast<TForm*>(widget->window());
            if (!form)
                return false;
            auto* key = static_cast<QKeyEvent*>(event);
            const bool overrideOnly = event->type() == QEvent::ShortcutOverride;
            // The first of the three to take the key ends the search. Qt sends ShortcutOverride
            // before the KeyPress of the same key, so only the KeyPress is swallowed; the key
            // preview sees what none of the three took.
            if (form->HandleMnemonic(key, overrideOnly) || form->HandleCancelKey(key, overrideOnly)
                || form->HandleMenuKey(key, overrideOnly))
                return event->type() == QEvent::KeyPress;
            if (event->type() == QEvent::KeyPress)
                return form->HandleKeyPreview(key);
            return false;
        }
        default:
            return false;
        }
    }

private:
    // A long operation gives a message turn per directory; painting the
    // window at most every PaintInterval keeps the turns cheap while the
    // window still shows the progress.
    static constexpr int PaintInterval = 40;
    bool postponePaint(QWidget* window)
    {
        if (!window || !window->isWindow())
            return false;
        // Must come before the lookup below, which inserts the entry: that way the cleanup is
        // connected once per window.
        if (!lastPaint_.contains(window)) {
            // A window made later at the same address (message boxes live
            // on the stack) must not inherit this one's waiting paint.
            QObject::connect(window, &QObject::destroyed, this, [this, window] {
                lastPaint_.remove(window);
                postponed_.remove(window);
            });
        }
        QElapsedTimer& last = lastPaint_[window];
        // With a paint let through at 0 ms, a request at 15 ms is held back and a timer set for
        // the remaining 25 ms; another at 30 ms is dropped, since that timer already covers it.
        if (!last.isValid() || last.elapsed() >= PaintInterval) {
            last.start();
            return false;
        }
        if (!postponed_.contains(window)) {
            postponed_.insert(window);
            QPointer<QWidget> target(window);
            QTimer::singleShot(int(PaintInterval - last.elapsed()), this, [this, window, target] {
                if (!target)
                    return;
                // The new request passes this filter again, so the mark goes first; otherwise a
                // request held back once more would get no timer and the paint would be lost.
                postponed_.remove(window);
                QCoreApplication::postEvent(target, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
            });
        }
        return true;
    }

    TApplication* app_;
    QHash<QWidget*, QElapsedTimer> lastPaint_;
    QSet<QWidget*> postponed_;
};

// Counts a running handler or message box for as long as it lives, also when an exception unwinds
// it. A quit request noted at depth 2 stays pending at depth 1 and is taken up when the count
// reaches 0.
struct TApplication::NestingGuard {
    explicit NestingGuard(TApplication* app) : app(app) { ++app->nesting_; }
    ~NestingGuard()
    {
        if (--app->nesting_ == 0)
            app->takeUpQuitRequest();
    }
    TApplication* app;
};

namespace {
// The classic look: Qt's "Windows" style with a light grey button face.
void UseClassicLook()
{
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(style);
    // Read after the style is set, so the colours not replaced below are those of the new style.
    QPalette palette = QApplication::style()->standardPalette();
    const QColor face(192, 192, 192);
    palette.setColor(QPalette::Button, face);
    palette.setColor(QPalette::Window, face);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    QApplication::setPalette(palette);
}
}

namespace {
// Screen readers announce our windows as frame or dialog, not as a filler.
// A dialog describes itself by its texts in reading order: a screen reader
// reads that when the dialog opens, where it would otherwise pick the
// texts of three words or more in an order of its own.
class FormAccessible : public QAccessibleWidget {
public:
    FormAccessible(TForm* form, bool dialog)
        : QAccessibleWidget(form, dialog ? QAccessible::Dialog : QAccessible::Window, form->windowTitle())
        , dialog_(dialog)
    {
    }
    QString text(QAccessible::Text kind) const override
    {
        // A description set on the form itself takes precedence over the collected texts.
        if (kind == QAccessible::Description && dialog_ && widget()->accessibleDescription().isEmpty())
            return ReadingOrderText(widget());
        return QAccessibleWidget::text(kind);
    }

private:
    bool dialog_;
};

QAccessibleInterface* FormAccessibleFor(const QString&, QObject* object)
{
    auto* form = qobject_cast<TForm*>(object);
    if (!form)
        return nullptr;
    // The window type is a value of several bits, and Qt::Dialog contains the bit of Qt::Window,
    // so the masked value is compared as a whole.
    return new FormAccessible(form, (form->windowFlags() & Qt::WindowType_Mask) == Qt::Dialog);
}
}

TApplication::TApplication()
    : title_(TitleFromModuleName(ModuleFileBaseName()))
    , hintFilter_(std::make_unique<HintFilter>(this))
{
    Application = this;
    // Chains both error tables: EACCES becomes 5 and is shown as "Dateizugriff verweigert.", the
    // full stop coming from ShowException.
    SetFailureReportHandler([this](int errnum) { ShowException(IoErrorText(DosErrorOfErrno(errnum))); });
    SetWaitTurnHandler([this] { return TakeWaitTurn(); });
    UseClassicLook();
    qtGermanTexts_ = InstallQtGermanTexts();
    QAccessible::installFactory(FormAccessibleFor);
    qApp->installEventFilter(hintFilter_.get());
    QObject::connect(qApp, &QApplication::focusChanged, hintFilter_.get(),
                     [this](QWidget*, QWidget* now) { FocusArrived(now); });
}

TApplication::~TApplication()
{
    // The forms go first, while Application and the handlers are still in place. The handlers hold
    // this object's address and must be emptied before it is gone.
    DestroyForms();
    SetFailureReportHandler({});
    SetWaitTurnHandler({});
    qApp->removeEventFilter(hintFilter_.get());
    if (Application == this)
        Application = nullptr;
}

QString TApplication::TitleFromModuleName(const QString& moduleFileName)
{
    QString name = ExtractFileName(moduleFileName);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is kept, so the name cannot become empty: "C:\DIR\PROG.EXE" gives
    // "Prog", ".abc" stays as it is.
    if (dot > 0)
        name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}

void TApplication::adoptForm(std::unique_ptr<TForm> form)
{
    if (!mainForm_)
        mainForm_ = form.get();
    forms_.push_back(std::move(form));
}

void TApplication::Run()
{
    if (!mainForm_)
        return;
    QEventLoop loop;
    mainLoop_ = &loop;
    mainForm_->Show();
    // Showing the form can already run handlers that note the quit request. An exit() before
    // exec() has no effect, so the flag is tested here.
    if (!terminated_)
        loop.exec();
    mainLoop_ = nullptr;
    DestroyForms();
}

void TApplication::ProcessMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool TApplication::TakeWaitTurn()
{
    // Other threads' waits go on by themselves.
    if (QThread::currentThread() != qApp->thread())
        return true;
    // Tested before the turn, so that a wait already given up handles no more messages, and again
    // after it, because the turn itself may have brought STOP or the quit request.
    if (terminated_ || RunningOperationGivenUp())
        return false;
    ProcessMessages();
    return !terminated_ && !RunningOperationGivenUp();
}

void TApplication::WaitForMessage(int maxMilliseconds)
{
    // Without the timer, processEvents would block until some other event arrived; its timeout is
    // the event that ends the wait.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(maxMilliseconds);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TApplication::Terminate()
{
    terminated_ = true;
    if (nesting_ == 0)
        takeUpQuitRequest();
}

void TApplication::takeUpQuitRequest()
{
    // Without a main loop the flag just stays set, and Run finds it before entering the loop.
    if (terminated_ && mainLoop_)
        mainLoop_->exit(0);
}

void TApplication::Dispatch(const std::function<void()>& handler)
{
    // Lives until the error box is closed, so a quit request noted by the failing handler takes
    // effect only after the user has seen the message.
    NestingGuard guard(this);
    QString failure;
    try {
        handler();
        return;
    } catch (const Exception& e) {
        // Exception derives from std::exception and must be caught first. The text is copied out
        // so that the box opens after the catch block has ended.
        failure = e.Message;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Unbekannter Fehler");
    }
    ShowException(failure);
}

void TApplication::Fire(const TNotifyEvent& event, QObject* sender)
{
    if (event)
        Dispatch([&] { event(sender); });
}

void TApplication::ShowException(const QString& message)
{
    NestingGuard guard(this);
    QString text = message;
    text += QLatin1Char('.');
    QWidget* owner = QApplication::activeWindow();
    if (!owner && mainForm_ && mainForm_->isVisible())
        owner = mainForm_;
    MessageBox(owner, text, title_, MB_ICONERROR);
}

void TApplication::SetShowHint(bool on) { showHint_ = on; }

bool TApplication::HelpContext(unsigned long context)
{
    return WinHelp(mainForm_, HelpFile, HELP_CONTEXT, context);
}

void TApplication::FocusArrived(QWidget* now)
{
    // Null means that no widget has the focus now, as when another program is in front. The
    // focused form is kept, so coming back to it fires no activation events.
    if (!now)
        return;
    AnnounceCurrentEntry(now);
    auto* form = qobject_cast<TForm*>(now->window());
    if (!form || form == focusedForm_)
        return;
    TForm* old = focusedForm_;
    focusedForm_ = form;
    // The events run as the next message, not inside Qt's focus handling.
    QPointer<TForm> oldForm(old), newForm(form);
    QMetaObject::invokeMethod(
        form,
        [oldForm, newForm] {
            if (oldForm)
                oldForm->FireDeactivate();
            if (newForm)
                newForm->FireActivate();
        },
        Qt::QueuedConnection);
}

void TApplication::DestroyForms()
{
    // The run is over with its forms; a new one starts without quit request.
    terminated_ = false;
    // Cleared before the forms are destroyed, so that code running during their destruction finds
    // no pointer to a form already gone. The forms then go in reverse order of creation, the main
    // form last.
    focusedForm_ = nullptr;
    mainForm_ = nullptr;
    while (!forms_.empty()) {
        forms_.back().reset();
        forms_.pop_back();
    }
}
