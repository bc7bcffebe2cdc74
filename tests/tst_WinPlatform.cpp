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
#include "platform/windows/WinMMSoundService.h"
#include "ui/DesignLook.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QPainter>
#include <QWidget>
#include <QtMath>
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

// What the script's server says the sleepy output does: "RUNNING", "IDLE"
// or "SUSPENDED" (empty if it gave no answer).
QString SleepySinkState()
{
    AskForFault(QStringLiteral("state"));
    const QString done = FaultFile(QStringLiteral("state.done"));
    QString state;
    if (WaitUntil([&] { return QFile::exists(done); }, 5000)) {
        QFile answer(done);
        if (answer.open(QIODevice::ReadOnly))
            state = QString::fromLatin1(answer.readAll()).trimmed();
        answer.close();
        QFile::remove(done);
    }
    return state;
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
    void sleepyOutputAwakeForAlert();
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

// An output that suspends when idle, as a projector's HDMI sound or a
// Bluetooth speaker does: woken as the clock wakes it 2 s before a level end,
// it runs from well before the alert until the alert has played, the alert's
// tones are on time, and it suspends again after.
void TestWinPlatform::sleepyOutputAwakeForAlert()
{
    if (!FaultsServed())
        QSKIP("needs the sound server of tests/windows/run_wine.sh");
    QVERIFY(Fault(QStringLiteral("sleepy")));
    std::unique_ptr<TWinMMSoundService> sound = PreparedService();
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
    QVERIFY2(otherwise.isEmpty(), qPrintable(QStringLiteral("the sink slept before the alert: ") + otherwise.join(QStringLiteral(", "))));

    const qint64 first = HeldMs(*sound, 400, 60);
    const QString during = SleepySinkState();
    const qint64 second = HeldMs(*sound, 300, 100);
    sound->PlaySound(QStringLiteral("tada"));
    sound->KeepOutputAwake(false);
    qInfo() << "the sink ran" << woken << "ms after it was woken; the beeps held" << first << "and" << second << "ms";
    QCOMPARE(during, QStringLiteral("RUNNING"));
    // Each reported played before its deadline: on time.
    QVERIFY2(first >= 60 && first < 60 + TWinMMSoundService::BeepGraceMs - 30, qPrintable(QString::number(first)));
    QVERIFY2(second >= 100 && second < 100 + TWinMMSoundService::BeepGraceMs - 30, qPrintable(QString::number(second)));
    QVERIFY2(WaitUntil([] { return SleepySinkState() == QLatin1String("SUSPENDED"); }, 8000),
             qPrintable(QStringLiteral("the sink did not sleep again after the alert: ") + SleepySinkState()));
    QVERIFY2(WaitUntil([&] { return sound->ThreadsInDevice() == 0; }, 5000), "a sound stayed in the device");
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
        qInfo() << box->title() << "is drawn in" << info.family() << info.styleName() << info.pixelSize()
                << "px, at" << box->devicePixelRatio();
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
                 qPrintable(QStringLiteral("%1: changes %2, bold %3, regular %4").arg(box->title()).arg(ink.Changes).arg(bold).arg(thin)));
    }
}

QTEST_MAIN(TestWinPlatform)
#include "tst_WinPlatform.moc"
