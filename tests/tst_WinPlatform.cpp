// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The Windows platform's own parts: the display kept on through the thread's
// execution state while the clock needs it, the screen saver refused
// meanwhile, and the sounds through WinMM.
// Run under Wine by scripts/windows.sh, which records what the sound device
// plays and checks it. The cases that need the sound server behind the
// device stopped and continued ask the script for that through files in the
// folder BLINDVAKTEN_FAULT_DIR names: NAME.ask, answered by NAME.done.
#include "Main.h"
#include "RecordingSound.h"
#include "SoundTiming.h"
#include "Settings.h"
#include "platform/windows/ScreenAwakeWin.h"
#include "platform/windows/SoundServiceWinMM.h"
#include "ui/DesignLook.h"
#include "windows/FakeWaveOut.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QPainter>
#include <QProcess>
#include <QWidget>
#include <QtMath>
#include <QtTest>

#include <algorithm>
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

// Held for good (ES_CONTINUOUS) with the display on and the system awake, or
// released: the thread holds no requirement, only ES_CONTINUOUS. (Wine
// starts a thread with the display and the system required; Windows with
// nothing.)
bool DisplayRequired()
{
    return ThreadState() == (ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
}

bool Released()
{
    return ThreadState() == ES_CONTINUOUS;
}

// Both beeps of an alert, each given up on at its deadline, at most.
constexpr int BothDeadlinesMs = (60 + TSoundServiceWinMM::BeepGraceMs) + (100 + TSoundServiceWinMM::BeepGraceMs);

// How a service held its caller while the server behind the device was
// stalled: the alert's two beeps, then a beep every AEveryMs (each asking the
// device again) until AForMs have passed since the first.
struct TStallHeld
{
    qint64 First = 0;
    qint64 Second = 0;
    qint64 Slowest = 0;
    int Later = 0;
};

TStallHeld BeepsThroughStall(TSoundService &ASound, int AEveryMs, int AForMs)
{
    QElapsedTimer stalled;
    stalled.start();
    TStallHeld held;
    held.First = HeldMs(ASound, AlertFirstTone);
    held.Second = HeldMs(ASound, AlertSecondTone);
    do {
        held.Slowest = std::max(held.Slowest, HeldMs(ASound, AlertFirstTone));
        ++held.Later;
        QTest::qSleep(AEveryMs);
    } while (stalled.elapsed() < AForMs);
    return held;
}

// Through a stall, the alert held the clock at most its two deadlines, and
// every beep after it returned at once.
void ExpectStallHeldNothing(const TStallHeld &AHeld)
{
    QVERIFY2(AHeld.First + AHeld.Second <= BothDeadlinesMs + SlackMs,
             qPrintable(QStringLiteral("%1 + %2").arg(AHeld.First).arg(AHeld.Second)));
    QVERIFY2(AHeld.Slowest < SlackMs, qPrintable(QString::number(AHeld.Slowest)));
}

// Beeps every 200 ms, each asking the device again, until it answers: gives
// whether it did within 10 s.
bool DeviceUsedAgain(TSoundServiceWinMM &ASound)
{
    return WaitUntil(
        [&] {
            HeldMs(ASound, AlertFirstTone);
            QTest::qSleep(200);
            return ASound.DeviceAnswers();
        },
        10000);
}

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

// What the script's server answers to AQuestion (empty if it gave no answer).
QString FaultAnswer(const QString &AQuestion)
{
    AskForFault(AQuestion);
    const QString done = FaultFile(AQuestion + QStringLiteral(".done"));
    QString answer;
    if (WaitUntil([&] { return QFile::exists(done); }, 5000)) {
        QFile file(done);
        if (file.open(QIODevice::ReadOnly))
            answer = QString::fromLatin1(file.readAll()).trimmed();
        file.close();
        QFile::remove(done);
    }
    return answer;
}

// What the script's server says the sleepy output does: "RUNNING", "IDLE"
// or "SUSPENDED".
QString SleepySinkState()
{
    return FaultAnswer(QStringLiteral("state"));
}

// The outputs that something plays on now, by name ("other,test").
QString OutputsPlaying()
{
    return FaultAnswer(QStringLiteral("playing"));
}

// A fresh service whose first opening of the device is over.
std::unique_ptr<TSoundServiceWinMM> PreparedService()
{
    auto sound = std::make_unique<TSoundServiceWinMM>();
    sound->Prepare();
    if (!WaitUntil([&] { return sound->ThreadsInDevice() == 0; }, 5000))
        return nullptr;
    return sound;
}

// An alert's beeps, each held at least for its tone and at most to its
// deadline (with a busy machine's slack): both heard, neither waited for in vain.
void ExpectBeepsHeard(const TAlertHeld &AHeld)
{
    QVERIFY2(AHeld.First >= AlertFirstTone.DurationMs
                 && AHeld.First <= AlertFirstTone.DurationMs + TSoundServiceWinMM::BeepGraceMs + SlackMs,
             qPrintable(QString::number(AHeld.First)));
    QVERIFY2(AHeld.Second >= AlertSecondTone.DurationMs
                 && AHeld.Second <= AlertSecondTone.DurationMs + TSoundServiceWinMM::BeepGraceMs + SlackMs,
             qPrintable(QString::number(AHeld.Second)));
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
    void sleepyOutputAwakeForAlert();
    void outputSwitchedAndRemoved();
    void hungServerStaysHung();
    void serverRestarted();
    void recoveredOutputPlaysEverySound();
    void driverThatKeepsBuffers();
    void failedOpeningNoticedAtOnce_data();
    void failedOpeningNoticedAtOnce();
    void exitWithThreadsStuck_data();
    void exitWithThreadsStuck();
    void executionStateFlags();
    void screenSaverRefusedWhileHeld_data();
    void screenSaverRefusedWhileHeld();
    void dialogCaptionsDrawnAsDesigned();
};

// Set while the clock runs and while it waits after a raise, cleared on
// pause and reset.
void TestWinPlatform::displayKeptOnWhileTheClockNeedsIt()
{
    TRecordingSound sound;
    TfrmMain window(sound);
    TScreenAwakeWin awake;
    connect(&window, &TfrmMain::KeepScreenAwake, &awake, &TScreenAwakeWin::SetInhibited);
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
        TScreenAwakeWin awake;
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
    std::unique_ptr<TSoundServiceWinMM> sound = PreparedService();
    QVERIFY2(sound, "the device's first opening did not end");
    TAlertHeld beeps;
    beeps.First = HeldMs(*sound, AlertFirstTone);
    beeps.Second = HeldMs(*sound, AlertSecondTone);
    qInfo() << "the first beep held" << beeps.First << "ms, the second" << beeps.Second << "ms";
    ExpectBeepsHeard(beeps);
    QVERIFY(sound->DeviceAnswers());

    // Apart from the tones, and from each other, by the script's silences.
    QTest::qSleep(500);
    QElapsedTimer started;
    started.start();
    QTest::ignoreMessage(QtWarningMsg, "no sound resource \"nosuchsound\"");
    sound->PlaySound(QStringLiteral("nosuchsound"));
    sound->PlaySound(AlertFanfareName());
    QVERIFY2(started.elapsed() < 50, "starting the fanfare held the caller");
    QTest::qSleep(2500);
    // Started again while the first is at its loudest: the first stops.
    sound->PlaySound(QStringLiteral("TADA"));
    QTest::qSleep(700);
    sound->PlaySound(AlertFanfareName());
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
    std::unique_ptr<TSoundServiceWinMM> sound = PreparedService();
    QVERIFY2(sound, "the device's first opening did not end");
    QVERIFY(Fault(QStringLiteral("stop")));
    // Then a beep every so often, each asking the device again: none waits,
    // and the threads the device keeps stay few.
    const TStallHeld held = BeepsThroughStall(*sound, TSoundContract::AnswerMs + 20, 3000);
    qInfo() << "stopped server: the first beep held" << held.First << "ms, the second" << held.Second << "ms, the"
            << held.Later << "after them at most" << held.Slowest << "ms;" << sound->ThreadsInDevice()
            << "threads in the device";
    QVERIFY2(held.First <= 60 + TSoundServiceWinMM::BeepGraceMs + SlackMs, qPrintable(QString::number(held.First)));
    ExpectStallHeldNothing(held);
    QVERIFY(!sound->DeviceAnswers());
    QVERIFY(sound->ThreadsInDevice() <= TSoundServiceWinMM::MaxThreadsInDevice);
    QElapsedTimer started;
    started.start();
    sound->PlaySound(AlertFanfareName());
    QVERIFY2(started.elapsed() < 50, "starting the fanfare held the caller");

    // Back: the stuck threads come out, and a beep plays again.
    QVERIFY(Fault(QStringLiteral("continue")));
    QVERIFY2(WaitUntil([&] { return sound->DeviceAnswers(); }, 5000), "the device was not used again");
    QVERIFY2(WaitUntil([&] { return sound->ThreadsInDevice() == 0; }, 5000), "threads stayed in the device");
    const qint64 back = HeldMs(*sound, AlertFirstTone);
    qInfo() << "the server continued: a beep held" << back << "ms";
    QVERIFY2(back >= 60 && back <= 60 + TSoundServiceWinMM::BeepGraceMs + SlackMs, qPrintable(QString::number(back)));

    // Closing while the server is stopped and a sound is on its way.
    QVERIFY(Fault(QStringLiteral("stop")));
    HeldMs(*sound, AlertFirstTone);
    sound->PlaySound(AlertFanfareName());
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
    // Silent past both beeps, but not past the fanfare's 2 s: the fanfare,
    // held, starts when the server answers.
    QTest::newRow("one and a half seconds") << 0 << 1500;
    // Silent past both beeps and past the fanfare's 2 s.
    QTest::newRow("three seconds") << 0 << 3000;
    // The first tone written, then nothing reported for longer than the
    // service waits for a buffer back after a reset.
    QTest::newRow("stopped while a tone plays") << 40 << 3000;
    // The fanfare under way, then silent for longer than the fanfare may
    // play on: it is cut, and not resumed when the server answers.
    QTest::newRow("stopped while the fanfare plays") << 1000 << 8000;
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
    std::unique_ptr<TSoundServiceWinMM> sound = PreparedService();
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
    const TAlertHeld next = SoundAlert(*sound);
    qInfo() << "the next alert: the beeps held" << next.First << "ms and" << next.Second << "ms";
    ExpectBeepsHeard(next);
    QVERIFY2(WaitUntil([&] { return sound->ThreadsInDevice() == 0; }, 5000), "the fanfare did not end");
}

// An output that suspends when idle, as a projector's HDMI sound or a
// Bluetooth speaker does: woken as the clock wakes it 2 s before a level end,
// it runs from well before the alert until the alert has played, the alert's
// tones are on time, and it suspends again after.
void TestWinPlatform::sleepyOutputAwakeForAlert()
{
    if (!FaultsServed())
        QSKIP("needs the sound server of tests/windows/run_wine.sh");
    QVERIFY(Fault(QStringLiteral("sleepy")));
    std::unique_ptr<TSoundServiceWinMM> sound = PreparedService();
    QVERIFY2(sound, "the device's first opening did not end");
    QVERIFY2(WaitUntil([] { return SleepySinkState() == QLatin1String("SUSPENDED"); }, 8000),
             qPrintable(QStringLiteral("the sink did not suspend when idle: ") + SleepySinkState()));

    QElapsedTimer clock;
    clock.start();
    sound->KeepOutputAwake(true);
    QVERIFY2(WaitUntil([] { return SleepySinkState() == QLatin1String("RUNNING"); }, 1000),
             qPrintable(QStringLiteral("the sink was not woken within a second: ") + SleepySinkState()));
    const qint64 woken = clock.elapsed();
    const QStringList otherwise = ReadingsOtherThan(SleepySinkState, QStringLiteral("RUNNING"), clock, 2000);
    QVERIFY2(otherwise.isEmpty(),
             qPrintable(QStringLiteral("the sink slept before the alert: ") + otherwise.join(QStringLiteral(", "))));

    const qint64 first = HeldMs(*sound, AlertFirstTone);
    const QString during = SleepySinkState();
    const qint64 second = HeldMs(*sound, AlertSecondTone);
    sound->PlaySound(AlertFanfareName());
    sound->KeepOutputAwake(false);
    qInfo() << "the sink ran" << woken << "ms after it was woken; the beeps held" << first << "and" << second << "ms";
    QCOMPARE(during, QStringLiteral("RUNNING"));
    // Each reported played before its deadline: on time.
    QVERIFY2(first >= 60 && first < 60 + TSoundServiceWinMM::BeepGraceMs - 30, qPrintable(QString::number(first)));
    QVERIFY2(second >= 100 && second < 100 + TSoundServiceWinMM::BeepGraceMs - 30, qPrintable(QString::number(second)));
    QVERIFY2(WaitUntil([] { return SleepySinkState() == QLatin1String("SUSPENDED"); }, 8000),
             qPrintable(QStringLiteral("the sink did not sleep again after the alert: ") + SleepySinkState()));
    QVERIFY2(WaitUntil([&] { return sound->ThreadsInDevice() == 0; }, 5000), "a sound stayed in the device");
}

// The person picks another output, and later pulls it out while the
// fanfare plays on it: every sound plays on the output that is the default
// as it starts, each beep held for its tone as ever, and the sound on the
// output pulled out ends without holding anything. The script hears the
// alert after that, on the output left, whole.
void TestWinPlatform::outputSwitchedAndRemoved()
{
    if (!FaultsServed())
        QSKIP("needs the sound server of tests/windows/run_wine.sh");
    std::unique_ptr<TSoundServiceWinMM> sound = PreparedService();
    QVERIFY2(sound, "the device's first opening did not end");
    QVERIFY(Fault(QStringLiteral("other")));

    const TAlertHeld switched = SoundAlert(*sound);
    QVERIFY2(WaitUntil([] { return OutputsPlaying().contains(QLatin1String("other")); }, 1500),
             qPrintable(QStringLiteral("the fanfare did not play on the new default: ") + OutputsPlaying()));
    qInfo() << "on the output picked: the beeps held" << switched.First << "and" << switched.Second << "ms";
    ExpectBeepsHeard(switched);

    // Pulled out while the fanfare plays on it.
    QVERIFY(Fault(QStringLiteral("remove-other")));
    QElapsedTimer removed;
    removed.start();
    QVERIFY2(WaitUntil([&] { return sound->ThreadsInDevice() == 0; }, 5000),
             "the fanfare on the output pulled out stayed in the device");
    qInfo() << "the output pulled out: its sound ended" << removed.elapsed() << "ms later";

    // Apart from what went before in the recording.
    QTest::qSleep(700);
    const TAlertHeld left = SoundAlert(*sound);
    qInfo() << "on the output left: the beeps held" << left.First << "and" << left.Second << "ms";
    ExpectBeepsHeard(left);
    QVERIFY(sound->DeviceAnswers());
    QVERIFY2(WaitUntil([&] { return sound->ThreadsInDevice() == 0; }, 5000), "the fanfare did not end");
}

namespace {

// The lengths of the buffers the test's driver was given from AFrom on.
QList<int> WrittenLengths(std::size_t AFrom = 0)
{
    QList<int> lengths;
    const std::vector<TFakeWaveOut::TWritten> written = TFakeWaveOut::Driver().Written();
    for (std::size_t i = AFrom; i < written.size(); ++i)
        lengths << written[i].LengthMs;
    return lengths;
}

// A level end's alert through the test's driver, working: both beeps hold
// for their tones, and the driver is given both tones, then the fanfare
// once the second tone has ended.
void ExpectWholeAlert(TSoundServiceWinMM &ASound)
{
    const std::size_t before = TFakeWaveOut::Driver().Written().size();
    const TAlertHeld held = SoundAlert(ASound);
    // Each reported played before its deadline: held for the tone, not to
    // the deadline.
    QVERIFY2(held.First >= 60 && held.First < 60 + TSoundServiceWinMM::BeepGraceMs - 30,
             qPrintable(QString::number(held.First)));
    QVERIFY2(held.Second >= 100 && held.Second < 100 + TSoundServiceWinMM::BeepGraceMs - 30,
             qPrintable(QString::number(held.Second)));
    QVERIFY2(held.Fanfare < 50, "starting the fanfare held the caller");
    QVERIFY2(WaitUntil([&] { return TFakeWaveOut::Driver().Written().size() >= before + 3; }, 2000),
             "the fanfare was not played");
    const QList<int> lengths = WrittenLengths(before);
    QCOMPARE(lengths.size(), 3);
    QCOMPARE(lengths.at(0), 60);
    QCOMPARE(lengths.at(1), 100);
    QVERIFY2(lengths.at(2) > 1500, qPrintable(QString::number(lengths.at(2))));
    const std::vector<TFakeWaveOut::TWritten> written = TFakeWaveOut::Driver().Written();
    const auto apart =
        std::chrono::duration_cast<std::chrono::milliseconds>(written[before + 2].At - written[before + 1].At);
    QVERIFY2(apart.count() >= 100 - 5,
             qPrintable(QStringLiteral("the fanfare started %1 ms into the second tone").arg(apart.count())));
}

// The test's driver, working and with nothing written, before and after a
// case: what a case left blocked in it is let go.
class TFakeDriverCase
{
public:
    TFakeDriverCase() { TFakeWaveOut::Driver().Reset(); }
    ~TFakeDriverCase() { TFakeWaveOut::Driver().Reset(); }
    Q_DISABLE_COPY_MOVE(TFakeDriverCase)
};

} // namespace

// A driver that hangs in opening keeps as many sounds as may be stuck, and
// the ones stuck there never come out; the person then picks an output that
// works. It is tried within the retry's minute, and from then on every sound
// of every alert plays, not one a minute.
void TestWinPlatform::recoveredOutputPlaysEverySound()
{
    const TFakeDriverCase driverCase;
    TFakeWaveOut &driver = TFakeWaveOut::Driver();
    driver.SetOpen(TFakeWaveOut::TOpen::Blocks);
    auto sound = std::make_unique<TSoundServiceWinMM>(TFakeWaveOut::Api());
    // Beeps, each asking the silent device again, until the cap is reached.
    const auto beepAndPause = [&] {
        HeldMs(*sound, AlertFirstTone);
        QTest::qSleep(TSoundContract::AnswerMs + 20);
        return driver.Blocked() >= TSoundContract::MaxSoundsInside;
    };
    QVERIFY2(WaitUntil(beepAndPause, 20000), qPrintable(QString::number(driver.Blocked())));
    for (int i = 0; i < 3; ++i)
        beepAndPause();
    QCOMPARE(driver.Blocked(), TSoundContract::MaxSoundsInside);
    QVERIFY(!sound->DeviceAnswers());

    driver.SetOpen(TFakeWaveOut::TOpen::Works);
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(WaitUntil(
                 [&] {
                     HeldMs(*sound, AlertFirstTone);
                     return sound->DeviceAnswers();
                 },
                 TSoundContract::RetryInsideMs + 5000),
             "the output that works was not tried");
    qInfo() << "the output that works was tried after" << clock.elapsed() << "ms";
    QCOMPARE(driver.Blocked(), TSoundContract::MaxSoundsInside);
    for (int alert = 0; alert < 3; ++alert) {
        QTest::qSleep(500);
        ExpectWholeAlert(*sound);
        if (QTest::currentTestFailed())
            return;
    }
}

// A driver that takes every buffer and hands none back, not even after a
// reset: the first beep holds the clock to its deadline, later ones only for
// their tones; the sounds it keeps (each an open device, an event and a
// thread) are no more than the cap on sounds inside in all, however many
// alerts come, and past it sounds are skipped, holding nothing. (Each
// opening answers, so the cap on sounds stuck since the last answer does not
// come into it.) Once the driver gives them back, they leave the device and
// an alert plays whole.
void TestWinPlatform::driverThatKeepsBuffers()
{
    const TFakeDriverCase driverCase;
    TFakeWaveOut &driver = TFakeWaveOut::Driver();
    driver.SetKeepsBuffers(true);
    auto sound = std::make_unique<TSoundServiceWinMM>(TFakeWaveOut::Api());
    const TAlertHeld first = SoundAlert(*sound);
    qInfo() << "the first alert: the beeps held" << first.First << "ms and" << first.Second << "ms";
    const int firstDeadline = 60 + TSoundServiceWinMM::BeepGraceMs;
    QVERIFY2(first.First >= firstDeadline - 5 && first.First <= firstDeadline + SlackMs,
             qPrintable(QString::number(first.First)));
    QVERIFY2(first.Second >= 100 && first.Second <= 100 + TSoundContract::LateStartMs + SlackMs,
             qPrintable(QString::number(first.Second)));
    QCOMPARE(sound->Health(), TSoundContract::THealth::Late);

    // Each later alert holds the clock for its tones, each from when the
    // driver had it, not to both deadlines.
    constexpr int TonesHeldMs = 60 + 100 + 2 * (TSoundContract::LateStartMs + SlackMs);
    static_assert(TonesHeldMs < BothDeadlinesMs - 150, "the tones' hold is not told from the deadlines'");
    QTest::qSleep(500);
    const TAlertHeld second = SoundAlert(*sound);
    qInfo() << "the second alert: the beeps held" << second.First << "ms and" << second.Second << "ms";
    QVERIFY2(second.First >= 60 && second.Second >= 100 && second.First + second.Second <= TonesHeldMs,
             qPrintable(QStringLiteral("%1 + %2").arg(second.First).arg(second.Second)));

    qint64 slowest = 0;
    TAlertHeld last;
    for (int alert = 0; alert < 20; ++alert) {
        last = SoundAlert(*sound);
        slowest = std::max(slowest, last.First + last.Second);
        QTest::qSleep(200);
    }
    qInfo() << "20 more alerts: the beeps of one held at most" << slowest << "ms, of the last" << last.First << "and"
            << last.Second << "ms;" << driver.Written().size() << "sounds written," << driver.Open()
            << "devices kept open";
    QVERIFY2(slowest <= TonesHeldMs, qPrintable(QString::number(slowest)));
    // 66 sounds asked for; no more went in than the cap, and the last
    // alert's beeps were skipped.
    QVERIFY2(driver.Written().size() <= std::size_t(TSoundContract::MaxSoundsInsideInAll),
             qPrintable(QString::number(driver.Written().size())));
    QVERIFY2(driver.Open() <= TSoundContract::MaxSoundsInsideInAll, qPrintable(QString::number(driver.Open())));
    QVERIFY2(driver.Open() > TSoundContract::MaxSoundsInside, "the driver did not keep its buffers");
    QVERIFY2(last.First < SlackMs && last.Second < SlackMs,
             qPrintable(QStringLiteral("%1 and %2").arg(last.First).arg(last.Second)));

    driver.GiveBackAll();
    QVERIFY2(WaitUntil([&] { return sound->ThreadsInDevice() == 0 && driver.Open() == 0; }, 5000),
             qPrintable(QStringLiteral("%1 threads in the device, %2 devices open")
                            .arg(sound->ThreadsInDevice())
                            .arg(driver.Open())));
    ExpectWholeAlert(*sound);
}

void TestWinPlatform::failedOpeningNoticedAtOnce_data()
{
    QTest::addColumn<bool>("twice");
    QTest::addColumn<int>("health");
    QTest::newRow("one failed opening") << false << int(TSoundContract::THealth::Doubtful);
    QTest::newRow("two in a row") << true << int(TSoundContract::THealth::Stalled);
}

// The device cannot be opened (an output pulled out, or a stall whose
// openings end in failure): the service knows it as soon as the opening
// fails, not only at the next sound, and once the device opens again, an
// alert plays whole.
void TestWinPlatform::failedOpeningNoticedAtOnce()
{
    QFETCH(bool, twice);
    QFETCH(int, health);
    const TFakeDriverCase driverCase;
    TFakeWaveOut &driver = TFakeWaveOut::Driver();
    driver.SetOpen(TFakeWaveOut::TOpen::Fails);
    auto sound = std::make_unique<TSoundServiceWinMM>(TFakeWaveOut::Api());
    sound->Prepare();
    QVERIFY2(WaitUntil([&] { return sound->ThreadsInDevice() == 0; }, 2000), "the opening did not end");
    QCOMPARE(sound->Health(), TSoundContract::THealth::Doubtful);
    if (twice) {
        // The next beep waits, within its deadline, for the device asked
        // again, which fails too.
        const qint64 held = HeldMs(*sound, AlertFirstTone);
        QVERIFY2(held <= 60 + TSoundServiceWinMM::BeepGraceMs + SlackMs, qPrintable(QString::number(held)));
        QVERIFY2(WaitUntil([&] { return sound->ThreadsInDevice() == 0; }, 2000), "the opening did not end");
    }
    QCOMPARE(int(sound->Health()), health);
    QVERIFY(driver.Written().empty());

    driver.SetOpen(TFakeWaveOut::TOpen::Works);
    if (twice) {
        // Stalled: beeps return at once, each asking again, until it answers.
        QVERIFY2(WaitUntil(
                     [&] {
                         const qint64 held = HeldMs(*sound, AlertFirstTone);
                         QTest::qSleep(100);
                         return held < SlackMs && sound->DeviceAnswers();
                     },
                     2000),
                 "the device that opens again was not used");
        QVERIFY(driver.Written().empty());
    }
    ExpectWholeAlert(*sound);
}

void TestWinPlatform::exitWithThreadsStuck_data()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("blocked in opening") << QStringLiteral("open");
    QTest::newRow("blocked in closing") << QStringLiteral("close");
    QTest::newRow("keeps its buffers") << QStringLiteral("buffers");
}

