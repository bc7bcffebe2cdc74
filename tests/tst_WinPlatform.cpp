// The Windows platform's own parts: the display kept on through the thread's
// execution state while the clock needs it, and the sounds through WinMM.
// Run under Wine by scripts/windows.sh, which records what the sound device
// plays and checks it. The cases that need the sound server behind the
// device stopped and continued ask the script for that through files in the
// folder BLINDVAKTEN_FAULT_DIR names: NAME.ask, answered by NAME.done.
#include "Main.h"
#include "RecordingSound.h"
#include "SoundTiming.h"
#include "platform/windows/ExecutionState.h"
#include "platform/windows/WinMMSoundService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <windows.h>
// windows.h names WinMM's function so; the service's is meant here.
#undef PlaySound

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Room for the scheduler of a busy machine (and Wine) on top of a deadline.
constexpr int SlackMs = 60;
constexpr int CloseLimitMs = 1000;

// The thread's execution state as Windows holds it; asking leaves it as it was.
EXECUTION_STATE ThreadState()
{
    const EXECUTION_STATE state = SetThreadExecutionState(ES_CONTINUOUS);
    SetThreadExecutionState(state);
    return state;
}

// Held for good (ES_CONTINUOUS) with the display on, or released: the thread
// holds no requirement, only ES_CONTINUOUS. (Wine starts a thread with the
// display and the system required; Windows with nothing.)
bool DisplayRequired()
{
    return ThreadState() == (ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
}

bool Released()
{
    return ThreadState() == ES_CONTINUOUS;
}

// Both beeps of an alert, each given up on at its deadline, at most.
constexpr int BothDeadlinesMs = (60 + TWinMMSoundService::BeepGraceMs) + (100 + TWinMMSoundService::BeepGraceMs);

bool FaultsServed()
{
    return !qEnvironmentVariableIsEmpty("BLINDVAKTEN_FAULT_DIR");
}

QString FaultFile(const QString &AName)
{
    return QDir(qEnvironmentVariable("BLINDVAKTEN_FAULT_DIR")).filePath(AName);
}

// Asks the script to stop or continue the sound server.
void AskForFault(const QString &AWhat)
{
    QFile ask(FaultFile(AWhat + QStringLiteral(".ask")));
    if (ask.open(QIODevice::WriteOnly))
        ask.close();
}

// The same, and waits until it is done.
bool Fault(const QString &AWhat)
{
    AskForFault(AWhat);
    const QString done = FaultFile(AWhat + QStringLiteral(".done"));
    return WaitUntil([&] { return QFile::exists(done); }, 5000) && QFile::remove(done);
}

// A fresh service whose first opening of the device is over.
std::unique_ptr<TWinMMSoundService> PreparedService()
{
    auto sound = std::make_unique<TWinMMSoundService>();
    sound->Prepare();
    if (!WaitUntil([&] { return sound->ThreadsInDevice() == 0; }, 5000))
        return nullptr;
    return sound;
}

} // namespace

class TestWinPlatform : public QObject
{
    Q_OBJECT

private slots:
    void displayKeptOnWhileTheClockNeedsIt();
    void displayReleasedAtExit();
    void soundsPlayed();
    void stoppedDeviceHoldsNothing();
    void alertThroughHiccup_data();
    void alertThroughHiccup();
};

// Set while the clock runs and while it waits after a raise, cleared on
// pause and reset.
void TestWinPlatform::displayKeptOnWhileTheClockNeedsIt()
{
    TRecordingSound sound;
    TfrmMain window(sound);
    TExecutionState awake;
    connect(&window, &TfrmMain::KeepScreenAwake, &awake, &TExecutionState::SetInhibited);
    QVERIFY(!awake.Held());

    window.btnStartClick();
    QVERIFY(awake.Held());
    QVERIFY(DisplayRequired());
    window.btnStartClick(); // pause
    QVERIFY(Released());
    window.btnStartClick();
    QVERIFY(DisplayRequired());
    for (TDuration left = window.TimeLeft(); left > 0; --left)
        window.tmTimeLeftTimer();
    QCOMPARE(window.ClockState(), TClockState::Waiting);
    QVERIFY(DisplayRequired());
    window.btnResetClick();
    QVERIFY(Released());
    QVERIFY(!awake.Held());
}

void TestWinPlatform::displayReleasedAtExit()
{
    {
        TExecutionState awake;
        awake.SetInhibited(true);
        QVERIFY(DisplayRequired());
    }
    QVERIFY(Released());
}

