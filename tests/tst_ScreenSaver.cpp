// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Keeping the screen awake, against fakes of the desktop portal, the
// freedesktop ScreenSaver service and GNOME's session manager on a private
// session bus that the test starts and stops itself.
#include "ChildProcess.h"
#include "Main.h"
#include "PrivateBus.h"
#include "RecordingSound.h"
#include "platform/linux/ScreenAwakeDBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/prctl.h>

#include <atomic>
#include <csignal>
#include <memory>

using TWay = TScreenAwakeDBus::TWay;

namespace {

const QString PortalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString ScreenSaverName = QStringLiteral("org.freedesktop.ScreenSaver");
const QString GnomeName = QStringLiteral("org.gnome.SessionManager");

// What one fake desktop service holds, and what it was asked. Its slots run
// on the service thread, its counts are read from the test's.
class TFakeService : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    int Active() const
    {
        QMutexLocker lock(&FMutex);
        return FActive.size();
    }
    int Requests() const
    {
        QMutexLocker lock(&FMutex);
        return FRequests;
    }
    // Releases that gave a request back, and those that matched none of
    // this service's: together, every request taken is released once, to
    // the connection that took it.
    int Releases() const
    {
        QMutexLocker lock(&FMutex);
        return FReleases;
    }
    int Strays() const
    {
        QMutexLocker lock(&FMutex);
        return FStrays;
    }
    int Taken() const
    {
        QMutexLocker lock(&FMutex);
        return FTaken;
    }
    // Answers the requests left unanswered, as a slow desktop does at last,
    // on the connection that the service is on.
    void AnswerHeldBack(const QDBusConnection &ABus)
    {
        QList<QDBusMessage> requests;
        {
            QMutexLocker lock(&FMutex);
            requests.swap(FHeldBack);
        }
        for (const QDBusMessage &request : requests)
            ABus.send(request.createReply(NewCookie()));
    }
    QString LastApplication() const
    {
        QMutexLocker lock(&FMutex);
        return FApplication;
    }
    uint LastFlags() const
    {
        QMutexLocker lock(&FMutex);
        return FFlags;
    }
    // A desktop that takes releases and never answers them.
    void SetSilentOnRelease(bool AValue)
    {
        QMutexLocker lock(&FMutex);
        FSilent = AValue;
    }
    // A desktop that takes requests and never answers them.
    void SetSilentOnRequest(bool AValue)
    {
        QMutexLocker lock(&FMutex);
        FSilentOnRequest = AValue;
    }
    // A portal whose requests fail once made.
    void SetFailing(bool AValue)
    {
        QMutexLocker lock(&FMutex);
        FFailing = AValue;
    }
    void Forget()
    {
        QMutexLocker lock(&FMutex);
        FActive.clear();
        FRequests = 0;
        FApplication.clear();
        FFlags = 0;
        FReleases = 0;
        FStrays = 0;
        FTaken = 0;
        FHeldBack.clear();
        FSilent = false;
        FSilentOnRequest = false;
        FFailing = false;
    }

protected:
    bool Failing() const
    {
        QMutexLocker lock(&FMutex);
        return FFailing;
    }
    // Counts the request; zero when it is left unanswered.
    uint Take(const QString &AApplication, uint AFlags)
    {
        QMutexLocker lock(&FMutex);
        ++FRequests;
        if (FSilentOnRequest) {
            setDelayedReply(true);
            FHeldBack << message();
            return 0;
        }
        FApplication = AApplication;
        FFlags = AFlags;
        lock.unlock();
        return NewCookie();
    }
    // Whether the release goes unanswered.
    bool Give(uint ACookie)
    {
        QMutexLocker lock(&FMutex);
        if (FActive.removeOne(ACookie))
            ++FReleases;
        else
            ++FStrays;
        return FSilent;
    }

private:
    // A request taken. Unique across the fakes: a release that reaches a
    // service other than the one that took the request matches nothing there.
    uint NewCookie()
    {
        static std::atomic<uint> cookies{0};
        const uint cookie = ++cookies;
        QMutexLocker lock(&FMutex);
        FActive << cookie;
        ++FTaken;
        return cookie;
    }

    mutable QMutex FMutex;
    QList<uint> FActive;
    QList<QDBusMessage> FHeldBack;
    int FReleases = 0;
    int FStrays = 0;
    int FTaken = 0;
    int FRequests = 0;
    QString FApplication;
    uint FFlags = 0;
    bool FSilent = false;
    bool FSilentOnRequest = false;
    bool FFailing = false;
};

class TFakeScreenSaver : public TFakeService
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public slots:
    Q_SCRIPTABLE uint Inhibit(const QString &AApplication, const QString &) { return Take(AApplication, 0); }
    Q_SCRIPTABLE void UnInhibit(uint ACookie) { setDelayedReply(Give(ACookie)); }
};

class TFakeGnome : public TFakeService
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

public slots:
    Q_SCRIPTABLE uint Inhibit(const QString &AApplication, uint, const QString &, uint AFlags)
    {
        return Take(AApplication, AFlags);
    }
    Q_SCRIPTABLE void Uninhibit(uint ACookie) { setDelayedReply(Give(ACookie)); }
};

class TFakePortal;

// The portal's request object: closing it ends the request.
class TFakePortalRequest : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    TFakePortalRequest(TFakePortal *APortal, uint ACookie) : QObject(nullptr), FPortal(APortal), FCookie(ACookie) {}

public slots:
    Q_SCRIPTABLE void Close();

private:
    TFakePortal *FPortal;
    uint FCookie;
};

class TFakePortal : public TFakeService
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    bool Closed(uint ACookie) { return Give(ACookie); }
    // Ends the last request with a failure, as a portal may at any time
    // after it has answered. Called from the test's thread.
    void FailLastRequest(const QDBusConnection &ABus)
    {
        QString path;
        uint cookie = 0;
        {
            QMutexLocker lock(&FLastMutex);
            path = FLastPath;
            cookie = FLastCookie;
        }
        Closed(cookie);
        ABus.send(QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                             QStringLiteral("Response"))
                  << uint(2) << QVariantMap());
    }

