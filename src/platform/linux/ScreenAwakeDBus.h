// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include "platform/ScreenAwake.h"
#include <QElapsedTimer>
#include <QMultiHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <limits>
#include <memory>

// Asks the desktop not to blank the screen while the clock needs to be seen.
// Desktops answer on different D-Bus services of the session bus, so they are
// asked in turn until one takes the request: the freedesktop ScreenSaver
// service (KDE, Xfce, LXQt, GNOME through its proxy), GNOME's session
// manager, and the desktop portal. The portal comes last outside a sandbox:
// it passes on a program that is not sandboxed under no name, which GNOME
// refuses and KDE takes only as a sleep inhibition, and a portal with no
// back-end for the desktop says yes to no one. In a sandbox it is the only
// way out, and comes first. Beside any service, the display server's own way
// (see ScreenAwakeDisplay.h) is held whenever the screen is wanted on, since a
// service's "yes" is no proof that anything took the request. At most one
// request is held at a time, and every request a service took is released
// exactly once, to the connection that took it: when it is no longer wanted,
// when the service's name passes to another, when its answer came too late,
// and when the inhibitor goes.
class QDBusServiceWatcher;
class QTimer;

class TScreenAwakeDBus : public TScreenAwake
{
    Q_OBJECT

public:
    // The services.
    enum class TWay { Portal, ScreenSaver, Gnome, None };
    // The order they are asked in, from the first again after the last.
    using TOrder = std::array<TWay, 3>;
    static TOrder Order(bool ASandboxed);
    // Whether the program runs in a Flatpak (which puts AFlatpakInfo at the
    // root of the sandbox) or a Snap (which sets $SNAP and $SNAP_NAME, and
    // runs it from inside $SNAP).
    static bool Sandboxed(const QString &AFlatpakInfo = QStringLiteral("/.flatpak-info"));

    // ADisplay: the display server's way, held beside the services; AWindow:
    // the clock window, whose X11 id GNOME's session manager takes.
    explicit TScreenAwakeDBus(const QString &AApplication, const QDBusConnection &ABus = QDBusConnection::sessionBus(),
                              std::unique_ptr<TScreenAwake> ADisplay = nullptr, QWidget *AWindow = nullptr,
                              TOrder AOrder = Order(Sandboxed()), QObject *AParent = nullptr);
    ~TScreenAwakeDBus() override;
    Q_DISABLE_COPY_MOVE(TScreenAwakeDBus)

    // The service that holds the request and the display server's way, for
    // the log; empty while neither holds the screen.
    QString Holder() const override;

    bool Held() const { return FHeldBy != TWay::None; }
    // The service that holds the request, or the one that took the last.
    TWay Way() const { return FWay; }
    // Whether a request is on its way and not answered yet.
    bool Asking() const { return FPending; }
    // Whether a new round of asking waits for its pause (RetryTimer).
    bool Retrying() const;

    // How long going away waits for the desktop to take the release: never
    // long enough for a person to notice at exit.
    static constexpr int ReleaseTimeoutMs = 100;
    // How long the clock waits for a service's answer before it asks the
    // next: D-Bus's own default. The call itself has no deadline of its own
    // (the bus answers for a service that leaves), so that an answer that
    // comes later is seen, and the request it took is given back.
    static constexpr int AnswerWaitMs = 25000;
    static constexpr int CallTimeoutMs = std::numeric_limits<int>::max();
    static_assert(CallTimeoutMs > AnswerWaitMs, "an answer that comes after the wait must still be seen");
    // The pause before a round of asking that the clock did not start itself
    // (a service appeared or went): none the first time after a start of the
    // clock, then 1 s, doubling up to 10 minutes, so that a service that the
    // bus starts on each call and that then refuses or dies is not started
    // over and over. After that long without such a round it is none again.
    static constexpr int FirstRetryPauseMs = 1000;
    static constexpr int LongestRetryPauseMs = 600000;

public slots:
    void SetInhibited(bool AValue) override;
    // The clock's wait for an answer is over: the next service is asked.
    void AnswerTimer();
    // The pause before a round of asking is over.
    void RetryTimer();

private slots:
    void ServiceOwnerChanged(const QString &AService, const QString &AOldOwner, const QString &ANewOwner);
    void PortalResponse(const QDBusMessage &ASignal);

private:
    void ServiceAppeared(const QString &AService);
    void ServiceGone(const QString &AService, const QString &AOwner);
    void StartRound(TWay AFirst);
    // A round that the clock did not start: after its pause.
    void AutoRound(TWay AFirst);
    void Request(TWay AWay);
    void Answered(TWay AWay, quint64 ASerial, const QDBusMessage &AReply);
    void Refused(TWay AWay, const QString &AWhy);
    void Release(bool AWait);
    void Forget();
    void WatchPortalRequest(const QString &APath, bool AWatch);
    // The one asked after AWay.
    TWay After(TWay AWay) const;
    // Once the asking has settled while the screen is wanted: says in the log
    // what holds the screen now, if that is not what it said last.
    void Settle();

    QDBusConnection FBus;
    QString FApplication;
    std::unique_ptr<TScreenAwake> FDisplay;
    QPointer<QWidget> FWindow;
    TOrder FOrder;
    QDBusServiceWatcher *FWatcher = nullptr;
    QTimer *FAnswerTimer = nullptr;
    QTimer *FRetryTimer = nullptr;
    bool FWanted = false;
    bool FPending = false;
    // The request the clock waits for, and the service it went to; an answer
    // to any other comes too late.
    quint64 FAsking = 0;
    TWay FAskingWay = TWay::None;
    quint64 FRequests = 0;
    // The next round that waits for its pause: where it starts, how long the
    // one after it waits, and when the last such round was due.
    TWay FRetryFirst = TWay::None;
    int FRetryPauseMs = 0;
    QElapsedTimer FLastAutoRound;
    // The service that took the last request.
    TWay FWay = TWay::None;
    // Where the services are being asked in turn: the first asked, and
    // whether one appeared on the bus meanwhile.
    TWay FRoundStart = TWay::None;
    bool FAppearedMeanwhile = false;
    // The portal's request object for the request on its way or held (what
    // releasing the portal's request closes), and whether the portal has
    // said that it failed.
    QString FPortalRequest;
    bool FPortalFailed = false;
    // What holds the request now: the service, the bus connection that took
    // the request under its name (where the release goes, whoever has the
    // name by then), and the cookie of a service other than the portal.
    TWay FHeldBy = TWay::None;
    QString FHolder;
    uint FCookie = 0;
    // The connections that have given up each service's name: an answer from
    // one of them is no longer that service's.
    QMultiHash<QString, QString> FFormerOwners;
    QStringList FRefusals;
    // What the log said holds the screen: the service and the display
    // server's way, and whether it has said anything yet.
    QString FReported;
    bool FHasReported = false;
};