// The two alert tones and the fanfare twice, the second started while the
// first plays: each beep holds for its tone and no longer than its deadline,
// the fanfare starts at once. What was heard is checked from the recording.
void TestWinPlatform::soundsPlayed()
{
    std::unique_ptr<TWinMMSoundService> sound = PreparedService();
    QVERIFY2(sound, "the device's first opening did not end");
    const qint64 first = HeldMs(*sound, 400, 60);
    const qint64 second = HeldMs(*sound, 300, 100);
    qInfo() << "Beep(400, 60) held" << first << "ms, Beep(300, 100)" << second << "ms";
    QVERIFY2(first >= 60 && first <= 60 + TWinMMSoundService::BeepGraceMs + SlackMs, qPrintable(QString::number(first)));
    QVERIFY2(second >= 100 && second <= 100 + TWinMMSoundService::BeepGraceMs + SlackMs,
             qPrintable(QString::number(second)));
    QVERIFY(sound->DeviceAnswers());

    // Apart from the tones, and from each other, by the script's silences.
    QTest::qSleep(500);
    QElapsedTimer started;
    started.start();
    QTest::ignoreMessage(QtWarningMsg, "no sound resource \"nosuchsound\"");
    sound->PlaySound(QStringLiteral("nosuchsound"));
    sound->PlaySound(QStringLiteral("tada"));
    QVERIFY2(started.elapsed() < 50, "starting the fanfare held the caller");
    QTest::qSleep(2500);
    // Started again while the first is at its loudest: the first stops.
    sound->PlaySound(QStringLiteral("TADA"));
    QTest::qSleep(700);
    sound->PlaySound(QStringLiteral("tada"));
    QTest::qSleep(2300);

    QElapsedTimer closing;
    closing.start();
    sound.reset();
    QVERIFY2(closing.elapsed() < CloseLimitMs, qPrintable(QString::number(closing.elapsed())));
}

// The sound server behind the device stops answering: the first beep returns
// by its deadline, the second (which asks again) by its own, later ones at
// once, however many, with no more than a few threads left in the device;
// the fanfare starts at once, and sound comes back when the server does.
// Closing does not wait for the device.
void TestWinPlatform::stoppedDeviceHoldsNothing()
{
    if (!FaultsServed())
        QSKIP("needs the script that stops the sound server (BLINDVAKTEN_FAULT_DIR)");
    std::unique_ptr<TWinMMSoundService> sound = PreparedService();
    QVERIFY2(sound, "the device's first opening did not end");
    QVERIFY(Fault(QStringLiteral("stop")));
    const qint64 first = HeldMs(*sound, 400, 60);
    const qint64 second = HeldMs(*sound, 300, 100);
    const qint64 third = HeldMs(*sound, 400, 60);
    qInfo() << "stopped server: the first beep held" << first << "ms, the second" << second << "ms, the third" << third
            << "ms";
    QVERIFY2(first <= 60 + TWinMMSoundService::BeepGraceMs + SlackMs, qPrintable(QString::number(first)));
    QVERIFY2(first + second <= BothDeadlinesMs + SlackMs, qPrintable(QStringLiteral("%1 + %2").arg(first).arg(second)));
    QVERIFY2(third < SlackMs, qPrintable(QString::number(third)));
    QVERIFY(!sound->DeviceAnswers());

    // A beep every so often, each asking the device again: none waits, and
    // the threads the device keeps stay few.
    qint64 slowest = 0;
    for (int i = 0; i < 12; ++i) {
        QTest::qSleep(TSoundContract::AnswerMs + 20);
        slowest = std::max(slowest, HeldMs(*sound, 400, 60));
    }
    qInfo() << "12 later beeps held at most" << slowest << "ms;" << sound->ThreadsInDevice() << "threads in the device";
    QVERIFY2(slowest < SlackMs, qPrintable(QString::number(slowest)));
    QVERIFY(sound->ThreadsInDevice() <= TWinMMSoundService::MaxThreadsInDevice);
    QElapsedTimer started;
    started.start();
    sound->PlaySound(QStringLiteral("tada"));
    QVERIFY2(started.elapsed() < 50, "starting the fanfare held the caller");

    // Back: the stuck threads come out, and a beep plays again.
    QVERIFY(Fault(QStringLiteral("continue")));
    QVERIFY2(WaitUntil([&] { return sound->DeviceAnswers(); }, 5000), "the device was not used again");
    QVERIFY2(WaitUntil([&] { return sound->ThreadsInDevice() == 0; }, 5000), "threads stayed in the device");
    const qint64 back = HeldMs(*sound, 400, 60);
    qInfo() << "the server continued: a beep held" << back << "ms";
    QVERIFY2(back >= 60 && back <= 60 + TWinMMSoundService::BeepGraceMs + SlackMs, qPrintable(QString::number(back)));

    // Closing while the server is stopped and a sound is on its way.
    QVERIFY(Fault(QStringLiteral("stop")));
    HeldMs(*sound, 400, 60);
    sound->PlaySound(QStringLiteral("tada"));
    QElapsedTimer closing;
    closing.start();
    sound.reset();
    qInfo() << "closed in" << closing.elapsed() << "ms";
    QVERIFY2(closing.elapsed() < CloseLimitMs, qPrintable(QString::number(closing.elapsed())));
    QVERIFY(Fault(QStringLiteral("continue")));
}

