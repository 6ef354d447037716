// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Forms.h"
#include "platform/vcl/PlainKey.h"

#include "platform/win/ModalFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>

// A top-level window that keeps its client area below an optional menu bar, can run modally, and
// offers handlers for special keys. Size and menu changes end in layoutFrame, which places both
// parts. ShowModal turns its own event loop until ModalResult is set or the window disappears, and
// Close ends that loop by setting the result. The key handlers return true for a key they take;
// with overrideOnly they claim it without acting, otherwise the action goes through
// Application->Dispatch.
TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window), client_(new QWidget(this))
{
    client_->setObjectName(QStringLiteral("client"));
    client_->setAutoFillBackground(true);
}

TForm::~TForm() = default;

void TForm::SetMenu(QMenuBar* menu)
{
    menu_ = menu;
    menu_->setParent(this);
    menu_->setNativeMenuBar(false);
    // The menu bar is the system's, drawn in its menu font: the window's
    // font, and whatever scales it, leaves it alone.
    QFont menuFont = QApplication::font(menu_);
    // Marks every font attribute as set explicitly, so that nothing is inherited from the window's
    // font when that changes.
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
    menu_->setFont(menuFont);
    layoutFrame();
}

int TForm::ClientWidth() const { return client_->width(); }
int TForm::ClientHeight() const { return client_->height(); }

void TForm::SetClientSize(int width, int height)
{
    // The menu's height depends on the width, since its entries may wrap. With a menu 22 high, a
    // client size of 400 by 300 makes a window of 400 by 322.
    const int menuHeight = menu_ ? menu_->heightForWidth(width) : 0;
    resize(width, height + qMax(0, menuHeight));
    // Qt holds back the resize event of a hidden window until it is shown; without this call
    // ClientWidth and ClientHeight would give old values until then.
    layoutFrame();
}

// move() places the frame, so the other coordinate has to come from frameGeometry; geometry()
// would shift the window by its border or title bar.
void TForm::SetLeft(int left) { move(left, frameGeometry().top()); }
void TForm::SetTop(int top) { move(frameGeometry().left(), top); }
int TForm::Left() const { return frameGeometry().left(); }
int TForm::Top() const { return frameGeometry().top(); }

void TForm::SetActiveControl(QWidget* control)
{
    activeControl_ = control;
    if (control && isVisible())
        control->setFocus(Qt::OtherFocusReason);
}

QWidget* TForm::ActiveControl() const { return activeControl_; }

void TForm::layoutFrame()
{
    int top = 0;
    if (menu_) {
        const int menuHeight = qMax(0, menu_->heightForWidth(width()));
        menu_->setGeometry(0, 0, width(), menuHeight);
        top = menuHeight;
    }
    client_->setGeometry(0, top, width(), height() - top);
}

void TForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutFrame();
    emit resized();
}

void TForm::watchForMinimise()
{
    QWindow* handle = windowHandle();
    // The native window exists only once the form has been shown. One that is already watched is
    // skipped, so repeated modal showings register it once, while a newly created one is picked
    // up.
    if (!handle || handle == watchedWindow_)
        return;
    watchedWindow_ = handle;
    KeepModalInSight(this);
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing sets the focus here; later show events leave it where the user had
    // it. Show() sets it each time.
    if (activeControl_ && !shownOnce_)
        activeControl_->setFocus(Qt::ActiveWindowFocusReason);
    shownOnce_ = true;
}

void TForm::Show()
{
    show();
    raise();
    activateWindow();
    if (activeControl_)
        activeControl_->setFocus(Qt::ActiveWindowFocusReason);
}

int TForm::ShowModal()
{
    TForm* noted = Application->FocusedForm();
    Application->SetFocusedFormSilently(this);
    // A result left from an earlier showing would end the loop at once.
    ModalResult = mrNone;
    modal_ = true;
    // Qt applies a modality only when the window is next shown, so it is set before Show() and
    // taken back after hide().
    setWindowModality(Qt::ApplicationModal);
    SetModalOwner(this, noted ? noted : Application->MainForm());
    Show();
    watchForMinimise();
    FireActivate();
    QEventLoop loop;
    // A window hidden by other means ends the loop too; it then has no result and counts as
    // cancelled.
    const auto ended = [this] { return ModalResult != mrNone || !isVisible(); };
    while (!ended())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    if (ModalResult == mrNone)
        ModalResult = mrCancel;
    modal_ = false;
    hide();
    setWindowModality(Qt::NonModal);
    Application->SetFocusedFormSilently(noted);
    if (noted)
        noted->activateWindow();
    return ModalResult;
}

