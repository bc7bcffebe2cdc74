// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/ScreenAwake.h"

#include <QPointer>
#include <QWidget>

struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

// Keeps the screen on through the display server itself, beside whatever
// desktop service took the request: a service's "yes" may reach no one (a
// portal with no back-end for this desktop), and nothing on the bus can end
// this hold. On X11 the server's own screen saver (and with
// it the display's power saving) is suspended through the MIT-SCREEN-SAVER
// extension; on Wayland the clock window's surface inhibits idle through the
// compositor's idle-inhibit protocol, where it offers one. Either is undone
// on release, and by the server itself if the program dies.
class TScreenAwakeDisplay : public TScreenAwake
{
    Q_OBJECT

public:
    enum class TWay { None, X11, Wayland };

    explicit TScreenAwakeDisplay(QWidget *AWindow, QObject *AParent = nullptr);
    ~TScreenAwakeDisplay() override;
    Q_DISABLE_COPY_MOVE(TScreenAwakeDisplay)

    bool Held() const { return FHeld != TWay::None; }
    TWay Way() const { return FHeld; }
    QString Holder() const override;

public slots:
    void SetInhibited(bool AValue) override;

private:
    bool SuspendX11(bool ASuspend);
    bool InhibitWayland(bool AInhibit);
    zwp_idle_inhibit_manager_v1 *WaylandManager();

    QPointer<QWidget> FWindow;
    TWay FHeld = TWay::None;
    // The compositor's globals are read once, on a queue of our own, so that
    // the toolkit's own events are left to it.
    bool FWaylandLooked = false;
    wl_display *FDisplay = nullptr;
    wl_event_queue *FQueue = nullptr;
    wl_display *FDisplayWrapper = nullptr;
    wl_registry *FRegistry = nullptr;
    zwp_idle_inhibit_manager_v1 *FManager = nullptr;
    zwp_idle_inhibitor_v1 *FInhibitor = nullptr;
};