public slots:
    Q_SCRIPTABLE QDBusObjectPath Inhibit(const QString &, uint AFlags, const QVariantMap &AOptions)
    {
        const uint cookie = Take(AOptions.value(QStringLiteral("reason")).toString(), AFlags);
        if (cookie == 0)
            return {};
        // Where the portal puts a request: from the caller's name and its
        // token, or a token of its own.
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString token =
            AOptions.value(QStringLiteral("handle_token"), QStringLiteral("t%1").arg(cookie)).toString();
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        auto *request = new TFakePortalRequest(this, cookie);
        request->setParent(this);
        connection().registerObject(path, request, QDBusConnection::ExportScriptableSlots);
        {
            QMutexLocker lock(&FLastMutex);
            FLastPath = path;
            FLastCookie = cookie;
        }
        if (Failing()) {
            // Said at once, before the handle is returned: the order a real
            // portal may have too.
            Closed(cookie);
            connection().send(QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"))
                              << uint(2) << QVariantMap());
        }
        return QDBusObjectPath(path);
    }

private:
    QMutex FLastMutex;
    QString FLastPath;
    uint FLastCookie = 0;
};

void TFakePortalRequest::Close()
{
    connection().unregisterObject(message().path());
    setDelayedReply(FPortal->Closed(FCookie));
}

// The display server's way as the inhibitor uses it: each change asked for,
// and, where it holds, its name for the log.
class TRecordingDisplay : public TScreenAwake
{
public:
    explicit TRecordingDisplay(QList<bool> &ACalls, bool AHolds = true) : FCalls(ACalls), FHolds(AHolds) {}
    QString Holder() const override
    {
        return FHolds && !FCalls.isEmpty() && FCalls.last() ? QStringLiteral("the test's display") : QString();
    }
    void SetInhibited(bool AValue) override { FCalls << AValue; }

private:
    QList<bool> &FCalls;
    bool FHolds;
};

// The lines the inhibitor logs while this lives, counted rather than
// expected: a line said twice is a line too many.
class TLogLines
{
public:
    TLogLines()
    {
        Lines().clear();
        FPrevious = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &AContext, const QString &AText) {
            if (QLatin1String(AContext.category) == QLatin1String("blindvakten.screensaver"))
                Lines() << AText;
        });
    }
    ~TLogLines() { qInstallMessageHandler(FPrevious); }
    Q_DISABLE_COPY_MOVE(TLogLines)
    static QStringList &Lines()
    {
        static QStringList lines;
        return lines;
    }

private:
    QtMessageHandler FPrevious;
};

} // namespace

class TestScreenSaver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void followsTheClock_data();
    void followsTheClock();
    void eachStartAsksInOrder();
    void holderGoesAndComesBack();
    void serviceAppearsAfterAllRefused();
    void serviceReplacedInPlace_data();
    void serviceReplacedInPlace();
    void portalFailureIsARefusal_data();
    void portalFailureIsARefusal();
    void lateAnswerReleasedOnce_data();
    void lateAnswerReleasedOnce();
    void displayHeldBesideAnyService_data();
    void displayHeldBesideAnyService();
    void logSaysWhatHolds_data();
    void logSaysWhatHolds();
    void sandboxed_data();
    void sandboxed();
    void serviceStartedOnEachCallIsNotStartedInALoop();
    void stopsAskingWhenNoLongerWanted();
    void exitWaitsAtMost100ms_data();
    void exitWaitsAtMost100ms();
    void noServiceNoError();
    void noBusNoError();

private:
    TFakeService *Fake(TWay AWay) const;
    // A second fake of each service, to take its name from the first.
    TFakeService *Replacement(TWay AWay) const;
    // Puts the named services on the bus, and no others; the portal's name
    // alone, without its object, is a portal with no inhibit support.
    void Offer(const QList<TWay> &AWays, bool APortalObject = true);
    // Puts one service on the bus, or takes it off, as a desktop restarting it does.
    void Register(TWay AWay, bool APortalObject = true);
    void Unregister(TWay AWay);

    // Where the bus looks for services that it starts on a call: nowhere
    // but in its dbus-1/services, and only while a test puts one there.
    QTemporaryDir FDataHome;
    QProcess FBusDaemon;
    QThread FServiceThread;
    TFakePortal *FPortal = nullptr;
    TFakeScreenSaver *FScreenSaver = nullptr;
    TFakeGnome *FGnome = nullptr;
    TFakePortal *FNewPortal = nullptr;
    TFakeScreenSaver *FNewScreenSaver = nullptr;
    TFakeGnome *FNewGnome = nullptr;
    QString FBusAddress;
    std::unique_ptr<QDBusConnection> FServiceBus;
};

void TestScreenSaver::initTestCase()
{
    // The order outside a sandbox, wherever the test is started from.
    qunsetenv("SNAP");
    qunsetenv("SNAP_NAME");
    DiesWithUs(FBusDaemon);
    QVERIFY(FDataHome.isValid());
    const QStringList bus = PrivateBusArguments(FDataHome.filePath(QStringLiteral("bus.conf")),
                                                FDataHome.filePath(QStringLiteral("dbus-1/services")));
    QVERIFY(!bus.isEmpty());
    FBusDaemon.start(QStringLiteral("dbus-daemon"), bus + QStringList{QStringLiteral("--print-address=1")});
    QVERIFY2(FBusDaemon.waitForStarted(5000), "dbus-daemon is not installed (scripts/test.sh installs it)");
    QVERIFY(FBusDaemon.waitForReadyRead(5000));
    const QByteArray address = FBusDaemon.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before anything asks for the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // The fakes answer on a thread of their own, so that a blocking call from
    // the test's thread is answered.
    FBusAddress = QString::fromLatin1(address);
    FPortal = new TFakePortal;
    FScreenSaver = new TFakeScreenSaver;
    FGnome = new TFakeGnome;
    FNewPortal = new TFakePortal;
    FNewScreenSaver = new TFakeScreenSaver;
    FNewGnome = new TFakeGnome;
    for (QObject *fake :
         std::initializer_list<QObject *>{FPortal, FScreenSaver, FGnome, FNewPortal, FNewScreenSaver, FNewGnome}) {
        fake->moveToThread(&FServiceThread);
        connect(&FServiceThread, &QThread::finished, fake, &QObject::deleteLater);
    }
    FServiceThread.start();
    FServiceBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("fake-desktop")));
    QVERIFY(FServiceBus->isConnected());
}