void TestWinPlatform::alertThroughHiccup_data()
{
    QTest::addColumn<int>("stopAfterMs");
    QTest::addColumn<int>("silentMs");

    // An output waking from suspend just as a level ends.
    QTest::newRow("half a second") << 0 << 500;
    // Silent past both beeps and past the fanfare's 2 s.
    QTest::newRow("three seconds") << 0 << 3000;
    // The first tone written, then nothing reported for longer than the
    // service waits for a buffer back after a reset.
    QTest::newRow("stopped while a tone plays") << 40 << 3000;
}

// The sound server stops answering as a level ends (stopAfterMs into the
// alert), for silentMs: the alert holds the clock no longer than its two
// beeps' deadlines, every thread comes out of the device once the server
// answers again, and the next alert plays whole, each beep held again for
// its tone. What was heard the script checks from its recording: after half
// a second, the second tone and the fanfare of the first alert as well.
void TestWinPlatform::alertThroughHiccup()
{
    QFETCH(int, stopAfterMs);
    QFETCH(int, silentMs);
    if (!FaultsServed())
        QSKIP("needs the script that stops the sound server (BLINDVAKTEN_FAULT_DIR)");
    std::unique_ptr<TWinMMSoundService> sound = PreparedService();
    QVERIFY2(sound, "the device's first opening did not end");
    if (stopAfterMs == 0)
        QVERIFY(Fault(QStringLiteral("stop")));
    std::thread waker([=] {
        if (stopAfterMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
            Fault(QStringLiteral("stop"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(silentMs));
        AskForFault(QStringLiteral("continue"));
    });
    const TAlertHeld held = SoundAlert(*sound);
    const qint64 first = held.First;
    const qint64 second = held.Second;
    const qint64 fanfare = held.Fanfare;
    waker.join();
    qInfo() << "silent for" << silentMs << "ms: the beeps held" << first << "ms and" << second
            << "ms, the fanfare's start" << fanfare << "ms";
    QVERIFY2(first + second <= BothDeadlinesMs + SlackMs, qPrintable(QStringLiteral("%1 + %2").arg(first).arg(second)));
    QVERIFY2(fanfare < 50, "starting the fanfare held the caller");
    QVERIFY2(WaitUntil([&] { return sound->DeviceAnswers(); }, 5000), "the device was not used again");
    // Each thread ends when its sound has played or been given up.
    QVERIFY2(WaitUntil([&] { return sound->ThreadsInDevice() == 0; }, 5000), "threads stayed in the device");

    // Apart from the first alert in the recording by this silence.
    QTest::qSleep(700);
    const qint64 nextFirst = HeldMs(*sound, 400, 60);
    const qint64 nextSecond = HeldMs(*sound, 300, 100);
    sound->PlaySound(QStringLiteral("tada"));
    qInfo() << "the next alert: the beeps held" << nextFirst << "ms and" << nextSecond << "ms";
    QVERIFY2(nextFirst >= 60 && nextFirst <= 60 + TWinMMSoundService::BeepGraceMs + SlackMs,
             qPrintable(QString::number(nextFirst)));
    QVERIFY2(nextSecond >= 100 && nextSecond <= 100 + TWinMMSoundService::BeepGraceMs + SlackMs,
             qPrintable(QString::number(nextSecond)));
    QVERIFY2(WaitUntil([&] { return sound->ThreadsInDevice() == 0; }, 5000), "the fanfare did not end");
}

QTEST_MAIN(TestWinPlatform)
#include "tst_WinPlatform.moc"
