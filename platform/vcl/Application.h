// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/rtl/Exception.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTranslator>
#include <functional>
#include <memory>
#include <new>
#include <vector>

class QEventLoop;
class QWidget;
class TForm;

// Handlers take their sender, as on the old component library.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// The application object: title, forms, the main loop with its quit request,
// message turns, tooltips, help calls and the one dispatch point that turns
// an escaping exception into the standard error box.
class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The program file's name without directory and extension, first
    // character as stored, the rest lower case.
    QString Title() const { return title_; }
    static QString TitleFromModuleName(const QString& moduleFileName);

    // Creates a form, owned by the application; the first one created
    // becomes the main form. The reference is assigned once the form is
    // constructed (its creation steps use the form itself, not the
    // reference); it stays null when the construction fails.
    template <class F>
    void CreateForm(F*& reference) {
        reference = nullptr;
        auto form = std::make_unique<F>();
        reference = form.get();
        adoptForm(std::move(form));
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and runs the main loop until the quit request has
    // been taken up there. Destroys the forms afterwards.
    void Run();
    // One message turn: everything queued is handled, then it returns.
    void ProcessMessages();
    // Waits at most maxMilliseconds for the next message and handles what
    // arrived: a pause between message turns that keeps the window working.
    void WaitForMessage(int maxMilliseconds);
    // A wait for a call that may hang (a dead network or FUSE mount) takes
    // one message turn here: the window paints, and STOP, the menu and Ende
    // work. False once the waiting operation was given up (STOP) or the
    // quit request noted: the wait then ends at once.
    bool TakeWaitTurn();
    // Notes the quit request; it takes effect back in the main loop.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Every handler runs through here. An exception that escapes it is shown
    // in the standard error box and the program goes on.
    void Dispatch(const std::function<void()>& handler);
    void Fire(const TNotifyEvent& event, QObject* sender);
    void ShowException(const QString& message);
    // Depth of handlers and modal loops currently running (0: main loop).
    int Nesting() const { return nesting_; }

    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool on);

    QString HelpFile;
    bool HelpContext(unsigned long context);

    // The focused window of the activation rule (see TForm).
    TForm* FocusedForm() const { return focusedForm_; }
    void SetFocusedFormSilently(TForm* form) { focusedForm_ = form; }
    void FocusArrived(QWidget* now);

    // Test support: drop all forms without running the loop.
    void DestroyForms();

private:
    struct NestingGuard;
    void adoptForm(std::unique_ptr<TForm> form);
    void takeUpQuitRequest();

    QString title_;
    bool terminated_ = false;
    bool showHint_ = true;
    int nesting_ = 0;
    TForm* mainForm_ = nullptr;
    TForm* focusedForm_ = nullptr;
    std::vector<std::unique_ptr<TForm>> forms_;
    QEventLoop* mainLoop_ = nullptr;
    class HintFilter;
    std::unique_ptr<QObject> hintFilter_;
    // Qt's own texts in German while the application lives; null without them.
    std::unique_ptr<QTranslator> qtGermanTexts_;
};

extern TApplication* Application;