void TestScreenSaver::cleanupTestCase()
{
    FServiceBus.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
    FServiceThread.quit();
    FServiceThread.wait();
    FBusDaemon.terminate();
    FBusDaemon.waitForFinished(5000);
}

void TestScreenSaver::init()
{
    Offer({});
    for (TWay way : {TWay::Portal, TWay::ScreenSaver, TWay::Gnome}) {
        Fake(way)->Forget();
        Replacement(way)->Forget();
    }
}

TFakeService *TestScreenSaver::Fake(TWay AWay) const
{
    switch (AWay) {
    case TWay::Portal:
        return FPortal;
    case TWay::ScreenSaver:
        return FScreenSaver;
    case TWay::Gnome:
        return FGnome;
    case TWay::None:
        break;
    }
    return nullptr;
}

TFakeService *TestScreenSaver::Replacement(TWay AWay) const
{
    switch (AWay) {
    case TWay::Portal:
        return FNewPortal;
    case TWay::ScreenSaver:
        return FNewScreenSaver;
    case TWay::Gnome:
        return FNewGnome;
    case TWay::None:
        break;
    }
    return nullptr;
}

namespace {

struct TServiceAddress
{
    QString Name;
    QString Path;
};

TServiceAddress Address(TWay AWay)
{
    switch (AWay) {
    case TWay::Portal:
        return {PortalName, QStringLiteral("/org/freedesktop/portal/desktop")};
    case TWay::ScreenSaver:
        return {ScreenSaverName, QStringLiteral("/org/freedesktop/ScreenSaver")};
    case TWay::Gnome:
        return {GnomeName, QStringLiteral("/org/gnome/SessionManager")};
    case TWay::None:
        break;
    }
    return {};
}

} // namespace

void TestScreenSaver::Offer(const QList<TWay> &AWays, bool APortalObject)
{
    for (TWay way : {TWay::Portal, TWay::ScreenSaver, TWay::Gnome}) {
        Unregister(way);
        if (AWays.contains(way))
            Register(way, APortalObject);
    }
}

void TestScreenSaver::Register(TWay AWay, bool APortalObject)
{
    const TServiceAddress address = Address(AWay);
    QVERIFY(FServiceBus->registerService(address.Name));
    if (AWay != TWay::Portal || APortalObject)
        QVERIFY(FServiceBus->registerObject(address.Path, Fake(AWay), QDBusConnection::ExportScriptableSlots));
}

void TestScreenSaver::Unregister(TWay AWay)
{
    const TServiceAddress address = Address(AWay);
    FServiceBus->unregisterObject(address.Path);
    FServiceBus->unregisterService(address.Name);
}

void TestScreenSaver::followsTheClock_data()
{
    QTest::addColumn<QList<TWay>>("offered");
    QTest::addColumn<bool>("portalObject");
    QTest::addColumn<bool>("sandboxed");
    QTest::addColumn<TWay>("taker");

    const QList<TWay> all{TWay::Portal, TWay::ScreenSaver, TWay::Gnome};
    QTest::newRow("ScreenSaver first") << all << true << false << TWay::ScreenSaver;
    QTest::newRow("GNOME before the portal") << QList<TWay>{TWay::Portal, TWay::Gnome} << true << false << TWay::Gnome;
    QTest::newRow("the portal alone") << QList<TWay>{TWay::Portal} << true << false << TWay::Portal;
    QTest::newRow("sandboxed: the portal first") << all << true << true << TWay::Portal;
    QTest::newRow("sandboxed: ScreenSaver before GNOME")
        << QList<TWay>{TWay::ScreenSaver, TWay::Gnome} << true << true << TWay::ScreenSaver;
    QTest::newRow("sandboxed: a portal that cannot inhibit")
        << QList<TWay>{TWay::Portal, TWay::Gnome} << false << true << TWay::Gnome;
}

// Taken while the clock runs and waits after a raise, released on pause, on
// reset and at exit, by the first service in the order that takes it and by
// no other: outside a sandbox the desktop's own services before the portal,
// in one the portal first.
void TestScreenSaver::followsTheClock()
{
    QFETCH(QList<TWay>, offered);
    QFETCH(bool, portalObject);
    QFETCH(bool, sandboxed);
    QFETCH(TWay, taker);
    Offer(offered, portalObject);
    TFakeService *fake = Fake(taker);

    TRecordingSound sound;
    TfrmMain window(sound);
    auto inhibitor = std::make_unique<TScreenAwakeDBus>(QStringLiteral("Blindvakten"), QDBusConnection::sessionBus(),
                                                        nullptr, nullptr, TScreenAwakeDBus::Order(sandboxed));
    connect(&window, &TfrmMain::KeepScreenAwake, inhibitor.get(), &TScreenAwakeDBus::SetInhibited);

    window.btnStartClick();
    QTRY_VERIFY(inhibitor->Held());
    QCOMPARE(fake->Active(), 1);
    QCOMPARE(inhibitor->Way(), taker);
    if (taker == TWay::ScreenSaver || taker == TWay::Gnome)
        QCOMPARE(fake->LastApplication(), QStringLiteral("Blindvakten"));
    if (taker == TWay::Portal || taker == TWay::Gnome)
        QCOMPARE(fake->LastFlags(), 8u); // idle
    window.btnStartClick();              // pause
    QTRY_COMPARE(fake->Active(), 0);
    window.btnStartClick(); // resume
    QTRY_COMPARE(fake->Active(), 1);
    // Into waiting after a raise and on: still the one request.
    for (TDuration left = window.TimeLeft(); left > 0; --left)
        window.tmTimeLeftTimer();
    QCOMPARE(window.ClockState(), TClockState::Waiting);
    window.btnStartClick();
    // Anything asked for is answered before the count below is read.
    QTRY_VERIFY(!inhibitor->Asking());
    QCOMPARE(fake->Active(), 1);
    QCOMPARE(fake->Requests(), 2);
    window.btnResetClick();
    QTRY_COMPARE(fake->Active(), 0);

    // Paused before the desktop answered: released once the answer comes.
    // A service after the first in the order is not asked at all: the first
    // one's refusal comes after the pause.
    window.btnStartClick();
    window.btnStartClick();
    QTRY_VERIFY(!inhibitor->Asking());
    QTRY_COMPARE(fake->Active(), 0);
    QCOMPARE(fake->Requests(), TScreenAwakeDBus::Order(sandboxed).front() == taker ? 3 : 2);

    // Exit sends the release before the program is gone; the desktop takes
    // it when it gets to it.
    window.btnStartClick();
    QTRY_VERIFY(inhibitor->Held());
    QCOMPARE(fake->Active(), 1);
    inhibitor.reset();
    QTRY_COMPARE(fake->Active(), 0);

    for (TWay other : {TWay::Portal, TWay::ScreenSaver, TWay::Gnome})
        if (other != taker)
            QCOMPARE(Fake(other)->Requests(), 0);
}