// The program ends while its sounds are stuck in the driver, and the driver
// lets them go while the program is ending: the process is gone within a
// second of closing the service, with nothing said after main has returned,
// and no crash.
void TestWinPlatform::exitWithThreadsStuck()
{
    QFETCH(QString, driver);
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/exit_probe.exe"), {driver});
    QVERIFY2(probe.waitForStarted(10000), qPrintable(probe.errorString()));
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    while (!said.contains("closing\r\n") && clock.elapsed() < 20000 && probe.state() == QProcess::Running) {
        probe.waitForReadyRead(100);
        said += probe.readAll();
    }
    QVERIFY2(said.contains("closing\r\n"), said.constData());
    QElapsedTimer closing;
    closing.start();
    QVERIFY2(probe.waitForFinished(10000), "the process did not end");
    const qint64 endedMs = closing.elapsed();
    said += probe.readAll();
    qInfo() << "the process ended" << endedMs << "ms after closing:" << said;
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY2(said.endsWith("main returns\r\n"), said.constData());
    QVERIFY2(endedMs < CloseLimitMs, qPrintable(QString::number(endedMs)));
}

// The sound server behind the device hangs for 35 s, longer than libpulse,
// which Wine's sound goes through, waits for an answer: the first two beeps
// hold to their deadlines, every later one (one each half second) returns
// at once for the whole hang, no more than the cap of threads is left in
// the device, and a beep is heard again once the server answers.
void TestWinPlatform::hungServerStaysHung()
{
    if (!FaultsServed())
        QSKIP("needs the script that stops the sound server (BLINDVAKTEN_FAULT_DIR)");
    constexpr int hangMs = 35000;
    std::unique_ptr<TSoundServiceWinMM> sound = PreparedService();
    QVERIFY2(sound, "the device's first opening did not end");
    QVERIFY(Fault(QStringLiteral("stop")));
    const TStallHeld held = BeepsThroughStall(*sound, 500, hangMs);
    qInfo() << "the server hung for" << hangMs << "ms: the first beeps held" << held.First << "and" << held.Second
            << "ms, the" << held.Later << "after them at most" << held.Slowest << "ms;" << sound->ThreadsInDevice()
            << "threads in the device";
    ExpectStallHeldNothing(held);
    QVERIFY(sound->ThreadsInDevice() <= TSoundServiceWinMM::MaxThreadsInDevice);
    QVERIFY(Fault(QStringLiteral("continue")));
    QVERIFY2(DeviceUsedAgain(*sound), "the device was not used again");
    QTest::qSleep(700);
    const qint64 back = HeldMs(*sound, AlertSecondTone);
    qInfo() << "the server answered: a beep held" << back << "ms";
    QVERIFY2(back >= 100 && back <= 100 + TSoundServiceWinMM::BeepGraceMs + SlackMs, qPrintable(QString::number(back)));
}