void TForm::Close()
{
    // A modal form does not ask OnCloseQuery; ShowModal sees the result and does the hiding
    // itself.
    if (modal_) {
        ModalResult = mrCancel;
        return;
    }
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    if (!canClose)
        return;
    if (Application->MainForm() == this)
        Application->Terminate();
    else
        hide();
}

void TForm::closeEvent(QCloseEvent* event)
{
    // The window stays until the quit request is taken up in the main loop.
    event->ignore();
    Application->Dispatch([this] { Close(); });
}

void TForm::FormConstructed()
{
    Application->Fire(OnCreate, this);
}

void TForm::FireActivate() { Application->Fire(OnActivate, this); }
void TForm::FireDeactivate() { Application->Fire(OnDeactivate, this); }

void TForm::RegisterMnemonic(QChar letter, std::function<void()> press)
{
    mnemonics_.insert(letter.toUpper(), std::move(press));
}

bool TForm::HandleMnemonic(QKeyEvent* key, bool overrideOnly)
{
    // Alt must be the only modifier apart from the keypad flag, so Ctrl+Alt combinations pass on.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return false;
    if (key->key() == Qt::Key_F4) {
        // Alt+F4 closes the window as the system menu's Close does, also
        // where no window manager offers it.
        key->accept();
        if (!overrideOnly)
            Application->Dispatch([this] { Close(); });
        return true;
    }
    if (mnemonics_.isEmpty())
        return false;
    // A letter key gives one character, such as "A"; a key such as F5 gives two and is no
    // mnemonic.
    const QString text = QKeySequence(key->key()).toString();
    if (text.size() != 1)
        return false;
    auto it = mnemonics_.constFind(text.at(0).toUpper());
    if (it == mnemonics_.constEnd())
        return false;
    key->accept();
    if (!overrideOnly) {
        // A copy, so that the function stays alive even if the press changes the mnemonics.
        const auto press = it.value();
        Application->Dispatch(press);
    }
    return true;
}

void TForm::RegisterCancel(QWidget* control, std::function<void()> press)
{
    cancelControl_ = control;
    cancelPress_ = std::move(press);
}

bool TForm::HandleCancelKey(QKeyEvent* key, bool overrideOnly)
{
    if (!IsPlainKey(*key, Qt::Key_Escape) || !cancelControl_ || !cancelControl_->isVisible() || !cancelControl_->isEnabled())
        return false;
    key->accept();
    if (!overrideOnly)
        Application->Dispatch(cancelPress_);
    return true;
}

bool TForm::HandleMenuKey(QKeyEvent* key, bool overrideOnly)
{
    if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !menu_
        || !menu_->isVisible())
        return false;
    key->accept();
    if (overrideOnly)
        return true;
    // Qt's menu bar offers its keyboard mode only to a lone Alt, pressed and
    // released; F10 hands it one, from the focused control up to the window
    // where the menu bar watches, as a real key goes.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    for (const QEvent::Type type : {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent alt(type, Qt::Key_Alt, Qt::AltModifier);
        alt.ignore();
        QCoreApplication::sendEvent(target, &alt);
    }
    return true;
}

bool TForm::HandleKeyPreview(QKeyEvent* key)
{
    if (!KeyPreview || !OnKeyDown || !isActiveWindow())
        return false;
    quint16 code = 0;
    // Both Enter keys become 13; letters and digits keep their Qt value, so A is 65.
    switch (key->key()) {
    case Qt::Key_Escape: code = 27; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: code = 13; break;
    default: code = quint16(key->key() & 0xFFFF); break;
    }
    int shift = 0;
    if (key->modifiers() & Qt::ShiftModifier) shift |= int(TShiftState::Shift);
    if (key->modifiers() & Qt::AltModifier) shift |= int(TShiftState::Alt);
    if (key->modifiers() & Qt::ControlModifier) shift |= int(TShiftState::Ctrl);
    const quint16 before = code;
    // The handler changes the local code by reference, and the result is read right after, so this
    // relies on Dispatch running it before returning. Escape goes in as 27; if it comes back as 0,
    // the key is consumed.
    Application->Dispatch([&] { OnKeyDown(this, code, shift); });
    // A handler that clears the key has consumed it.
    return code == 0 && before != 0;
}