// Each start of the clock asks the services in their order, whichever took
// the last request: a desktop's own service that was not there then (started
// after the clock, or restarted) takes it from the portal at the next start.
void TestScreenSaver::eachStartAsksInOrder()
{
    Offer({TWay::Gnome, TWay::Portal});
    TScreenAwakeDBus inhibitor(QStringLiteral("Blindvakten"));
    inhibitor.SetInhibited(true);
    QTRY_VERIFY(inhibitor.Held());
    QCOMPARE(inhibitor.Way(), TWay::Gnome);
    inhibitor.SetInhibited(false);
    QTRY_COMPARE(FGnome->Active(), 0);

    Offer({TWay::Portal});
    inhibitor.SetInhibited(true);
    QTRY_VERIFY(inhibitor.Held());
    QCOMPARE(inhibitor.Way(), TWay::Portal);
    inhibitor.SetInhibited(false);
    QTRY_COMPARE(FPortal->Active(), 0);

    Offer({TWay::ScreenSaver, TWay::Gnome, TWay::Portal});
    inhibitor.SetInhibited(true);
    QTRY_VERIFY(inhibitor.Held());
    QCOMPARE(inhibitor.Way(), TWay::ScreenSaver);
    QCOMPARE(FScreenSaver->Active(), 1);
    QCOMPARE(FGnome->Requests(), 1);
    QCOMPARE(FPortal->Requests(), 1);
}

// The service that holds the request goes away, as when the desktop
// restarts it: the request goes to the next service at once, and while the
// clock runs a service that comes back is asked only if nothing holds it.
void TestScreenSaver::holderGoesAndComesBack()
{
    Offer({TWay::ScreenSaver, TWay::Gnome});
    TScreenAwakeDBus inhibitor(QStringLiteral("Blindvakten"));
    inhibitor.SetInhibited(true);
    QTRY_COMPARE(FScreenSaver->Active(), 1);
    QCOMPARE(inhibitor.Way(), TWay::ScreenSaver);

    Unregister(TWay::ScreenSaver);
    FScreenSaver->Forget();
    QTRY_COMPARE(FGnome->Active(), 1);
    QTRY_VERIFY(inhibitor.Held());
    QCOMPARE(inhibitor.Way(), TWay::Gnome);

    // Back while GNOME holds it: nothing to ask.
    Register(TWay::ScreenSaver);
    Unregister(TWay::Gnome);
    // GNOME gone: the one that came back takes it.
    QTRY_COMPARE(FScreenSaver->Active(), 1);
    QTRY_VERIFY(inhibitor.Held());
    QCOMPARE(inhibitor.Way(), TWay::ScreenSaver);
    QCOMPARE(FScreenSaver->Requests(), 1);

    // The only service restarts: gone, and back a moment later. This is the
    // second round since the start that the clock did not start itself: it
    // waits for its pause, and a service that appears meanwhile does not cut
    // the pause short.
    Unregister(TWay::ScreenSaver);
    FScreenSaver->Forget();
    QTRY_VERIFY(!inhibitor.Held());
    QVERIFY(inhibitor.Retrying());
    QVERIFY(!inhibitor.Asking());
    // Checked once the inhibitor has heard that it came back: it is told
    // before anyone else.
    QSignalSpy heard(inhibitor.findChild<QDBusServiceWatcher *>(), &QDBusServiceWatcher::serviceOwnerChanged);
    QVERIFY(heard.isValid());
    Register(TWay::ScreenSaver);
    QTRY_COMPARE(heard.count(), 1);
    QVERIFY(inhibitor.Retrying());
    QVERIFY(!inhibitor.Asking());
    QCOMPARE(FScreenSaver->Requests(), 0);
    inhibitor.RetryTimer();
    QTRY_COMPARE(FScreenSaver->Active(), 1);
    QTRY_VERIFY(inhibitor.Held());

    inhibitor.SetInhibited(false);
    QTRY_COMPARE(FScreenSaver->Active(), 0);
}

// No service took the request; one that appears while the clock runs is
// asked, and one that appears while it is paused is not.
void TestScreenSaver::serviceAppearsAfterAllRefused()
{
    TScreenAwakeDBus inhibitor(QStringLiteral("Blindvakten"));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^nothing keeps the screen awake")));
    inhibitor.SetInhibited(true);
    QTRY_VERIFY(!inhibitor.Asking());
    QVERIFY(!inhibitor.Held());

    Register(TWay::Gnome);
    QTRY_VERIFY(inhibitor.Held());
    QCOMPARE(FGnome->Active(), 1);
    QCOMPARE(inhibitor.Way(), TWay::Gnome);

    inhibitor.SetInhibited(false);
    QTRY_COMPARE(FGnome->Active(), 0);
    // Asked for nothing while not wanted, checked once the inhibitor has
    // heard of every change below: it is told before anyone else.
    QSignalSpy heard(inhibitor.findChild<QDBusServiceWatcher *>(), &QDBusServiceWatcher::serviceOwnerChanged);
    QVERIFY(heard.isValid());
    Register(TWay::ScreenSaver);
    Unregister(TWay::Gnome);
    Register(TWay::Gnome);
    QTRY_COMPARE(heard.count(), 3);
    QVERIFY(!inhibitor.Asking());
    QVERIFY(!inhibitor.Held());
    QCOMPARE(FScreenSaver->Requests(), 0);
    QCOMPARE(FGnome->Requests(), 1);
}