// The sound server killed and a new one started, as a desktop restarts it:
// while there is none, beeps return at once; once the new one runs, an alert
// is heard whole. (A server that starts only after the program's first sound
// cannot be shown under Wine, which picks its sound driver once, at a
// process's first sound, and keeps it.)
void TestWinPlatform::serverRestarted()
{
    if (!FaultsServed())
        QSKIP("needs the script that kills and starts the sound server (BLINDVAKTEN_FAULT_DIR)");
    std::unique_ptr<TSoundServiceWinMM> sound = PreparedService();
    QVERIFY2(sound, "the device's first opening did not end");
    QVERIFY(Fault(QStringLiteral("kill")));
    const TStallHeld held = BeepsThroughStall(*sound, 500, 3000);
    qInfo() << "no server: the beeps held" << held.First << "and" << held.Second << "ms, the" << held.Later
            << "after them at most" << held.Slowest << "ms";
    // With no server, an opening fails at once: nothing waits for it.
    ExpectStallHeldNothing(held);
    QVERIFY(Fault(QStringLiteral("start")));
    QElapsedTimer back;
    back.start();
    QVERIFY2(DeviceUsedAgain(*sound), "the device was not used again");
    qInfo() << "the server back: the device answered" << back.elapsed() << "ms later";
    // Apart from the beeps before in the recording.
    QTest::qSleep(700);
    const TAlertHeld alert = SoundAlert(*sound);
    qInfo() << "the alert after: the beeps held" << alert.First << "and" << alert.Second << "ms";
    ExpectBeepsHeard(alert);
    QVERIFY2(WaitUntil([&] { return sound->ThreadsInDevice() == 0; }, 5000), "the fanfare did not end");
    // What the new server played is judged from its recording.
    QVERIFY(Fault(QStringLiteral("recorded")));
}

