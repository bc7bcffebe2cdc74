#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include "platform/ScreenAwake.h"
#include <QMultiHash>
#include <QPointer>
#include <QString>
#include <QStringList>

// Asks the desktop not to blank the screen while the clock needs to be seen.
// Desktops answer on different D-Bus services of the session bus, so they are
// asked in turn until one takes the request: the desktop portal (what a
// sandbox offers, and current GNOME and KDE), the freedesktop ScreenSaver
// service (KDE, Xfce, LXQt, GNOME through its proxy), and GNOME's session
// manager. Where none answers, nothing happens but one line in the log. At most
// one request is held at a time, and it is released when it is no longer wanted
// or the inhibitor goes.
class QDBusServiceWatcher;

class TScreenSaverInhibitor : public TScreenAwake
{
    Q_OBJECT

public:
    // The services, in the order they are asked.
    enum class TWay { Portal, ScreenSaver, Gnome, None };

    explicit TScreenSaverInhibitor(const QString &AApplication,
                                   const QDBusConnection &ABus = QDBusConnection::sessionBus(),
                                   QObject *AParent = nullptr);
    ~TScreenSaverInhibitor() override;
    Q_DISABLE_COPY_MOVE(TScreenSaverInhibitor)

    bool Held() const { return FHeldBy != TWay::None; }
    // The service that holds the request, or the one that took the last.
    TWay Way() const { return FWay; }
    // Whether a request is on its way and not answered yet.
    bool Asking() const { return FPending; }

    // How long going away waits for the desktop to take the release: never
    // long enough for a person to notice at exit.
    static constexpr int ReleaseTimeoutMs = 100;

public slots:
    void SetInhibited(bool AValue) override;

private slots:
    void ServiceOwnerChanged(const QString &AService, const QString &AOldOwner, const QString &ANewOwner);
    void PortalResponse(const QDBusMessage &ASignal);

private:
    void ServiceAppeared(const QString &AService);
    void ServiceGone(const QString &AService, const QString &AOwner);
    void StartRound(TWay AFirst);
    void Request(TWay AWay);
    void Answered(TWay AWay, const QDBusMessage &AReply);
    void Refused(TWay AWay, const QString &AWhy);
    void Release(bool AWait);
    void Forget();
    void WatchPortalRequest(const QString &APath, bool AWatch);
    void WarnOnce(const QString &AWhy);

    QDBusConnection FBus;
    QString FApplication;
    QDBusServiceWatcher *FWatcher = nullptr;
    bool FWanted = false;
    bool FPending = false;
    // Where the next request starts: the service that last took one.
    TWay FWay = TWay::Portal;
    // Where the services are being asked in turn: the first asked, and
    // whether one appeared on the bus meanwhile.
    TWay FRoundStart = TWay::Portal;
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
    bool FWarned = false;
};