void TestScreenSaver::serviceReplacedInPlace_data()
{
    QTest::addColumn<TWay>("way");
    // The old owner answers the request only after the new one has the name.
    QTest::addColumn<bool>("answersLate");
    // The portal is there too, after the service in the order.
    QTest::addColumn<bool>("portalBeside");

    QTest::newRow("portal") << TWay::Portal << false << false;
    QTest::newRow("ScreenSaver") << TWay::ScreenSaver << false << false;
    QTest::newRow("GNOME") << TWay::Gnome << false << false;
    QTest::newRow("ScreenSaver, the old owner answering after the new one came") << TWay::ScreenSaver << true << false;
    QTest::newRow("GNOME, the old owner answering after the new one came") << TWay::Gnome << true << false;
    QTest::newRow("ScreenSaver, with the portal there too") << TWay::ScreenSaver << false << true;
}

// A desktop service started anew with --replace takes the name straight
// from the one that holds the request: the request went with the old owner,
// the new one is asked, and the release goes to the one that took it. An
// answer the old owner gives once the name has passed is given back at once.
void TestScreenSaver::serviceReplacedInPlace()
{
    QFETCH(TWay, way);
    QFETCH(bool, answersLate);
    QFETCH(bool, portalBeside);
    if (portalBeside)
        Register(TWay::Portal);
    const TServiceAddress address = Address(way);
    TFakeService *old = Fake(way);
    TFakeService *replacement = Replacement(way);
    QCOMPARE(FServiceBus->interface()
                 ->registerService(address.Name, QDBusConnectionInterface::DontQueueService,
                                   QDBusConnectionInterface::AllowReplacement)
                 .value(),
             QDBusConnectionInterface::ServiceRegistered);
    QVERIFY(FServiceBus->registerObject(address.Path, old, QDBusConnection::ExportScriptableSlots));

    old->SetSilentOnRequest(answersLate);
    TScreenAwakeDBus inhibitor(QStringLiteral("Blindvakten"));
    inhibitor.SetInhibited(true);
    if (answersLate) {
        QTRY_COMPARE(old->Requests(), 1);
        QVERIFY(inhibitor.Asking());
    } else {
        QTRY_VERIFY(inhibitor.Held());
        QCOMPARE(old->Active(), 1);
    }
    QSignalSpy heard(inhibitor.findChild<QDBusServiceWatcher *>(), &QDBusServiceWatcher::serviceOwnerChanged);
    QVERIFY(heard.isValid());

    QDBusConnection newBus = QDBusConnection::connectToBus(FBusAddress, QStringLiteral("replacement"));
    const auto leave = qScopeGuard([&] {
        newBus.unregisterObject(address.Path);
        newBus.unregisterService(address.Name);
        QDBusConnection::disconnectFromBus(QStringLiteral("replacement"));
    });
    QVERIFY(newBus.isConnected());
    QVERIFY(newBus.registerObject(address.Path, replacement, QDBusConnection::ExportScriptableSlots));
    QCOMPARE(newBus.interface()
                 ->registerService(address.Name, QDBusConnectionInterface::ReplaceExistingService,
                                   QDBusConnectionInterface::DontAllowReplacement)
                 .value(),
             QDBusConnectionInterface::ServiceRegistered);
    if (answersLate) {
        // Still waiting for the old owner, whose answer is given back; the
        // new one is asked once.
        QTRY_VERIFY(heard.count() >= 1);
        QVERIFY(inhibitor.Asking());
        QCOMPARE(replacement->Requests(), 0);
        old->SetSilentOnRequest(false);
        old->AnswerHeldBack(*FServiceBus);
        QTRY_COMPARE(old->Releases(), 1);
        QCOMPARE(old->Taken(), 1);
    }

    QTRY_COMPARE(replacement->Active(), 1);
    QTRY_VERIFY(inhibitor.Held());
    QCOMPARE(inhibitor.Way(), way);
    inhibitor.SetInhibited(false);
    QTRY_COMPARE(replacement->Active(), 0);
    QCOMPARE(replacement->Requests(), 1);
    // The old owner, still on the bus, was asked once and was given its
    // request back; each release went to the connection that took it.
    QCOMPARE(old->Requests(), 1);
    QTRY_COMPARE(old->Active(), 0);
    QCOMPARE(old->Releases(), 1);
    QCOMPARE(replacement->Releases(), 1);
    QCOMPARE(old->Strays(), 0);
    QCOMPARE(replacement->Strays(), 0);
    // The new owner of the name, first in the order, was asked before the
    // portal, which never was.
    if (portalBeside)
        QCOMPARE(FPortal->Requests(), 0);
}

void TestScreenSaver::portalFailureIsARefusal_data()
{
    QTest::addColumn<bool>("afterHandle");

    QTest::newRow("failed before the request's handle came") << false;
    QTest::newRow("failed after the request's handle came") << true;
}

// A portal that answers that its request failed has refused it: the next
// service is asked, whether the failure comes before the request's handle
// or later, while the request is held.
void TestScreenSaver::portalFailureIsARefusal()
{
    QFETCH(bool, afterHandle);
    Offer({TWay::Portal, TWay::ScreenSaver});
    FPortal->SetFailing(!afterHandle);
    TScreenAwakeDBus inhibitor(QStringLiteral("Blindvakten"), QDBusConnection::sessionBus(), nullptr, nullptr,
                               TScreenAwakeDBus::Order(true));
    inhibitor.SetInhibited(true);
    if (afterHandle) {
        QTRY_VERIFY(inhibitor.Held());
        QCOMPARE(inhibitor.Way(), TWay::Portal);
        QCOMPARE(FPortal->Active(), 1);
        FPortal->FailLastRequest(*FServiceBus);
    }
    QTRY_COMPARE(FScreenSaver->Active(), 1);
    QTRY_VERIFY(inhibitor.Held());
    QCOMPARE(inhibitor.Way(), TWay::ScreenSaver);
    QCOMPARE(FPortal->Requests(), 1);
    QCOMPARE(FPortal->Active(), 0);
    inhibitor.SetInhibited(false);
    QTRY_COMPARE(FScreenSaver->Active(), 0);
}

