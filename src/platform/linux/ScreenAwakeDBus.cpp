// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/ScreenAwakeDBus.h"

#include "platform/linux/ScreenAwakeDisplay.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QVariantMap>
#include <QWindow>

#include <algorithm>

Q_LOGGING_CATEGORY(lcScreen, "blindvakten.screensaver")

namespace {

const QString Reason = QStringLiteral("A tournament clock is counting down");

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString PortalRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString GnomeService = QStringLiteral("org.gnome.SessionManager");
const QString GnomePath = QStringLiteral("/org/gnome/SessionManager");
// The flag that both the portal and GNOME's session manager give to "do not
// let the session go idle", which is what blanks the screen.
constexpr uint InhibitIdle = 8;

QString Name(TScreenAwakeDBus::TWay AWay)
{
    switch (AWay) {
    case TScreenAwakeDBus::TWay::Portal:
        return QStringLiteral("portal");
    case TScreenAwakeDBus::TWay::ScreenSaver:
        return QStringLiteral("ScreenSaver");
    case TScreenAwakeDBus::TWay::Gnome:
        return QStringLiteral("GNOME");
    case TScreenAwakeDBus::TWay::None:
        break;
    }
    return QString();
}

QString ServiceName(TScreenAwakeDBus::TWay AWay)
{
    switch (AWay) {
    case TScreenAwakeDBus::TWay::Portal:
        return PortalService;
    case TScreenAwakeDBus::TWay::ScreenSaver:
        return ScreenSaverService;
    case TScreenAwakeDBus::TWay::Gnome:
        return GnomeService;
    case TScreenAwakeDBus::TWay::None:
        break;
    }
    return QString();
}

TScreenAwakeDBus::TWay WayOf(const QString &AService)
{
    for (auto way :
         {TScreenAwakeDBus::TWay::Portal, TScreenAwakeDBus::TWay::ScreenSaver, TScreenAwakeDBus::TWay::Gnome})
        if (ServiceName(way) == AService)
            return way;
    return TScreenAwakeDBus::TWay::None;
}

// The service as the log names what holds the screen.
QString Described(TScreenAwakeDBus::TWay AWay)
{
    switch (AWay) {
    case TScreenAwakeDBus::TWay::Portal:
        return QStringLiteral("the desktop portal (%1)").arg(PortalService);
    case TScreenAwakeDBus::TWay::ScreenSaver:
        return QStringLiteral("the freedesktop ScreenSaver service (%1)").arg(ScreenSaverService);
    case TScreenAwakeDBus::TWay::Gnome:
        return QStringLiteral("GNOME's session manager (%1)").arg(GnomeService);
    case TScreenAwakeDBus::TWay::None:
        break;
    }
    return QString();
}

// The clock window's id on the X server, which GNOME's session manager ties
// the request to; none on Wayland and where there is no window yet.
uint ToplevelXid(const QWidget *AWindow)
{
    if (AWindow == nullptr || AWindow->windowHandle() == nullptr
        || QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    return uint(AWindow->windowHandle()->winId());
}

// Where the portal puts the request object for a call with this token: known
// before the call, so that its answer cannot come before we listen for it.
QString PortalRequestPath(const QDBusConnection &ABus, const QString &AToken)
{
    QString sender = ABus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, AToken);
}

// The message that gives back a request that ATaker took: to the portal's
// request object AHandle, or with the cookie AHandle.
QDBusMessage ReleaseCall(TScreenAwakeDBus::TWay AWay, const QString &ATaker, const QVariant &AHandle)
{
    QDBusMessage call;
    switch (AWay) {
    case TScreenAwakeDBus::TWay::Portal:
        call =
            QDBusMessage::createMethodCall(ATaker, AHandle.toString(), PortalRequestInterface, QStringLiteral("Close"));
        break;
    case TScreenAwakeDBus::TWay::ScreenSaver:
        call = QDBusMessage::createMethodCall(ATaker, ScreenSaverPath, ScreenSaverService, QStringLiteral("UnInhibit"));
        call << AHandle.toUInt();
        break;
    case TScreenAwakeDBus::TWay::Gnome:
        call = QDBusMessage::createMethodCall(ATaker, GnomePath, GnomeService, QStringLiteral("Uninhibit"));
        call << AHandle.toUInt();
        break;
    case TScreenAwakeDBus::TWay::None:
        break;
    }
    // A connection that has left is not started again for its release.
    call.setAutoStartService(false);
    return call;
}

QDBusMessage InhibitCall(TScreenAwakeDBus::TWay AWay, const QString &AApplication, uint AXid, const QString &AToken)
{
    QDBusMessage call;
    switch (AWay) {
    case TScreenAwakeDBus::TWay::Portal:
        // No parent window: the clock's request stands for the whole session.
        call = QDBusMessage::createMethodCall(PortalService, PortalPath, PortalInterface, QStringLiteral("Inhibit"));
        call << QString() << InhibitIdle
             << QVariantMap{{QStringLiteral("reason"), Reason}, {QStringLiteral("handle_token"), AToken}};
        break;
    case TScreenAwakeDBus::TWay::ScreenSaver:
        call = QDBusMessage::createMethodCall(ScreenSaverService, ScreenSaverPath, ScreenSaverService,
                                              QStringLiteral("Inhibit"));
        call << AApplication << Reason;
        break;
    case TScreenAwakeDBus::TWay::Gnome:
        call = QDBusMessage::createMethodCall(GnomeService, GnomePath, GnomeService, QStringLiteral("Inhibit"));
        call << AApplication << AXid << Reason << InhibitIdle;
        break;
    case TScreenAwakeDBus::TWay::None:
        break;
    }
    return call;
}

} // namespace

