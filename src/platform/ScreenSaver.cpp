/*
 * Asks the desktop over D-Bus to keep the session from going idle, through whichever of three
 * services accepts, and takes the request back when it is no longer wanted. SetInhibited records
 * the wish and starts a request; the answer arrives later in Answered, which either keeps what
 * Release will need or moves on to the next service. At most one request is under way, and a wish
 * that changes meanwhile is settled when its answer comes.
 */
#include "platform/ScreenSaver.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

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

QString Name(TScreenSaverInhibitor::TWay AWay)
{
    switch (AWay) {
    case TScreenSaverInhibitor::TWay::Portal:
        return QStringLiteral("portal");
    case TScreenSaverInhibitor::TWay::ScreenSaver:
        return QStringLiteral("ScreenSaver");
    case TScreenSaverInhibitor::TWay::Gnome:
        return QStringLiteral("GNOME");
    case TScreenSaverInhibitor::TWay::None:
        break;
    }
    return QString();
}

// Relies on the ways being numbered consecutively with None last; not to be called with None.
TScreenSaverInhibitor::TWay Next(TScreenSaverInhibitor::TWay AWay)
{
    return TScreenSaverInhibitor::TWay(int(AWay) + 1);
}

QDBusMessage InhibitCall(TScreenSaverInhibitor::TWay AWay, const QString &AApplication)
{
    QDBusMessage call;
    switch (AWay) {
    case TScreenSaverInhibitor::TWay::Portal:
        // No parent window: the clock's request stands for the whole session.
        call = QDBusMessage::createMethodCall(PortalService, PortalPath, PortalInterface, QStringLiteral("Inhibit"));
        call << QString() << InhibitIdle << QVariantMap{{QStringLiteral("reason"), Reason}};
        break;
    case TScreenSaverInhibitor::TWay::ScreenSaver:
        call = QDBusMessage::createMethodCall(ScreenSaverService, ScreenSaverPath, ScreenSaverService,
                                              QStringLiteral("Inhibit"));
        call << AApplication << Reason;
        break;
    case TScreenSaverInhibitor::TWay::Gnome:
        call = QDBusMessage::createMethodCall(GnomeService, GnomePath, GnomeService, QStringLiteral("Inhibit"));
        // The numbers must go out as unsigned: D-Bus matches argument types exactly, and a plain
        // int would be sent as a different type.
        call << AApplication << uint(0) << Reason << InhibitIdle;
        break;
    case TScreenSaverInhibitor::TWay::None:
        break;
    }
    return call;
}

} // namespace

TScreenSaverInhibitor::TScreenSaverInhibitor(const QString &AApplication, const QDBusConnection &ABus,
                                             QObject *AParent)
    : QObject(AParent), FBus(ABus), FApplication(AApplication)
{
}

TScreenSaverInhibitor::~TScreenSaverInhibitor()
{
    // Waits for the reply, for at most ReleaseTimeoutMs, as no event loop may run after this to
    // see the call off.
    Release(true);
}

void TScreenSaverInhibitor::WarnOnce(const QString &AWhy)
{
    if (FWarned)
        return;
    FWarned = true;
    qCInfo(lcScreen).noquote() << "the screen may blank while the clock runs:" << AWhy;
}

void TScreenSaverInhibitor::SetInhibited(bool AValue)
{
    // Recorded even while a request is pending, when nothing else happens here: Answered reads it
    // and releases at once if the wish has gone.
    FWanted = AValue;
    if (AValue && !Held() && !FPending) {
        FRefusals.clear();
        Request(FWay);
    } else if (!AValue && Held()) {
        Release(false);
    }
}

void TScreenSaverInhibitor::Request(TWay AWay)
{
    if (!FBus.isConnected()) {
        WarnOnce(QStringLiteral("no D-Bus session bus"));
        return;
    }
    FPending = true;
    // Asynchronous: the clock never waits on the desktop.
    auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(InhibitCall(AWay, FApplication)), this);
    // AWay is captured because FWay stays at the service the round began with and does not tell
    // which one is answering.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, AWay](QDBusPendingCallWatcher *AWatcher) {
        AWatcher->deleteLater();
        Answered(AWay, AWatcher->reply());
    });
}

void TScreenSaverInhibitor::Answered(TWay AWay, const QDBusMessage &AReply)
{
    FPending = false;
    const bool portal = AWay == TWay::Portal;
    const QVariant value = AReply.arguments().value(0);
    // The portal answers with the path of a request object, the other two with a number. An empty
    // reply gives an invalid value, which matches neither and so counts as a refusal.
    const QMetaType expected = portal ? QMetaType::fromType<QDBusObjectPath>() : QMetaType::fromType<uint>();
    const bool taken = AReply.type() == QDBusMessage::ReplyMessage && value.metaType() == expected;
    if (!taken) {
        FRefusals << Name(AWay) + QStringLiteral(": ") +
                         (AReply.type() == QDBusMessage::ErrorMessage ? AReply.errorMessage()
                                                                      : QStringLiteral("an answer of the wrong kind"));
        // None once the request is no longer wanted; else the next service,
        // from the first again, until every one has refused.
        if (!FWanted)
            return;
        // Wraps from the last service to the portal. FWay does not move during a round, so if it
        // is the last service, the portal is tried second, and the round ends when the next one
        // would be FWay again.
        const TWay next = Next(AWay) == TWay::None ? TWay::Portal : Next(AWay);
        if (next != FWay) {
            Request(next);
            return;
        }
        WarnOnce(FRefusals.join(QStringLiteral("; ")));
        return;
    }
    // Outlives the release, so the next request starts with the service that last accepted;
    // FHeldBy is cleared by Release.
    FWay = AWay;
    FHeldBy = AWay;
    if (portal)
        FHandle = value.value<QDBusObjectPath>();
    else
        FCookie = value.toUInt();
    // Wanted no more while the answer was on its way.
    if (!FWanted)
        Release(false);
}

void TScreenSaverInhibitor::Release(bool AWait)
{
    QDBusMessage call;
    switch (FHeldBy) {
    case TWay::Portal:
        call = QDBusMessage::createMethodCall(PortalService, FHandle.path(), PortalRequestInterface,
                                              QStringLiteral("Close"));
        break;
    case TWay::ScreenSaver:
        call = QDBusMessage::createMethodCall(ScreenSaverService, ScreenSaverPath, ScreenSaverService,
                                              QStringLiteral("UnInhibit"));
        call << FCookie;
        break;
    case TWay::Gnome:
        // Spelt differently from the ScreenSaver method above: D-Bus names are case-sensitive.
        call = QDBusMessage::createMethodCall(GnomeService, GnomePath, GnomeService, QStringLiteral("Uninhibit"));
        call << FCookie;
        break;
    case TWay::None:
        return;
    }
    // Cleared whatever the call below brings, so a second Release finds None and sends nothing.
    FHeldBy = TWay::None;
    FCookie = 0;
    FHandle = QDBusObjectPath();
    if (AWait)
        FBus.call(call, QDBus::Block, ReleaseTimeoutMs);
    else
        FBus.send(call);
}
