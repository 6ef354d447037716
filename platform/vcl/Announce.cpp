// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

const char AnnouncerName[] = "qt_announcement";

// An invisible control that holds one announcement.
// Orca 43 speaks a notification whenever one is shown, whether or not it
// has the focus; a label's change of text it speaks only for the focused
// control, and live regions and announcement events it reads only in web
// content.
class Announcer : public QWidget {
public:
    explicit Announcer(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QString::fromLatin1(AnnouncerName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    QString text;
    quint64 serial = 0;
};

class AnnouncerAccessible : public QAccessibleWidget {
public:
    explicit AnnouncerAccessible(Announcer* announcer) : QAccessibleWidget(announcer, QAccessible::Notification) {}
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<Announcer*>(widget())->text;
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* AnnouncerFactory(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && object->objectName() == QLatin1String(AnnouncerName))
        if (auto* announcer = dynamic_cast<Announcer*>(object))
            return new AnnouncerAccessible(announcer);
    return nullptr;
}

// A screen reader reads the text some time after it hears of the showing,
// when a short run may have announced its end already: each announcement
// gets a notification of its own, the oldest of a few taken again.
constexpr int Notifications = 8;

Announcer* NextAnnouncer(QWidget* parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(AnnouncerFactory);
        return true;
    }();
    Q_UNUSED(installed);
    static quint64 serial = 0;
    Announcer* oldest = nullptr;
    int count = 0;
    // The class has no meta-object of its own: found by name, then by type.
    for (QWidget* child :
         parent->findChildren<QWidget*>(QString::fromLatin1(AnnouncerName), Qt::FindDirectChildrenOnly)) {
        if (auto* announcer = dynamic_cast<Announcer*>(child)) {
            ++count;
            if (!oldest || announcer->serial < oldest->serial)
                oldest = announcer;
        }
    }
    Announcer* next = count < Notifications ? new Announcer(parent) : oldest;
    next->serial = ++serial;
    return next;
}

} // namespace

void Announce(QWidget* control, const QString& text)
{
    if (!control)
        return;
    // Beside the control, so the window itself keeps its own children.
    Announcer* announcer = NextAnnouncer(control->isWindow() ? control : control->parentWidget());
    announcer->text = text;
    // The screen reader reads the name when it hears of the showing; while
    // none listens, Qt sends neither.
    QAccessibleEvent named(announcer, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(announcer, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