std::unique_ptr<TScreenAwake> MakeScreenAwake(const QString &AApplication, QWidget *AWindow)
{
    return std::make_unique<TScreenAwakeDBus>(AApplication, QDBusConnection::sessionBus(),
                                              std::make_unique<TScreenAwakeDisplay>(AWindow), AWindow);
}

TScreenAwakeDBus::TOrder TScreenAwakeDBus::Order(bool ASandboxed)
{
    if (ASandboxed)
        return {TWay::Portal, TWay::ScreenSaver, TWay::Gnome};
    return {TWay::ScreenSaver, TWay::Gnome, TWay::Portal};
}

bool TScreenAwakeDBus::Sandboxed(const QString &AFlatpakInfo)
{
    if (QFileInfo::exists(AFlatpakInfo))
        return true;
    // A snap's own programs run from inside $SNAP. A program started from a
    // snap's terminal (an editor's, say) inherits $SNAP too, and is not in it.
    const QString snap = qEnvironmentVariable("SNAP");
    return !snap.isEmpty() && !qEnvironmentVariableIsEmpty("SNAP_NAME")
        && QCoreApplication::applicationFilePath().startsWith(QDir(snap).absolutePath() + QLatin1Char('/'));
}

TScreenAwakeDBus::TScreenAwakeDBus(const QString &AApplication, const QDBusConnection &ABus,
                                   std::unique_ptr<TScreenAwake> ADisplay, QWidget *AWindow, TOrder AOrder,
                                   QObject *AParent)
    : TScreenAwake(AParent), FBus(ABus), FApplication(AApplication), FDisplay(std::move(ADisplay)), FWindow(AWindow),
      FOrder(AOrder), FRetryFirst(AOrder.front()), FWay(AOrder.front()), FRoundStart(AOrder.front())
{
    FAnswerTimer = new QTimer(this);
    FAnswerTimer->setObjectName(QStringLiteral("tmAnswer"));
    FAnswerTimer->setSingleShot(true);
    FAnswerTimer->setInterval(AnswerWaitMs);
    connect(FAnswerTimer, &QTimer::timeout, this, &TScreenAwakeDBus::AnswerTimer);
    FRetryTimer = new QTimer(this);
    FRetryTimer->setObjectName(QStringLiteral("tmRetry"));
    FRetryTimer->setSingleShot(true);
    connect(FRetryTimer, &QTimer::timeout, this, &TScreenAwakeDBus::RetryTimer);
    if (!FBus.isConnected())
        return;
    FWatcher = new QDBusServiceWatcher(this);
    FWatcher->setConnection(FBus);
    FWatcher->setWatchMode(QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
    FWatcher->setWatchedServices({PortalService, ScreenSaverService, GnomeService});
    connect(FWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TScreenAwakeDBus::ServiceOwnerChanged);
}

TScreenAwakeDBus::~TScreenAwakeDBus()
{
    Release(true);
    // The display server's way goes with its own release.
}

bool TScreenAwakeDBus::Retrying() const
{
    return FRetryTimer->isActive();
}

TScreenAwakeDBus::TWay TScreenAwakeDBus::After(TWay AWay) const
{
    const auto at = std::find(FOrder.cbegin(), FOrder.cend(), AWay);
    return at == FOrder.cend() || at + 1 == FOrder.cend() ? FOrder.front() : *(at + 1);
}

QString TScreenAwakeDBus::Holder() const
{
    const QString display = FDisplay != nullptr ? FDisplay->Holder() : QString();
    if (!Held())
        return display;
    return display.isEmpty() ? Described(FHeldBy) : Described(FHeldBy) + QStringLiteral(", and beside it ") + display;
}

void TScreenAwakeDBus::Settle()
{
    if (!FWanted || FPending)
        return;
    const QString holder = Holder();
    if (FHasReported && holder == FReported)
        return;
    FHasReported = true;
    FReported = holder;
    // Why the rest holds nothing.
    QStringList why;
    if (!Held())
        why << QStringLiteral("no desktop service took the request (%1)")
                   .arg(FRefusals.isEmpty() ? QStringLiteral("none was asked") : FRefusals.join(QStringLiteral("; ")));
    if (FDisplay != nullptr && FDisplay->Holder().isEmpty())
        why << QStringLiteral("the display server offers no way of its own (%1)").arg(QGuiApplication::platformName());
    QString line = holder.isEmpty()
        ? QStringLiteral("nothing keeps the screen awake, and it may blank while the clock runs")
        : QStringLiteral("the screen is kept awake by ") + holder;
    if (!why.isEmpty())
        line += (holder.isEmpty() ? QStringLiteral(": ") : QStringLiteral(" alone: ")) + why.join(QStringLiteral("; "));
    qCInfo(lcScreen).noquote() << line;
}

void TScreenAwakeDBus::SetInhibited(bool AValue)
{
    // Each start of the clock asks afresh, without a pause.
    if (AValue && !FWanted) {
        FRetryTimer->stop();
        FRetryPauseMs = 0;
    }
    FWanted = AValue;
    if (FDisplay != nullptr)
        FDisplay->SetInhibited(AValue);
    // In the order, whoever took the last request: a service that was not
    // there then (the desktop's own, started after the clock) comes first now.
    if (AValue && !Held() && !FPending && !FRetryTimer->isActive())
        StartRound(FOrder.front());
    else if (!AValue) {
        FRetryTimer->stop();
        if (Held())
            Release(false);
    }
    Settle();
}

void TScreenAwakeDBus::StartRound(TWay AFirst)
{
    FRefusals.clear();
    FRoundStart = AFirst;
    FAppearedMeanwhile = false;
    Request(AFirst);
}

void TScreenAwakeDBus::AutoRound(TWay AFirst)
{
    if (FRetryTimer->isActive())
        return;
    // Long quiet: no such round has been needed for a while.
    if (FLastAutoRound.isValid() && FLastAutoRound.elapsed() > 2 * qint64(LongestRetryPauseMs))
        FRetryPauseMs = 0;
    FLastAutoRound.start();
    FRetryFirst = AFirst;
    const int pause = FRetryPauseMs;
    FRetryPauseMs = pause == 0 ? FirstRetryPauseMs : qMin(2 * pause, LongestRetryPauseMs);
    if (pause == 0) {
        StartRound(AFirst);
        return;
    }
    FRefusals << QStringLiteral("asked again in %1 s").arg(pause / 1000.0);
    FRetryTimer->start(pause);
}

void TScreenAwakeDBus::RetryTimer()
{
    FRetryTimer->stop();
    if (FWanted && !Held() && !FPending)
        StartRound(FRetryFirst);
    Settle();
}

// A name that passes straight to a new owner (a desktop service started with
// --replace) is the old owner going away and the new one appearing: the new
// one knows nothing of the request, and the old one, if it is still there,
// is given it back.
void TScreenAwakeDBus::ServiceOwnerChanged(const QString &AService, const QString &AOldOwner, const QString &ANewOwner)
{
    if (!AOldOwner.isEmpty()) {
        if (!FFormerOwners.contains(AService, AOldOwner))
            FFormerOwners.insert(AService, AOldOwner);
        ServiceGone(AService, AOldOwner);
    }
    if (!ANewOwner.isEmpty()) {
        FFormerOwners.remove(AService, ANewOwner);
        ServiceAppeared(AService);
    }
    Settle();
}

void TScreenAwakeDBus::ServiceAppeared(const QString &AService)
{
    if (!FWanted || Held())
        return;
    // Asked once the services now being asked have answered.
    if (FPending) {
        FAppearedMeanwhile = true;
        return;
    }
    AutoRound(WayOf(AService));
}

void TScreenAwakeDBus::ServiceGone(const QString &AService, const QString &AOwner)
{
    if (!Held() || ServiceName(FHeldBy) != AService || FHolder != AOwner)
        return;
    const TWay gone = FHeldBy;
    // Given back to the connection that took it, which may still be there
    // without the name; a connection that has left takes nothing.
    Release(false);
    FRefusals = QStringList{Name(gone) + QStringLiteral(": the service has gone")};
    // From the first again: the name may have passed straight to a new owner.
    if (FWanted && !FPending)
        AutoRound(FOrder.front());
}

void TScreenAwakeDBus::Request(TWay AWay)
{
    if (!FBus.isConnected()) {
        FRefusals = QStringList{QStringLiteral("no D-Bus session bus")};
        return;
    }
    FPending = true;
    FAsking = ++FRequests;
    FAskingWay = AWay;
    QString token;
    if (AWay == TWay::Portal) {
        // Unique in the process: a token names the request object on the bus.
        static uint tokens = 0;
        token = QStringLiteral("blindvakten%1").arg(++tokens);
        FPortalFailed = false;
        WatchPortalRequest(PortalRequestPath(FBus, token), true);
    }
    // Asynchronous: the clock never waits on the desktop.
    auto *watcher = new QDBusPendingCallWatcher(
        FBus.asyncCall(InhibitCall(AWay, FApplication, ToplevelXid(FWindow), token), CallTimeoutMs), this);
    const quint64 serial = FAsking;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, AWay, serial](QDBusPendingCallWatcher *AWatcher) {
        AWatcher->deleteLater();
        Answered(AWay, serial, AWatcher->reply());
        Settle();
    });
    FAnswerTimer->start();
}

