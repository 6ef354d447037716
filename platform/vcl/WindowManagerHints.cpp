// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/WindowManagerHints.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>

namespace {

// WM_SIZE_HINTS as ICCCM lays it out: flags, then 17 numbers.
enum : quint32 { PAspect = 1u << 7 };
// Indexes count 32-bit words of the property; the enumerators without a value run on from
// MinAspectX, so MaxAspectY is word 14.
enum Field { Flags = 0, MinAspectX = 11, MinAspectY, MaxAspectX, MaxAspectY, FieldCount = 18 };
using SizeHints = std::array<quint32, FieldCount>;

xcb_connection_t* Connection()
{
    // Null without an application object or on a platform other than X11; the rest of the code
    // takes that null as its test for X11.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

struct Aspect {
    QSize min, max;
};

// Puts the aspect into the window's size hints unless they carry it already.
void Apply(xcb_connection_t* c, xcb_window_t window, const Aspect& aspect)
{
    // Words the property does not deliver stay 0, so a missing or short one still gives a complete
    // set of hints.
    SizeHints hints{};
    const xcb_get_property_cookie_t cookie
        = xcb_get_property(c, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, FieldCount);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        // The request counts its length in 32-bit units, the reply reports bytes: 72 bytes make
        // the 18 words.
        const int have = xcb_get_property_value_length(reply) / 4;
        const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
        for (int i = 0; i < have && i < FieldCount; ++i)
            hints[i] = values[i];
        std::free(reply);
    }
    // The write below replaces the whole property, so the fields that are not about the aspect
    // must be carried over from what was read.
    SizeHints wanted = hints;
    if (aspect.min.isEmpty()) {
        wanted[Flags] &= ~quint32(PAspect);
    } else {
        wanted[Flags] |= PAspect;
        wanted[MinAspectX] = quint32(aspect.min.width());
        wanted[MinAspectY] = quint32(aspect.min.height());
        wanted[MaxAspectX] = quint32(aspect.max.width());
        wanted[MaxAspectY] = quint32(aspect.max.height());
    }
    // This test ends a loop: the write below raises a property event, nativeEventFilter answers it
    // with another Apply, and that one finds nothing to change.
    if (wanted == hints)
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        FieldCount, wanted.data());
    // xcb only queues the request; without the flush it could wait in the buffer.
    xcb_flush(c);
}

// Qt writes the size hints whole whenever a window's geometry or limits
// change; the aspect goes back in each time.
// One per application object, which owns it.
class AspectKeeper : public QObject, public QAbstractNativeEventFilter {
public:
    static AspectKeeper& instance()
    {
        // The pointer turns null when the application object deletes the keeper, so a later
        // application gets a fresh one. qApp must exist here; SetAspectHint makes sure of it
        // through Connection().
        static QPointer<AspectKeeper> keeper;
        if (!keeper) {
            keeper = new AspectKeeper(qApp);
            qApp->installNativeEventFilter(keeper);
        }
        return *keeper;
    }

    void set(xcb_window_t window, const Aspect& aspect)
    {
        // Forgetting the window stops later events from restoring the aspect; Apply still runs
        // with the empty one to clear a flag already set.
        if (aspect.min.isEmpty())
            aspects_.remove(window);
        else
            aspects_.insert(window, aspect);
        if (xcb_connection_t* c = Connection())
            Apply(c, window, aspect);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events that a client sent through SendEvent and is masked off before
        // the type is compared.
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        if (notify->atom != XCB_ATOM_WM_NORMAL_HINTS || notify->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        const auto it = aspects_.constFind(notify->window);
        if (it != aspects_.constEnd())
            if (xcb_connection_t* c = Connection())
                Apply(c, notify->window, it.value());
        return false;
    }

private:
    explicit AspectKeeper(QObject* owner) : QObject(owner) {}

    QHash<xcb_window_t, Aspect> aspects_;
};

} // namespace

void SetAspectHint(QWidget* window, QSize minAspect, QSize maxAspect)
{
    if (!Connection() || !window || !window->isWindow())
        return;
    // The native window is made here if it does not exist yet, so that
    // the request is in place before the window is first shown.
    window->winId();
    AspectKeeper::instance().set(xcb_window_t(window->windowHandle()->winId()), {minAspect, maxAspect});
}

bool WindowManagerResizes() { return Connection() != nullptr; }

bool PointerButtonHeld()
{
    xcb_connection_t* c = Connection();
    if (!c)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen)
        return false;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    if (!reply)
        return false;
    const quint16 buttons = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3
        | XCB_KEY_BUT_MASK_BUTTON_4 | XCB_KEY_BUT_MASK_BUTTON_5;
    // The reply's mask also holds modifier keys such as Shift, which must not count as a button.
    const bool held = (reply->mask & buttons) != 0;
    std::free(reply);
    return held;
}
