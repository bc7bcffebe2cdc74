// Keeping the screen awake, against a fake freedesktop ScreenSaver service on
// a private session bus that the test starts and stops itself.
#include "Main.h"
#include "RecordingSound.h"
#include "platform/ScreenSaver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

const QString ServiceName = QStringLiteral("org.freedesktop.ScreenSaver");

// Answers Inhibit and UnInhibit as a desktop does, and counts what it holds.
class TFakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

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
    QString LastApplication() const
    {
        QMutexLocker lock(&FMutex);
        return FApplication;
    }

public slots:
    Q_SCRIPTABLE uint Inhibit(const QString &AApplication, const QString &AReason)
    {
        Q_UNUSED(AReason);
        QMutexLocker lock(&FMutex);
        ++FRequests;
        FApplication = AApplication;
        FActive << ++FNextCookie;
        return FNextCookie;
    }
    Q_SCRIPTABLE void UnInhibit(uint ACookie)
    {
        QMutexLocker lock(&FMutex);
        FActive.removeOne(ACookie);
    }

private:
    mutable QMutex FMutex;
    QList<uint> FActive;
    uint FNextCookie = 0;
    int FRequests = 0;
    QString FApplication;
};

} // namespace

class TestScreenSaver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void followsTheClock();
    void releasedWhenInhibitorGoes();
    void noServiceNoError();
    void noBusNoError();

private:
    QProcess FBusDaemon;
    QThread FServiceThread;
    TFakeScreenSaver *FFake = nullptr;
    std::unique_ptr<QDBusConnection> FServiceBus;
};

void TestScreenSaver::initTestCase()
{
    FBusDaemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                      QStringLiteral("--print-address=1")});
    QVERIFY2(FBusDaemon.waitForStarted(5000), "dbus-daemon is not installed (scripts/test.sh installs it)");
    QVERIFY(FBusDaemon.waitForReadyRead(5000));
    const QByteArray address = FBusDaemon.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before anything asks for the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // The fake service answers on a thread of its own, so that a blocking
    // call from the test's thread is answered.
    FFake = new TFakeScreenSaver;
    FFake->moveToThread(&FServiceThread);
    connect(&FServiceThread, &QThread::finished, FFake, &QObject::deleteLater);
    FServiceThread.start();
    FServiceBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("fake-screensaver")));
    QVERIFY(FServiceBus->isConnected());
    QVERIFY(FServiceBus->registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), FFake,
                                        QDBusConnection::ExportScriptableSlots));
}

void TestScreenSaver::cleanupTestCase()
{
    FServiceBus.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-screensaver"));
    FServiceThread.quit();
    FServiceThread.wait();
    FBusDaemon.terminate();
    FBusDaemon.waitForFinished(5000);
}

void TestScreenSaver::init()
{
    FServiceBus->registerService(ServiceName);
}

void TestScreenSaver::followsTheClock()
{
    TRecordingSound sound;
    TfrmMain window(sound);
    TScreenSaverInhibitor inhibitor(QStringLiteral("Blindvakten"));
    connect(&window, &TfrmMain::KeepScreenAwake, &inhibitor, &TScreenSaverInhibitor::SetInhibited);
    const int before = FFake->Requests();

    window.btnStartClick();
    QTRY_COMPARE(FFake->Active(), 1);
    QCOMPARE(FFake->LastApplication(), QStringLiteral("Blindvakten"));
    window.btnStartClick(); // pause
    QTRY_COMPARE(FFake->Active(), 0);
    window.btnStartClick(); // resume
    QTRY_COMPARE(FFake->Active(), 1);
    // Into waiting after a raise and on: still the one request.
    for (TDuration left = window.TimeLeft(); left > 0; --left)
        window.tmTimeLeftTimer();
    QCOMPARE(window.ClockState(), TClockState::Waiting);
    window.btnStartClick();
    // Anything asked for is answered before the count below is read.
    QTRY_VERIFY(!inhibitor.Asking());
    QCOMPARE(FFake->Active(), 1);
    QCOMPARE(FFake->Requests(), before + 2);
    window.btnResetClick();
    QTRY_COMPARE(FFake->Active(), 0);
}

void TestScreenSaver::releasedWhenInhibitorGoes()
{
    auto inhibitor = std::make_unique<TScreenSaverInhibitor>(QStringLiteral("Blindvakten"));
    inhibitor->SetInhibited(true);
    QTRY_VERIFY(inhibitor->Held());
    QCOMPARE(FFake->Active(), 1);
    inhibitor.reset();
    QCOMPARE(FFake->Active(), 0);
}

void TestScreenSaver::noServiceNoError()
{
    FServiceBus->unregisterService(ServiceName);
    TScreenSaverInhibitor inhibitor(QStringLiteral("Blindvakten"));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^the screen may blank")));
    inhibitor.SetInhibited(true);
    QVERIFY(inhibitor.Asking());
    QTRY_VERIFY(!inhibitor.Asking());
    QVERIFY(!inhibitor.Held());
    inhibitor.SetInhibited(false);
    inhibitor.SetInhibited(true);
    QTRY_VERIFY(!inhibitor.Asking());
    QVERIFY(!inhibitor.Held());
}

void TestScreenSaver::noBusNoError()
{
    TScreenSaverInhibitor inhibitor(QStringLiteral("Blindvakten"), QDBusConnection(QStringLiteral("not connected")));
    QTest::ignoreMessage(QtInfoMsg, "the screen may blank while the clock runs: no D-Bus session bus");
    inhibitor.SetInhibited(true);
    inhibitor.SetInhibited(false);
    inhibitor.SetInhibited(true);
    QVERIFY(!inhibitor.Held());
}

QTEST_MAIN(TestScreenSaver)
#include "tst_ScreenSaver.moc"
