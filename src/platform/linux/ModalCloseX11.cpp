// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/ModalCloseX11.h"

#include "platform/ModalClose.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#ifdef BLINDVAKTEN_HAVE_XCB
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_intern_atom_cookie_t AskForAtom(xcb_connection_t *AConnection, const char *AName)
{
    // The 1 asks for the atom only if it already exists: a name nobody has interned comes back as
    // atom 0, and none is created. The length leaves out the terminating null.
    return xcb_intern_atom(AConnection, 1, std::uint16_t(std::strlen(AName)), AName);
}

// Waits for the reply to ACookie. A failed request gives 0, the same value as an atom that does
// not exist, so callers have one case to test.
std::uint32_t AtomOf(xcb_connection_t *AConnection, xcb_intern_atom_cookie_t ACookie)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(AConnection, ACookie, nullptr);
    if (reply == nullptr)
        return 0;
    const std::uint32_t atom = reply->atom;
    // The reply is allocated by xcb and belongs to the caller, so the atom is copied out first.
    std::free(reply);
    return atom;
}

} // namespace
#endif

std::unique_ptr<QAbstractNativeEventFilter> MakeModalCloseFilter(QWidget *AWindow)
{
    return std::make_unique<TModalCloseX11>(AWindow);
}

TModalCloseX11::TModalCloseX11(QWidget *AWindow) : FWindow(AWindow)
{
#ifdef BLINDVAKTEN_HAVE_XCB
    // A platform can offer the X11 interface with no X connection behind it
    // (the offscreen one does): then there is nothing to watch.
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return;
    // Both questions go out before the first answer is awaited: one round
    // trip to the X server at start-up, not two.
    const xcb_intern_atom_cookie_t protocols = AskForAtom(connection, "WM_PROTOCOLS");
    const xcb_intern_atom_cookie_t deleteWindow = AskForAtom(connection, "WM_DELETE_WINDOW");
    FProtocolsAtom = AtomOf(connection, protocols);
    FDeleteWindowAtom = AtomOf(connection, deleteWindow);
#endif
}

bool TModalCloseX11::nativeEventFilter(const QByteArray &AEventType, void *AMessage, qintptr *AResult)
{
    Q_UNUSED(AResult);
#ifdef BLINDVAKTEN_HAVE_XCB
    // The atom stays 0 without an X connection or when its lookup failed; the filter then lets
    // everything through.
    if (FDeleteWindowAtom == 0 || FWindow.isNull() || AEventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(AMessage);
    // The top bit marks an event sent by another client: 161 & 0x7f gives 33, a client message.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *message = static_cast<const xcb_client_message_event_t *>(AMessage);
    // WM_PROTOCOLS messages also carry other requests, such as pings; the first data word tells
    // which one this is.
    if (message->window != FWindow->winId() || message->type != FProtocolsAtom
        || message->data.data32[0] != FDeleteWindowAtom)
        return false;
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (dialog == nullptr)
        return false;
    dialog->reject();
    // Queued, so the window closes from the event loop after this filter has returned; if the
    // window is destroyed before that, Qt drops the call.
    QMetaObject::invokeMethod(FWindow.data(), &QWidget::close, Qt::QueuedConnection);
    // Qt handles the message no further.
    return true;
#else
    Q_UNUSED(AEventType);
    Q_UNUSED(AMessage);
    return false;
#endif
}