void TestScreenSaver::lateAnswerReleasedOnce_data()
{
    QTest::addColumn<QList<TWay>>("offered");
    QTest::addColumn<TWay>("late");
    QTest::addColumn<TWay>("taker");

    QTest::newRow("ScreenSaver late, GNOME takes it")
        << QList<TWay>{TWay::ScreenSaver, TWay::Gnome} << TWay::ScreenSaver << TWay::Gnome;
    QTest::newRow("GNOME late, after every other refused") << QList<TWay>{TWay::Gnome} << TWay::Gnome << TWay::None;
}

// A service that answers only after the clock has stopped waiting for it:
// the clock asks the next one, and gives the late one's request back to the
// connection that took it as soon as the answer comes. Every request taken
// is released exactly once.
void TestScreenSaver::lateAnswerReleasedOnce()
{
    QFETCH(QList<TWay>, offered);
    QFETCH(TWay, late);
    QFETCH(TWay, taker);
    Offer(offered);
    Fake(late)->SetSilentOnRequest(true);
    TScreenAwakeDBus inhibitor(QStringLiteral("Blindvakten"));
    inhibitor.SetInhibited(true);
    QTRY_COMPARE(Fake(late)->Requests(), 1);
    QVERIFY(inhibitor.Asking());
    inhibitor.AnswerTimer();
    if (taker != TWay::None) {
        QTRY_VERIFY(inhibitor.Held());
        QCOMPARE(inhibitor.Way(), taker);
        QCOMPARE(Fake(taker)->Active(), 1);
    } else {
        QTRY_VERIFY(!inhibitor.Asking());
        QVERIFY(!inhibitor.Held());
    }
    Fake(late)->SetSilentOnRequest(false);
    Fake(late)->AnswerHeldBack(*FServiceBus);
    QTRY_COMPARE(Fake(late)->Releases(), 1);
    QCOMPARE(Fake(late)->Active(), 0);
    QCOMPARE(Fake(late)->Taken(), 1);
    QCOMPARE(Fake(late)->Requests(), 1);
    if (taker != TWay::None)
        QCOMPARE(Fake(taker)->Active(), 1);
    inhibitor.SetInhibited(false);
    for (TWay way : {TWay::Portal, TWay::ScreenSaver, TWay::Gnome}) {
        QTRY_COMPARE(Fake(way)->Active(), 0);
        QCOMPARE(Fake(way)->Releases(), Fake(way)->Taken());
        QCOMPARE(Fake(way)->Strays(), 0);
    }
}

void TestScreenSaver::displayHeldBesideAnyService_data()
{
    QTest::addColumn<QList<TWay>>("offered");
    QTest::addColumn<bool>("sandboxed");
    QTest::addColumn<TWay>("taker");

    QTest::newRow("no service") << QList<TWay>{} << false << TWay::None;
    QTest::newRow("the ScreenSaver service") << QList<TWay>{TWay::ScreenSaver} << false << TWay::ScreenSaver;
    // What a portal with no back-end for the desktop does: says yes, and
    // passes the request to no one.
    QTest::newRow("a portal that says yes and does nothing") << QList<TWay>{TWay::Portal} << true << TWay::Portal;
}

// The display server's own way is held from the moment the screen is wanted
// on until it is not, whatever the services answer, and whether one comes or
// goes meanwhile: nothing on the bus switches it off.
void TestScreenSaver::displayHeldBesideAnyService()
{
    QFETCH(QList<TWay>, offered);
    QFETCH(bool, sandboxed);
    QFETCH(TWay, taker);
    Offer(offered);
    QList<bool> calls;
    TScreenAwakeDBus inhibitor(QStringLiteral("Blindvakten"), QDBusConnection::sessionBus(),
                               std::make_unique<TRecordingDisplay>(calls), nullptr, TScreenAwakeDBus::Order(sandboxed));
    inhibitor.SetInhibited(true);
    // At once, before any service has answered.
    QCOMPARE(calls, QList<bool>{true});
    QTRY_VERIFY(!inhibitor.Asking());
    QCOMPARE(inhibitor.Held(), taker != TWay::None);
    if (taker != TWay::None) {
        QCOMPARE(inhibitor.Way(), taker);
        QCOMPARE(Fake(taker)->Active(), 1);
        // The service that held the request goes.
        Unregister(taker);
        QTRY_VERIFY(!inhibitor.Held());
    } else {
        // A service comes and takes the request.
        Register(TWay::Gnome);
        QTRY_VERIFY(inhibitor.Held());
    }
    QTRY_VERIFY(!inhibitor.Asking());
    QCOMPARE(calls, QList<bool>{true});
    inhibitor.SetInhibited(false);
    QCOMPARE(calls, (QList<bool>{true, false}));
}

void TestScreenSaver::logSaysWhatHolds_data()
{
    QTest::addColumn<QList<TWay>>("offered");
    QTest::addColumn<bool>("displayHolds");
    QTest::addColumn<QString>("line");

    QTest::newRow("a service, and the display server beside it")
        << QList<TWay>{TWay::ScreenSaver} << true
        << QStringLiteral("^the screen is kept awake by the freedesktop ScreenSaver service "
                          "\\(org\\.freedesktop\\.ScreenSaver\\), and beside it the test's display$");
    QTest::newRow("the display server alone")
        << QList<TWay>{} << true
        << QStringLiteral("^the screen is kept awake by the test's display alone: no desktop service took the "
                          "request \\(ScreenSaver: [^;]+; GNOME: [^;]+; portal: [^;]+\\)$");
    QTest::newRow("a service alone")
        << QList<TWay>{TWay::Gnome} << false
        << QStringLiteral("^the screen is kept awake by GNOME's session manager \\(org\\.gnome\\.SessionManager\\) "
                          "alone: the display server offers no way of its own \\(offscreen\\)$");
    QTest::newRow("nothing")
        << QList<TWay>{} << false
        << QStringLiteral("^nothing keeps the screen awake, and it may blank while the clock runs: no desktop "
                          "service took the request \\(ScreenSaver: [^;]+; GNOME: [^;]+; portal: [^;]+\\); the "
                          "display server offers no way of its own \\(offscreen\\)$");
}

