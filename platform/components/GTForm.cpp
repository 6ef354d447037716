// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/components/GTForm.h"

#include "platform/vcl/Controls.h"
#include "platform/vcl/FontFit.h"
#include "platform/vcl/WindowManagerHints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {
// "800-7" -> {800, 7}
std::pair<int, int> DesignAndMargin(const QString& setting)
{
    const QStringList parts = setting.split(QLatin1Char('-'));
    return {parts.value(0).toInt(), parts.value(1).toInt()};
}

int PixelsOf(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 96.0 / 72.0);
}

// How often the end of a resize by the window manager is looked for, and
// how long it must have been quiet: a window manager resizes in several
// messages (the new size, then the new state such as maximised), and as
// the user drags, in many.
constexpr int UserResizePollMs = 50;
constexpr int UserResizeQuietMs = 150;
// Half a percent beyond the range of proportions the window manager is
// asked to keep: room for the rounding of sizes to whole pixels.
constexpr int AspectTolerance = 200;
// How long after a size of its own the resizer takes what the window
// manager makes of it as its answer, to be laid out as it comes and never
// corrected: a window manager that rounds, constrains or scales the size
// differently would otherwise be answered again, and the two would resize
// the window in turn without end.
constexpr int AnswerMs = 2000;
}

GTForm::GTForm(TForm* form) : QObject(form), form_(form)
{
    // Whatever the form's own events carry moves into the settings.
    GTOnCreate = std::move(form->OnCreate);
    GTOnActivate = std::move(form->OnActivate);
    form->OnCreate = [this](QObject* sender) { creationWork(sender); };
    form->OnActivate = [this](QObject* sender) { activationWork(sender); };
    connect(form, &TForm::resized, this, &GTForm::formResized);
    form->installEventFilter(this);
    endOfUserResize_.setInterval(UserResizePollMs);
    connect(&endOfUserResize_, &QTimer::timeout, this, [this] {
        if (PointerButtonHeld() || sinceResize_.elapsed() < UserResizeQuietMs)
            return;
        endOfUserResize_.stop();
        settle();
    });
}

bool GTForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_ && event->type() == QEvent::Show)
        askWindowManagerForProportion();
    return QObject::eventFilter(watched, event);
}

void GTForm::askWindowManagerForProportion()
{
    if (layout_.empty())
        return;
    const int menuHeight = form_->height() - form_->ClientHeight();
    // The window manager sees the whole window, menu bar included, whose
    // proportion changes with its size: from the client area's own at a
    // large size to that of a window shrunk to a third (where the resizer
    // goes back to its layout of creation). Every size the resizer settles
    // on lies in that range, so the two never correct each other in turn.
    SetAspectHint(form_, {recordedWidth_ * (AspectTolerance - 1), (recordedHeight_ + 3 * menuHeight) * AspectTolerance},
                  {recordedWidth_ * (AspectTolerance + 1), recordedHeight_ * AspectTolerance});
}

int GTForm::ScaledMargin(int margin, int screenExtent, int designExtent)
{
    return int(std::lround(double(margin) * screenExtent / designExtent));
}

void GTForm::creationWork(QObject* sender)
{
    const QRect screen = (form_->screen() ? form_->screen() : QGuiApplication::primaryScreen())->geometry();
    const auto [designW, marginW] = DesignAndMargin(GTDesignW);
    const auto [designH, marginH] = DesignAndMargin(GTDesignH);
    int right = 0, bottom = 0;
    const auto controls = form_->Client()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls) {
        right = qMax(right, control->x() + control->width());
        bottom = qMax(bottom, control->y() + control->height());
    }
    const int width = right + ScaledMargin(marginW, screen.width(), designW);
    const int height = bottom + ScaledMargin(marginH, screen.height(), designH);
    requestClientSize(width, height);

    recordedWidth_ = lastWidth_ = settledWidth_ = form_->ClientWidth();
    recordedHeight_ = lastHeight_ = settledHeight_ = form_->ClientHeight();
    ratio_ = double(recordedHeight_) / recordedWidth_;
    recordedFontPixels_ = PixelsOf(form_->font());
    layout_.clear();
    for (QWidget* control : controls)
        layout_.push_back({control, control->geometry(), PixelsOf(control->font())});
    if (GTOnCreate)
        GTOnCreate(sender);
}

void GTForm::activationWork(QObject* sender)
{
    if (!activatedOnce_) {
        activatedOnce_ = true;
        applyRecorded();
    }
    if (GTOnActivate)
        GTOnActivate(sender);
}

