// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/ScreenAwakeDisplay.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "idle-inhibit-unstable-v1-client-protocol.h"

namespace {

// Keeps the screen on by one of two routes, chosen by Qt's platform name, and records in FHeld
// which one succeeded so that release undoes the same one. The X11 route works on Qt's own
// connection and stores nothing else. The Wayland route first looks up the compositor's
// idle-inhibit manager, which the registry callback here writes straight into FManager, then
// creates an inhibitor on the window's surface. The destructor releases the hold before it takes
// down the Wayland objects.
void RegistryGlobal(void *AData, wl_registry *ARegistry, uint32_t AName, const char *AInterface, uint32_t)
{
    auto **manager = static_cast<zwp_idle_inhibit_manager_v1 **>(AData);
    // The first match wins: a second announcement of the interface would otherwise overwrite the
    // pointer and leak the first proxy.
    if (*manager == nullptr && std::strcmp(AInterface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
        *manager = static_cast<zwp_idle_inhibit_manager_v1 *>(
            wl_registry_bind(ARegistry, AName, &zwp_idle_inhibit_manager_v1_interface, 1));
}

void RegistryGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener RegistryListener = {RegistryGlobal, RegistryGlobalRemove};

} // namespace

TScreenAwakeDisplay::TScreenAwakeDisplay(QWidget *AWindow, QObject *AParent) : TScreenAwake(AParent), FWindow(AWindow)
{
}

TScreenAwakeDisplay::~TScreenAwakeDisplay()
{
    // Must come first: the release needs FDisplay, and the inhibitor should go before the manager
    // that made it.
    SetInhibited(false);
    if (FManager != nullptr)
        zwp_idle_inhibit_manager_v1_destroy(FManager);
    if (FRegistry != nullptr)
        wl_registry_destroy(FRegistry);
    if (FDisplayWrapper != nullptr)
        wl_proxy_wrapper_destroy(FDisplayWrapper);
    // Goes after the registry, manager and wrapper, since a queue must outlive the proxies
    // attached to it.
    if (FQueue != nullptr)
        wl_event_queue_destroy(FQueue);
    // The display is Qt's, so it is flushed to send the destroy requests but not disconnected.
    if (FDisplay != nullptr)
        wl_display_flush(FDisplay);
}

void TScreenAwakeDisplay::SetInhibited(bool AValue)
{
    // A failed attempt leaves FHeld at None, so a later call with true tries again.
    if (AValue == Held())
        return;
    if (!AValue) {
        if (FHeld == TWay::X11)
            SuspendX11(false);
        else if (FHeld == TWay::Wayland)
            InhibitWayland(false);
        FHeld = TWay::None;
        return;
    }
    const QString platform = QGuiApplication::platformName();
    // FHeld changes only on success; on another platform, or after a refusal, nothing is held.
    if (platform == QLatin1String("xcb") && SuspendX11(true))
        FHeld = TWay::X11;
    else if (platform.startsWith(QLatin1String("wayland")) && InhibitWayland(true))
        FHeld = TWay::Wayland;
}

QString TScreenAwakeDisplay::Holder() const
{
    switch (FHeld) {
    case TWay::X11:
        return QStringLiteral("the X server (MIT-SCREEN-SAVER)");
    case TWay::Wayland:
        return QStringLiteral("the Wayland compositor (idle inhibit)");
    case TWay::None:
        break;
    }
    return QString();
}

// The suspension is the client's: the server counts it per connection and
// ends it when the connection closes, so a crash leaves no screen kept on.
bool TScreenAwakeDisplay::SuspendX11(bool ASuspend)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return false;
    // Only taking the hold needs these checks: a release happens only after they have passed.
    if (ASuspend) {
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
        if (extension == nullptr || !extension->present)
            return false;
        // Suspending came with version 1.1 of the extension.
        xcb_screensaver_query_version_reply_t *version =
            xcb_screensaver_query_version_reply(connection, xcb_screensaver_query_version(connection, 1, 1), nullptr);
        // Version 1.0 fails, while 1.1 and 2.0 pass; a missing reply counts as unsupported.
        const bool suspends = version != nullptr
            && (version->server_major_version > 1
                || (version->server_major_version == 1 && version->server_minor_version >= 1));
        std::free(version);
        if (!suspends)
            return false;
    }
    xcb_screensaver_suspend(connection, ASuspend ? 1 : 0);
    // xcb only queues the request, so without the flush it could sit unsent.
    xcb_flush(connection);
    return true;
}

zwp_idle_inhibit_manager_v1 *TScreenAwakeDisplay::WaylandManager()
{
    // A failed lookup is remembered too, as a null manager.
    if (FWaylandLooked)
        return FManager;
    FWaylandLooked = true;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (native == nullptr)
        return nullptr;
    FDisplay = static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
    if (FDisplay == nullptr)
        return nullptr;
    FQueue = wl_display_create_queue(FDisplay);
    // The registry inherits its queue from the wrapper, so its events land on FQueue from the
    // start, while Qt's display keeps its own queue.
    FDisplayWrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(FDisplay));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(FDisplayWrapper), FQueue);
    FRegistry = wl_display_get_registry(FDisplayWrapper);
    wl_registry_add_listener(FRegistry, &RegistryListener, &FManager);
    // Blocks until the compositor has announced its globals, so FManager is set by the return if
    // the interface is offered.
    wl_display_roundtrip_queue(FDisplay, FQueue);
    return FManager;
}

bool TScreenAwakeDisplay::InhibitWayland(bool AInhibit)
{
    if (!AInhibit) {
        if (FInhibitor != nullptr) {
            zwp_idle_inhibitor_v1_destroy(FInhibitor);
            FInhibitor = nullptr;
            wl_display_flush(FDisplay);
        }
        return true;
    }
    // The window is checked first, so the single lookup is not made before there is a native
    // window.
    if (FWindow.isNull() || FWindow->windowHandle() == nullptr || WaylandManager() == nullptr)
        return false;
    // The surface of the clock's window: the compositor keeps the screen on
    // while that surface is shown.
    auto *surface = static_cast<wl_surface *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", FWindow->windowHandle()));
    if (surface == nullptr)
        return false;
    FInhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(FManager, surface);
    wl_display_flush(FDisplay);
    // Non-null means the proxy was created locally; the compositor sends no confirmation.
    return FInhibitor != nullptr;
}