// Once what holds the screen is known, the log says what it is, or that
// nothing does and why; it says it again only when that changes, not at
// every start of the clock.
void TestScreenSaver::logSaysWhatHolds()
{
    QFETCH(QList<TWay>, offered);
    QFETCH(bool, displayHolds);
    QFETCH(QString, line);
    Offer(offered);
    TLogLines log;
    QList<bool> calls;
    TScreenAwakeDBus inhibitor(QStringLiteral("Blindvakten"), QDBusConnection::sessionBus(),
                               std::make_unique<TRecordingDisplay>(calls, displayHolds));
    inhibitor.SetInhibited(true);
    QTRY_VERIFY(!inhibitor.Asking());
    QCOMPARE(log.Lines().size(), 1);
    QVERIFY2(QRegularExpression(line).match(log.Lines().first()).hasMatch(), qPrintable(log.Lines().first()));
    inhibitor.SetInhibited(false);
    inhibitor.SetInhibited(true);
    QTRY_VERIFY(!inhibitor.Asking());
    QCOMPARE(log.Lines().size(), 1);

    // The holder changes while the clock runs: said once more.
    if (inhibitor.Held())
        Unregister(inhibitor.Way());
    else
        Register(TWay::Gnome);
    QTRY_COMPARE(log.Lines().size(), 2);
    QTRY_VERIFY(!inhibitor.Asking());
    QCOMPARE(log.Lines().size(), 2);
    QVERIFY(log.Lines().at(1) != log.Lines().at(0));
}

void TestScreenSaver::sandboxed_data()
{
    QTest::addColumn<bool>("flatpakInfo");
    // $SNAP: none, the folder the test program runs from, or another.
    QTest::addColumn<QString>("snap");
    QTest::addColumn<bool>("snapName");
    QTest::addColumn<bool>("expected");

    const QString here = QStringLiteral("here");
    QTest::newRow("neither") << false << QString() << false << false;
    QTest::newRow("Flatpak") << true << QString() << false << true;
    QTest::newRow("a snap's own program") << false << here << true << true;
    QTest::newRow("started from a snap's terminal") << false << QStringLiteral("/snap/code/1") << true << false;
    QTest::newRow("$SNAP without $SNAP_NAME") << false << here << false << false;
}