// Exactly what a media player asks for: the display on, the system awake,
// until cleared; nothing else (ES_AWAYMODE_REQUIRED would hide a sleep).
void TestWinPlatform::executionStateFlags()
{
    // From nothing held, which is not how Wine starts a thread.
    SetThreadExecutionState(ES_CONTINUOUS);
    TScreenAwakeWin awake;
    awake.SetInhibited(true);
    // What Windows holds for the thread, against the flags written out here.
    QCOMPARE(ThreadState(), static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED));
    awake.SetInhibited(false);
    QCOMPARE(ThreadState(), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
}

namespace {

// A window that notes each WM_SYSCOMMAND that reaches Qt, which it does when
// nothing in front of Qt's window procedure answered it.
class TSysCommandWindow : public QWidget
{
public:
    QList<WPARAM> Seen;

protected:
    bool nativeEvent(const QByteArray &AEventType, void *AMessage, qintptr *AResult) override
    {
        const MSG *message = static_cast<const MSG *>(AMessage);
        if (AEventType == "windows_generic_MSG" && message->message == WM_SYSCOMMAND)
            Seen << message->wParam;
        return QWidget::nativeEvent(AEventType, AMessage, AResult);
    }
};

} // namespace

void TestWinPlatform::screenSaverRefusedWhileHeld_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("argument");
    QTest::addColumn<bool>("refused");

    QTest::newRow("screen saver, held") << "held" << int(SC_SCREENSAVE) << 0 << true;
    // A window opened while the clock runs, as its settings dialog is.
    QTest::newRow("screen saver, held, a dialog opened meanwhile")
        << "held, then opened" << int(SC_SCREENSAVE) << 0 << true;
    QTest::newRow("display off, held, a dialog opened meanwhile")
        << "held, then opened" << int(SC_MONITORPOWER) << 2 << true;
    // Windows keeps the low four bits of the command for itself.
    QTest::newRow("screen saver with Windows' bits, held") << "held" << int(SC_SCREENSAVE | 0x2) << 0 << true;
    QTest::newRow("display off, held") << "held" << int(SC_MONITORPOWER) << 2 << true;
    QTest::newRow("display low power, held") << "held" << int(SC_MONITORPOWER) << 1 << true;
    QTest::newRow("another command, held") << "held" << int(SC_RESTORE) << 0 << false;
    QTest::newRow("screen saver, never held") << "free" << int(SC_SCREENSAVE) << 0 << false;
    QTest::newRow("display off, never held") << "free" << int(SC_MONITORPOWER) << 2 << false;
    QTest::newRow("screen saver, released") << "released" << int(SC_SCREENSAVE) << 0 << false;
    QTest::newRow("display off, released") << "released" << int(SC_MONITORPOWER) << 2 << false;
}

