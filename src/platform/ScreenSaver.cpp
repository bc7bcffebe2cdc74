#include "platform/ScreenSaver.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcScreen, "blindvakten.screensaver")

namespace {

const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString Path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString Interface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString Reason = QStringLiteral("A tournament clock is counting down");
// How long closing the program waits for the desktop to take the release:
// never long enough for a person to notice.
constexpr int ReleaseTimeoutMs = 100;

} // namespace

TScreenSaverInhibitor::TScreenSaverInhibitor(const QString &AApplication, const QDBusConnection &ABus,
                                             QObject *AParent)
    : QObject(AParent), FBus(ABus), FApplication(AApplication)
{
}

TScreenSaverInhibitor::~TScreenSaverInhibitor()
{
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
    FWanted = AValue;
    if (AValue && FCookie == 0 && !FPending)
        Request();
    else if (!AValue && FCookie != 0)
        Release(false);
}

void TScreenSaverInhibitor::Request()
{
    if (!FBus.isConnected()) {
        WarnOnce(QStringLiteral("no D-Bus session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Inhibit"));
    call << FApplication << Reason;
    FPending = true;
    // Asynchronous: the clock never waits on the desktop.
    auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *AWatcher) {
        AWatcher->deleteLater();
        FPending = false;
        const QDBusPendingReply<uint> reply = *AWatcher;
        if (reply.isError()) {
            WarnOnce(reply.error().message());
            return;
        }
        FCookie = reply.value();
        // Wanted no more while the answer was on its way, or wanted again.
        if (!FWanted)
            Release(false);
    });
}

void TScreenSaverInhibitor::Release(bool AWait)
{
    if (FCookie == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("UnInhibit"));
    call << FCookie;
    FCookie = 0;
    if (AWait)
        FBus.call(call, QDBus::Block, ReleaseTimeoutMs);
    else
        FBus.send(call);
}