void TScreenAwakeDBus::AnswerTimer()
{
    FAnswerTimer->stop();
    if (!FPending)
        return;
    // The answer, if it still comes, is one too late.
    const TWay way = FAskingWay;
    FPending = false;
    FAsking = 0;
    if (way == TWay::Portal)
        WatchPortalRequest(FPortalRequest, false);
    Refused(way, QStringLiteral("no answer within %1 s").arg(AnswerWaitMs / 1000));
    Settle();
}

void TScreenAwakeDBus::Answered(TWay AWay, quint64 ASerial, const QDBusMessage &AReply)
{
    const bool portal = AWay == TWay::Portal;
    const QVariant value = AReply.arguments().value(0);
    const QMetaType expected = portal ? QMetaType::fromType<QDBusObjectPath>() : QMetaType::fromType<uint>();
    const bool taken = AReply.type() == QDBusMessage::ReplyMessage && value.metaType() == expected;
    if (ASerial != FAsking) {
        // The clock has moved on: a request taken now is given straight back.
        if (taken)
            FBus.send(
                ReleaseCall(AWay, AReply.service(), portal ? QVariant(value.value<QDBusObjectPath>().path()) : value));
        return;
    }
    FAnswerTimer->stop();
    FPending = false;
    FAsking = 0;
    if (!taken) {
        if (portal)
            WatchPortalRequest(FPortalRequest, false);
        Refused(AWay,
                AReply.type() == QDBusMessage::ErrorMessage ? AReply.errorMessage()
                                                            : QStringLiteral("an answer of the wrong kind"));
        return;
    }
    FHeldBy = AWay;
    FHolder = AReply.service();
    if (portal) {
        // An older portal may put the request elsewhere than asked.
        const QString handle = value.value<QDBusObjectPath>().path();
        if (handle != FPortalRequest) {
            WatchPortalRequest(FPortalRequest, false);
            WatchPortalRequest(handle, true);
        }
        // It said that the request failed before its handle came.
        if (FPortalFailed) {
            Forget();
            Refused(AWay, QStringLiteral("the request failed"));
            return;
        }
    } else {
        FCookie = value.toUInt();
    }
    // The service was replaced while the request was on its way, and the
    // old owner took it: give it back, and ask on.
    if (FFormerOwners.contains(ServiceName(AWay), FHolder)) {
        Release(false);
        Refused(AWay, QStringLiteral("the service was replaced"));
        return;
    }
    FWay = AWay;
    // Wanted no more while the answer was on its way.
    if (!FWanted)
        Release(false);
}