// A Flatpak marks its sandbox with a file at its root; a Snap sets $SNAP and
// $SNAP_NAME, and runs its programs from inside $SNAP.
void TestScreenSaver::sandboxed()
{
    QFETCH(bool, flatpakInfo);
    QFETCH(QString, snap);
    QFETCH(bool, snapName);
    QFETCH(bool, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString info = root.filePath(QStringLiteral(".flatpak-info"));
    if (flatpakInfo) {
        QFile file(info);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const auto restore = qScopeGuard([] {
        qunsetenv("SNAP");
        qunsetenv("SNAP_NAME");
    });
    if (snap == QLatin1String("here"))
        snap = QCoreApplication::applicationDirPath();
    if (!snap.isEmpty())
        qputenv("SNAP", snap.toLocal8Bit());
    if (snapName)
        qputenv("SNAP_NAME", "blindvakten");
    QCOMPARE(TScreenAwakeDBus::Sandboxed(info), expected);
    QCOMPARE(TScreenAwakeDBus::Order(expected).front(), expected ? TWay::Portal : TWay::ScreenSaver);
}

// A portal that the bus starts on each call, and that gives up its name and
// refuses: each start of it is a service that appeared while the clock was
// asking, which would make a new round, which starts it again. Once more at
// once, then after a pause that doubles; a new start of the clock asks at
// once again.
void TestScreenSaver::serviceStartedOnEachCallIsNotStartedInALoop()
{
    const QString services = FDataHome.filePath(QStringLiteral("dbus-1/services"));
    QVERIFY(QDir().mkpath(services));
    const QString startsFile = FDataHome.filePath(QStringLiteral("portal-starts"));
    QFile::remove(startsFile);
    QFile service(services + QStringLiteral("/blindvakten-test-portal.service"));
    QVERIFY(service.open(QIODevice::WriteOnly));
    service.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 --refusing-service %1 %3\n")
                      .arg(PortalName, QCoreApplication::applicationFilePath(), startsFile)
                      .toUtf8());
    service.close();
    const auto reload = [] {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
        return reply.type() == QDBusMessage::ReplyMessage;
    };
    QVERIFY(reload());
    const auto removeService = qScopeGuard([&] {
        service.remove();
        reload();
    });
    const auto starts = [&] {
        QFile file(startsFile);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    };
    const auto settled = [](const TScreenAwakeDBus &AInhibitor) {
        return AInhibitor.Retrying() && !AInhibitor.Asking();
    };

    TScreenAwakeDBus inhibitor(QStringLiteral("Blindvakten"));
    const auto *retry = inhibitor.findChild<QTimer *>(QStringLiteral("tmRetry"));
    QVERIFY(retry != nullptr);
    inhibitor.SetInhibited(true);
    QTRY_VERIFY_WITH_TIMEOUT(settled(inhibitor), 10000);
    QCOMPARE(starts(), 2);
    QCOMPARE(retry->interval(), TScreenAwakeDBus::FirstRetryPauseMs);
    QVERIFY(!inhibitor.Held());

    inhibitor.RetryTimer();
    QTRY_VERIFY_WITH_TIMEOUT(settled(inhibitor), 10000);
    QCOMPARE(starts(), 3);
    QCOMPARE(retry->interval(), 2 * TScreenAwakeDBus::FirstRetryPauseMs);

    inhibitor.SetInhibited(false);
    QVERIFY(!inhibitor.Retrying());
    inhibitor.SetInhibited(true);
    QTRY_VERIFY_WITH_TIMEOUT(settled(inhibitor), 10000);
    QCOMPARE(starts(), 5);
    QCOMPARE(retry->interval(), TScreenAwakeDBus::FirstRetryPauseMs);
}

// Paused while the first services refuse: the later ones are not asked.
void TestScreenSaver::stopsAskingWhenNoLongerWanted()
{
    Offer({TWay::Gnome});
    TScreenAwakeDBus inhibitor(QStringLiteral("Blindvakten"));
    inhibitor.SetInhibited(true);
    inhibitor.SetInhibited(false);
    QTRY_VERIFY(!inhibitor.Asking());
    QCOMPARE(FGnome->Requests(), 0);
    QVERIFY(!inhibitor.Held());
}

void TestScreenSaver::exitWaitsAtMost100ms_data()
{
    QTest::addColumn<TWay>("taker");
    QTest::addColumn<bool>("answered");

    QTest::newRow("portal never answers the release") << TWay::Portal << true;
    QTest::newRow("ScreenSaver never answers the release") << TWay::ScreenSaver << true;
    QTest::newRow("GNOME never answers the release") << TWay::Gnome << true;
    QTest::newRow("the request is not answered yet") << TWay::Gnome << false;
}

// A desktop that does not answer never holds the program's exit for more
// than the release's deadline.
void TestScreenSaver::exitWaitsAtMost100ms()
{
    QFETCH(TWay, taker);
    QFETCH(bool, answered);
    Offer({taker});
    Fake(taker)->SetSilentOnRelease(true);
    Fake(taker)->SetSilentOnRequest(!answered);
    auto inhibitor = std::make_unique<TScreenAwakeDBus>(QStringLiteral("Blindvakten"));
    inhibitor->SetInhibited(true);
    if (answered) {
        QTRY_VERIFY(inhibitor->Held());
    } else {
        // The service named has the request, after the others refused, and
        // keeps it unanswered: there is nothing to release.
        QTRY_COMPARE(Fake(taker)->Requests(), 1);
        QVERIFY(inhibitor->Asking());
        QVERIFY(!inhibitor->Held());
    }

    QElapsedTimer clock;
    clock.start();
    inhibitor.reset();
    const qint64 took = clock.elapsed();
    qInfo() << "going away took" << took << "ms";
    // The deadline, and room for a busy machine to notice it has passed.
    QVERIFY2(took <= TScreenAwakeDBus::ReleaseTimeoutMs + 150,
             qPrintable(QStringLiteral("going away took %1 ms").arg(took)));
    if (answered)
        QTRY_COMPARE(Fake(taker)->Active(), 0);
}

void TestScreenSaver::noServiceNoError()
{
    TLogLines log;
    TScreenAwakeDBus inhibitor(QStringLiteral("Blindvakten"));
    inhibitor.SetInhibited(true);
    QVERIFY(inhibitor.Asking());
    QTRY_VERIFY(!inhibitor.Asking());
    QVERIFY(!inhibitor.Held());
    // Asked again on the next start, quietly.
    inhibitor.SetInhibited(false);
    inhibitor.SetInhibited(true);
    QTRY_VERIFY(!inhibitor.Asking());
    QVERIFY(!inhibitor.Held());
    QCOMPARE(log.Lines().size(), 1);
    QVERIFY2(
        QRegularExpression(
            QStringLiteral("^nothing keeps the screen awake, and it may blank while the clock runs: no desktop service "
                           "took the request \\(ScreenSaver: .*; GNOME: .*; portal: .*\\)$"))
            .match(log.Lines().first())
            .hasMatch(),
        qPrintable(log.Lines().first()));
}

void TestScreenSaver::noBusNoError()
{
    TLogLines log;
    TScreenAwakeDBus inhibitor(QStringLiteral("Blindvakten"), QDBusConnection(QStringLiteral("not connected")));
    inhibitor.SetInhibited(true);
    inhibitor.SetInhibited(false);
    inhibitor.SetInhibited(true);
    QVERIFY(!inhibitor.Held());
    QCOMPARE(
        log.Lines(),
        QStringList{QStringLiteral("nothing keeps the screen awake, and it may blank while the clock runs: no desktop "
                                   "service took the request (no D-Bus session bus)")});
}

namespace {

// Answers every call on its path with a refusal, after giving up its name.
class TRefuseAll : public QDBusVirtualObject
{
public:
    TRefuseAll(QDBusConnection ABus, QString AName) : FBus(std::move(ABus)), FName(std::move(AName)) {}
    QString introspect(const QString &) const override { return QString(); }
    bool handleMessage(const QDBusMessage &AMessage, const QDBusConnection &) override
    {
        // The name goes before the answer does: whoever is told of the
        // refusal has already heard that the service has gone.
        FBus.unregisterService(FName);
        FBus.send(AMessage.createErrorReply(QDBusError::AccessDenied, QStringLiteral("refused")));
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return true;
    }

private:
    QDBusConnection FBus;
    QString FName;
};

// The service that the bus starts: notes its start in a file, takes its
// name and refuses the call it was started for.
int RunRefusingService(int AArgc, char **AArgv)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    QCoreApplication app(AArgc, AArgv);
    const QString name = QString::fromLocal8Bit(AArgv[2]);
    QFile starts(QString::fromLocal8Bit(AArgv[3]));
    if (!starts.open(QIODevice::Append))
        return 1;
    starts.write("started\n");
    starts.close();
    QDBusConnection bus =
        QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_STARTER_ADDRESS"), QStringLiteral("starter"));
    TRefuseAll refuser(bus, name);
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &refuser)
        || !bus.registerService(name))
        return 1;
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--refusing-service") == 0)
        return RunRefusingService(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestScreenSaver test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ScreenSaver.moc"