// Windows asks the window in front before it starts the screen saver or
// turns the display off; while the clock needs the screen, the program's
// windows answer without passing the request on, and otherwise pass it on.
void TestWinPlatform::screenSaverRefusedWhileHeld()
{
    QFETCH(QString, state);
    QFETCH(int, command);
    QFETCH(int, argument);
    QFETCH(bool, refused);

    // Windows sends the message to the window in front, as here; Qt's
    // application-wide filters never see a sent WM_SYSCOMMAND.
    const bool openedMeanwhile = state == QLatin1String("held, then opened");
    TScreenAwakeWin awake;
    if (openedMeanwhile)
        awake.SetInhibited(true);
    TSysCommandWindow window;
    window.setWindowTitle(QStringLiteral("screen saver probe"));
    if (openedMeanwhile)
        window.setWindowFlag(Qt::Dialog);
    const HWND handle = reinterpret_cast<HWND>(window.winId());
    if (openedMeanwhile) {
        // Shown and in front, as a dialog the person opens.
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    } else {
        awake.SetInhibited(state != QLatin1String("free"));
    }
    if (state == QLatin1String("released"))
        awake.SetInhibited(false);
    const LRESULT answer = SendMessageW(handle, WM_SYSCOMMAND, WPARAM(command), LPARAM(argument));
    QCOMPARE(window.Seen.contains(WPARAM(command)), !refused);
    if (refused)
        QCOMPARE(answer, LRESULT(0));
}