void GTForm::applyRecorded()
{
    if (layout_.empty())
        return;
    requestClientSize(recordedWidth_, recordedHeight_);
    scaleTo(recordedWidth_, recordedHeight_);
    settledWidth_ = recordedWidth_;
    settledHeight_ = recordedHeight_;
}

void GTForm::formResized()
{
    if (adjusting_ || layout_.empty())
        return;
    const int width = form_->ClientWidth();
    const int height = form_->ClientHeight();
    if (width == lastWidth_ && height == lastHeight_)
        return;
    if (!WindowManagerResizes()) {
        settle();
        return;
    }
    // The user is at work: what comes now answers the user, not us.
    if (PointerButtonHeld())
        sinceRequest_.invalidate();
    // A size of our own now would fight the window manager (and, on X11,
    // can move the frame while it drags): the controls follow at once, the
    // proportion once the window manager is done.
    scaleTo(width, height);
    sinceResize_.start();
    if (!endOfUserResize_.isActive())
        endOfUserResize_.start();
}

void GTForm::settle()
{
    int width = form_->ClientWidth();
    int height = form_->ClientHeight();
    if (form_->isMaximized() || form_->isFullScreen()) {
        scaleTo(width, height);
        settledWidth_ = width;
        settledHeight_ = height;
        return;
    }
    if (width <= recordedWidth_ / 3 || height <= recordedHeight_ / 3) {
        // Shrunk to a third or less: back to the layout of creation.
        applyRecorded();
        return;
    }
    if (!answering()) {
        if (width != settledWidth_)
            height = int(std::lround(width * ratio_));
        else
            width = int(std::lround(height / ratio_));
        if (width != form_->ClientWidth() || height != form_->ClientHeight())
            requestClientSize(width, height);
    }
    scaleTo(width, height);
    settledWidth_ = width;
    settledHeight_ = height;
}

void GTForm::requestClientSize(int width, int height)
{
    adjusting_ = true;
    form_->SetClientSize(width, height);
    adjusting_ = false;
    sinceRequest_.start();
}

bool GTForm::answering() const
{
    return WindowManagerResizes() && sinceRequest_.isValid() && sinceRequest_.elapsed() < AnswerMs;
}

QFont GTForm::fittedToRoom(QWidget* control, const QFont& font, int width)
{
    // A label that sizes itself to its text keeps within the width it was
    // designed with, as its frame does.
    if (auto* label = qobject_cast<TLabel*>(control); label && label->AutoSize())
        return FittedFont(font, label->Caption(), width);
    if (auto* box = qobject_cast<TCheckBox*>(control)) {
        const QString text = StripMnemonic(box->text());
        const int besideText = box->sizeHint().width() - QFontMetrics(box->font()).horizontalAdvance(text);
        return FittedFont(font, text, width - besideText);
    }
    return font;
}

void GTForm::scaleTo(int clientWidth, int clientHeight)
{
    lastWidth_ = clientWidth;
    lastHeight_ = clientHeight;
    const double sx = double(clientWidth) / recordedWidth_;
    const double sy = double(clientHeight) / recordedHeight_;
    for (const Recorded& r : layout_) {
        if (!r.control)
            continue;
        const int left = int(std::lround(r.bounds.left() * sx));
        const int top = int(std::lround(r.bounds.top() * sy));
        const int right = int(std::lround((r.bounds.left() + r.bounds.width()) * sx));
        const int bottom = int(std::lround((r.bounds.top() + r.bounds.height()) * sy));
        r.control->setGeometry(left, top, right - left, bottom - top);
    }
    // Fonts follow the smaller of the two scales (a maximised window has
    // another proportion), rounded down: a text never grows faster than the
    // control or frame around it, so what fits at design size fits at all.
    const double sf = std::min(sx, sy);
    const auto scaledPixels = [sf](int pixels) { return qMax(1, int(std::floor(pixels * sf + 1e-9))); };
    QFont font = form_->font();
    font.setPixelSize(scaledPixels(recordedFontPixels_));
    form_->setFont(font);
    for (const Recorded& r : layout_) {
        if (!r.control)
            continue;
        QFont own = r.control->font();
        own.setPixelSize(scaledPixels(r.fontPixels));
        r.control->setFont(fittedToRoom(r.control, own, r.control->width()));
        // A label that sizes itself to its text keeps doing so at every scale.
        if (auto* label = qobject_cast<TLabel*>(r.control.data()); label && label->AutoSize())
            label->resize(label->sizeHint());
    }
}
