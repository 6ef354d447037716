// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/vcl/Forms.h"

#include <QElapsedTimer>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <vector>

// The form resizer: sizes the client area for the screen at creation, keeps
// the client area's proportions on resize and scales every control and the
// fonts with it. It takes over the form's creation and activation events and
// calls the handlers named in GTOnCreate and GTOnActivate after its own work.
class GTForm : public QObject {
    Q_OBJECT
public:
    explicit GTForm(TForm* form);

    // Settings. Design screen "width-margin" and "height-margin".
    QString GTDesignW = QStringLiteral("800-7");
    QString GTDesignH = QStringLiteral("600-13");
    int GTClientWidth = 632;
    int GTClientHeight = 434;
    bool SameSize = false;
    int RtMinimumWidth = 0, RtMaximumWidth = 0, RtMinimumHeight = 0, RtMaximumHeight = 0;
    int RtDisplayWidth = 0, RtDisplayHeight = 0;
    bool GTUpdate = false;
    TNotifyEvent GTOnCreate;
    TNotifyEvent GTOnActivate;

    // The rounding of the margins: nearest pixel.
    static int ScaledMargin(int margin, int screenExtent, int designExtent);

private:
    struct Recorded {
        QPointer<QWidget> control;
        QRect bounds;
        int fontPixels;
    };
    bool eventFilter(QObject* watched, QEvent* event) override;
    void creationWork(QObject* sender);
    void activationWork(QObject* sender);
    void formResized();
    // Holds the client area to the recorded proportion, measured from the
    // size it had when the last resize settled.
    void settle();
    void askWindowManagerForProportion();
    // Sizes the client area; what the window manager answers to it within
    // a while is laid out as it comes.
    void requestClientSize(int width, int height);
    bool answering() const;
    void scaleTo(int clientWidth, int clientHeight);
    // The control's font, narrowed where its text would not fit its width.
    static QFont fittedToRoom(QWidget* control, const QFont& font, int width);
    void applyRecorded();

    TForm* form_;
    std::vector<Recorded> layout_;
    int recordedWidth_ = 0, recordedHeight_ = 0, recordedFontPixels_ = 0;
    double ratio_ = 0;
    int lastWidth_ = 0, lastHeight_ = 0;
    int settledWidth_ = 0, settledHeight_ = 0;
    // Watches for the end of a resize by the window manager.
    QTimer endOfUserResize_;
    QElapsedTimer sinceResize_;
    QElapsedTimer sinceRequest_;
    bool activatedOnce_ = false;
    bool adjusting_ = false;
};