namespace {

// Where the caption's text is drawn in a picture of its group box, and how
// much of it is covered: the picture with the text against one with the text
// in the background's colour, which leaves the frame, whatever the style
// draws it with, the same in both. The style picks the text's colour: it is
// that of the pixel that changed most, one the text covers whole.
struct TInk
{
    QRect Extent; // in device pixels
    qint64 Changes = 0;
    QColor Text;
};

TInk CaptionInk(QGroupBox &ABox, int ABandHeight)
{
    const QImage shown = ABox.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPalette palette = ABox.palette();
    const QPalette original = palette;
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Window));
    ABox.setPalette(palette);
    const QImage hidden = ABox.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ABox.setPalette(original);
    TInk ink;
    const int band = qMin(shown.height(), qCeil(ABandHeight * shown.devicePixelRatio()));
    int largest = 0;
    for (int y = 0; y < band; ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const int change = qAbs(qGray(shown.pixel(x, y)) - qGray(hidden.pixel(x, y)));
            if (change > 20)
                ink.Extent |= QRect(x, y, 1, 1);
            ink.Changes += change;
            if (change > largest) {
                largest = change;
                ink.Text = QColor(shown.pixel(x, y));
            }
        }
    }
    return ink;
}

// How much the same text changes drawn by QPainter alone in AFont, at the
// same scale, in the same colours (text is blended differently light on dark
// than dark on light).
qint64 ReferenceChanges(const QString &AText, const QFont &AFont, qreal ARatio, const QColor &AColor,
                        const QColor &ABackground)
{
    const QFontMetrics metrics(AFont);
    const QSize size(metrics.horizontalAdvance(AText) + 8, metrics.height() + 4);
    QImage image(size * ARatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ARatio);
    image.fill(ABackground);
    {
        QPainter painter(&image);
        painter.setFont(AFont);
        painter.setPen(AColor);
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, AText);
    }
    const int background = qGray(ABackground.rgb());
    qint64 changes = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            changes += qAbs(qGray(image.pixel(x, y)) - background);
    return changes;
}

} // namespace

