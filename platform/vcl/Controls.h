// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/vcl/Application.h"
#include "platform/vcl/ItemHeight.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

class TForm;

// Sets a control's bounds in its parent's client coordinates.
void SetBounds(QWidget* control, int left, int top, int width, int height);
// A font by face, pixel height and boldness, as the forms give them.
QFont MakeFont(const QString& face, int pixelHeight, bool bold);
// The caption without its mnemonic marker ("&Suchen" -> "Suchen").
QString StripMnemonic(const QString& caption);

// A static text. Sizes itself to its text unless AutoSize is off.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent);
    QString Caption() const { return caption_; }
    void SetCaption(QString caption);
    void SetAutoSize(bool on);
    bool AutoSize() const { return autoSize_; }
    // Opaque background in the given colour.
    void SetColor(const QColor& color);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCaption();

    QString caption_;
    // The window whose next paint shows the newest caption, while one waits.
    QPointer<QWidget> paintingWindow_;
    bool autoSize_ = true;
};

// A button that never takes the focus, with a picture and/or a caption whose
// mnemonic reaches it even while it is hidden.
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    TSpeedButton(QWidget* parent, TForm* form);
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }
    // A picture of two parts (normal, disabled).
    void SetGlyph(const QString& resourcePath);
    // The caption of a picture-only button, never shown: its name for
    // assistive technology, and its mnemonic ("S&peichern": Alt+P), which
    // presses the button only while it is shown. The button then also takes
    // the focus by Tab (not by a click), and Space or Enter presses it.
    void SetAccessibleCaption(const QString& caption);
    // Escape presses the button while it is shown.
    void SetCancel();
    // Presses the button as a click does (only while enabled).
    void Click();
    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TForm* form_;
    QString caption_;
};

class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool on) { setChecked(on); }
};

// An editable drop-down whose entries stay sorted (duplicates and empty
// entries kept); typing or picking changes only its text.
class TComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int Capacity = 32767;
    explicit TComboBox(QWidget* parent);
    QString Text() const { return currentText(); }
    void SetText(const QString& text);
    // Inserts at the sorted place; raises "Kann Zeile nicht einfügen" when full.
    void AddItem(const QString& item);
    void ClearItems();
    QStringList Items() const;
    // The height of the drop-down's entries for the current font; it
    // follows later fonts.
    void SetItemHeight(int height);
};

// A multi-line edit; its text separates lines with CR LF. Like the old edit
// control it takes input only up to MaxMemoFileSize bytes of its saved form
// (a line break two bytes, a character one): whatever the user's input
// brings beyond that (typed, pasted, dropped, set by a screen reader) is cut
// off, and a NUL character is dropped. The text the program sets is shown
// whole, also where it passes the limit; the user's input may then fill the
// memo up to that text's size, not beyond.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent);
    // Every character as the memo holds it, no blank or break replaced.
    QString Text() const;
    void SetText(const QString& text);

private:
    void holdToLimit();
    bool cutting_ = false; // a change of our own, not held to the limit
    QString held_;         // the raw text after the last change
    qsizetype heldAtMost_; // saved bytes the user's input may fill
};

// A raised frame.
class TBevel : public QFrame {
    Q_OBJECT
public:
    explicit TBevel(QWidget* parent);
};
