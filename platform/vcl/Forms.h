// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/vcl/Application.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>

class QMenuBar;

// Results of a modal showing.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

enum class TShiftState { None = 0, Shift = 1, Alt = 2, Ctrl = 4 };
using TKeyEvent = std::function<void(QObject* Sender, quint16& Key, int Shift)>;
using TCloseQueryEvent = std::function<void(QObject* Sender, bool& CanClose)>;

// A window of the program. Its controls live in the client area, which lies
// below the menu bar; the window is the client area plus the menu bar.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    QWidget* Client() const { return client_; }
    void SetMenu(QMenuBar* menu);
    QMenuBar* Menu() const { return menu_; }

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientSize(int width, int height);
    // The window's frame position on the screen.
    void SetLeft(int left);
    void SetTop(int top);
    int Left() const;
    int Top() const;

    // The control that gets the focus when the window is shown.
    void SetActiveControl(QWidget* control);
    QWidget* ActiveControl() const;

    // Shows the window (non-modal); the main form becomes visible this way.
    void Show();
    // Shows the window modally until ModalResult is set; hides it then.
    int ShowModal();
    int ModalResult = mrNone;
    bool IsModal() const { return modal_; }
    // Closes as the old library did: a modal window ends its showing with
    // the cancel result, the main window sends the quit request, any other
    // window is hidden.
    void Close();

    // The creation event fires once, at the end of the window's
    // construction, inside the framework's guard.
    TNotifyEvent OnCreate;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseQueryEvent OnCloseQuery;
    bool KeyPreview = false;
    TKeyEvent OnKeyDown;

    // Control mnemonics: Alt+letter presses the control, also while it is
    // hidden, and is served before the menu bar's mnemonics.
    void RegisterMnemonic(QChar letter, std::function<void()> press);
    bool HandleMnemonic(QKeyEvent* key, bool overrideOnly);
    // Escape presses the control while it is shown and enabled (as the old
    // library's cancel button); otherwise the key goes on as usual.
    void RegisterCancel(QWidget* control, std::function<void()> press);
    bool HandleCancelKey(QKeyEvent* key, bool overrideOnly);
    // F10 puts the menu bar into its keyboard mode, as a lone Alt does.
    bool HandleMenuKey(QKeyEvent* key, bool overrideOnly);
    bool HandleKeyPreview(QKeyEvent* key);

    void FireActivate();
    void FireDeactivate();

signals:
    void resized();

protected:
    // Called by derived forms at the end of their construction.
    void FormConstructed();
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutFrame();
    void watchForMinimise();

    QWidget* client_;
    QMenuBar* menu_ = nullptr;
    QWidget* activeControl_ = nullptr;
    // The native window whose state is watched while the window is modal.
    QPointer<QWindow> watchedWindow_;
    bool modal_ = false;
    bool shownOnce_ = false;
    QMap<QChar, std::function<void()>> mnemonics_;
    QPointer<QWidget> cancelControl_;
    std::function<void()> cancelPress_;
};