void TScreenAwakeDBus::Refused(TWay AWay, const QString &AWhy)
{
    FRefusals << Name(AWay) + QStringLiteral(": ") + AWhy;
    // None once the request is no longer wanted; else the next service, from
    // the first again after the last, until every one has refused. A service
    // that appeared meanwhile makes a new round.
    if (!FWanted)
        return;
    const TWay next = After(AWay);
    if (next != FRoundStart) {
        Request(next);
        return;
    }
    if (FAppearedMeanwhile)
        AutoRound(FRoundStart);
}

// The portal answers on the request object when the request has ended: 0 is
// success, anything else means that the screen is not kept awake.
void TScreenAwakeDBus::PortalResponse(const QDBusMessage &ASignal)
{
    if (ASignal.path() != FPortalRequest)
        return;
    const uint response = ASignal.arguments().value(0).toUInt();
    if (response == 0)
        return;
    if (FPending) {
        FPortalFailed = true;
        return;
    }
    if (FHeldBy != TWay::Portal)
        return;
    Forget();
    Refused(TWay::Portal, QStringLiteral("the request failed (%1)").arg(response));
    Settle();
}

void TScreenAwakeDBus::WatchPortalRequest(const QString &APath, bool AWatch)
{
    if (APath.isEmpty())
        return;
    const QString signal = QStringLiteral("Response");
    if (AWatch) {
        FBus.connect(PortalService, APath, PortalRequestInterface, signal, this, SLOT(PortalResponse(QDBusMessage)));
        FPortalRequest = APath;
    } else {
        FBus.disconnect(PortalService, APath, PortalRequestInterface, signal, this, SLOT(PortalResponse(QDBusMessage)));
        if (FPortalRequest == APath)
            FPortalRequest.clear();
    }
}

void TScreenAwakeDBus::Forget()
{
    if (FHeldBy == TWay::Portal)
        WatchPortalRequest(FPortalRequest, false);
    FHeldBy = TWay::None;
    FHolder.clear();
    FCookie = 0;
}

void TScreenAwakeDBus::Release(bool AWait)
{
    if (FHeldBy == TWay::None)
        return;
    // To the connection that took the request, not to whoever has the name
    // now: a new owner does not know the request, and may know its cookie as
    // another's.
    const QDBusMessage call =
        ReleaseCall(FHeldBy, FHolder, FHeldBy == TWay::Portal ? QVariant(FPortalRequest) : QVariant(FCookie));
    Forget();
    if (AWait)
        FBus.call(call, QDBus::Block, ReleaseTimeoutMs);
    else
        FBus.send(call);
}