// The settings dialog's captions, designed in "MS Sans Serif" bold at 19
// pixels: Windows has that family only as a raster font, which would be drawn
// thin, narrower and unscaled. They resolve to a smoothly scalable font, bold,
// at their designed pixel height, and a picture of each caption shows it bold
// and whole: as wide as its text in that font, inside its box, covering as
// much as the bold font does rather than the regular. Run at 100 %
// by CTest and at 100 % and 150 % by run_wine.sh, which names the scale it
// set in BLINDVAKTEN_DEVICE_PIXEL_RATIO; BLINDVAKTEN_SCREENSHOT names a file
// for a picture of the dialog.
void TestWinPlatform::dialogCaptionsDrawnAsDesigned()
{
    TRecordingSound sound;
    TfrmMain window(sound);
    TfrmSettings dialog(&window);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const int designed = dialog.property("fontPixelSize").toInt();
    QCOMPARE(designed, 19);
    // Drawn at the scale Windows was set to, not at another it fell back to.
    const QString ratioSet = qEnvironmentVariable("BLINDVAKTEN_DEVICE_PIXEL_RATIO");
    if (!ratioSet.isEmpty())
        QCOMPARE(dialog.devicePixelRatio(), ratioSet.toDouble());
    // Taken first, so that a failure below leaves it to look at.
    const QString screenshot = qEnvironmentVariable("BLINDVAKTEN_SCREENSHOT");
    if (!screenshot.isEmpty())
        QVERIFY(dialog.grab().save(screenshot));
    const auto boxes = dialog.findChildren<QGroupBox *>();
    QVERIFY(!boxes.isEmpty());
    for (QGroupBox *box : boxes) {
        const QFont font = box->font();
        const QFontInfo info(font);
        qInfo() << box->title() << "is drawn in" << info.family() << info.styleName() << info.pixelSize() << "px, at"
                << box->devicePixelRatio();
        QVERIFY2(QFontDatabase::isSmoothlyScalable(info.family(), info.styleName()), qPrintable(info.family()));
        QVERIFY(info.bold());
        QCOMPARE(info.pixelSize(), designed);

        const QFontMetrics metrics(font);
        const TInk ink = CaptionInk(*box, metrics.height() + 2);
        const qreal ratio = box->devicePixelRatio();
        const qreal width = ink.Extent.width() / ratio;
        const int expected = metrics.boundingRect(box->title()).width();
        QVERIFY2(ink.Extent.isValid() && qAbs(width - expected) <= expected / 10 + 2,
                 qPrintable(QStringLiteral("%1: drawn %2 px wide, not %3").arg(box->title()).arg(width).arg(expected)));
        QVERIFY2(ink.Extent.left() > 0 && ink.Extent.right() < box->width() * ratio - 1 && ink.Extent.top() > 0,
                 qPrintable(QStringLiteral("%1: clipped at the box's edge").arg(box->title())));
        QFont regular = font;
        regular.setBold(false);
        const QColor background = box->palette().color(QPalette::Window);
        const qint64 bold = ReferenceChanges(box->title(), font, ratio, ink.Text, background);
        const qint64 thin = ReferenceChanges(box->title(), regular, ratio, ink.Text, background);
        qInfo() << "in" << ink.Text.name() << "changing" << ink.Changes << "against" << bold << "bold and" << thin
                << "regular";
        QVERIFY2(qAbs(ink.Changes - bold) < qAbs(ink.Changes - thin),
                 qPrintable(QStringLiteral("%1: changes %2, bold %3, regular %4")
                                .arg(box->title())
                                .arg(ink.Changes)
                                .arg(bold)
                                .arg(thin)));
    }
}

QTEST_MAIN(TestWinPlatform)
#include "tst_WinPlatform.moc"
