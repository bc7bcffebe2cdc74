// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// How exactly the clock keeps time, and what it costs.
//
// Timekeeping: the real clock window (offscreen, with a sound service that
// only notes the time of the first beep) runs through a 10-second and a
// 60-second level, idle and then with both cores kept busy, and the level end
// is compared with the wall clock. Footprint: the real program and a bare
// reference program are started on the X server in $DISPLAY and compared for
// start-up time, memory, CPU and context switches. Given the Windows program
// and the reference built the same way, both are also started under Wine on
// the same X server (with WINEPREFIX made ready) and compared for start-up
// time and memory. Start-up is timed from outside, the same way for every
// program: from the start of its process to its window's first picture, seen
// in the window's pixels on the X server (an X server without a window
// manager or compositor, such as the Xvfb of scripts/bench.sh).
//
// Usage: blindvakten_bench [--start-up] PROGRAM REFERENCE-PROGRAM [WINDOWS-PROGRAM WINDOWS-REFERENCE]
// With --start-up, only the start-up is measured, 11 times each: for a change
// that concerns it alone.
#include "DialogDriver.h"
#include "Main.h"
#include "platform/SoundService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Notes when the first tone of a level end sounds; sounds nothing.
class TStampedSound : public TSoundService
{
public:
    // Keeps a reference, not a copy: RunLevel starts the timer after this object is made, and Beep
    // must read that same running timer.
    explicit TStampedSound(const QElapsedTimer &AClock) : FClock(AClock) {}
    void Beep(int, int) override
    {
        // The window's Alert sounds two tones in a row and may sound again while the clock waits.
        // Only the first of them marks the level end, so later calls leave the time alone.
        if (FirstBeepMs < 0)
            FirstBeepMs = FClock.nsecsElapsed() / 1e6;
    }
    void PlaySound(const QString &) override {}
    // Below zero means that no tone has sounded yet; RunLevel loops until this changes.
    double FirstBeepMs = -1;

private:
    const QElapsedTimer &FClock;
};

struct TLevelRun
{
    // Positive when the first beep came after the level's nominal end, negative when it came
    // before.
    double ErrorMs = 0;
    QList<double> LatenessMs;
};

// Runs one level of ASeconds in a fresh clock window and returns once its first beep has sounded.
// The window is declared after the sound and the timer, so it is destroyed before them; its
// destructor may still call the sound service.
TLevelRun RunLevel(int ASeconds)
{
    QElapsedTimer clock;
    TStampedSound sound(clock);
    TfrmMain window(sound);
    // The window opens its settings through this global and does nothing when it is null, so it
    // has to be set before btnSettingsClick.
    frmSettings = new TfrmSettings(&window);
    // Arranged before the click, because the click does not return until the dialog has been
    // answered.
    WhenDialogOpens([ASeconds](TfrmSettings &ADialog) { SetLengthAndAccept(ADialog, ASeconds); });
    window.btnSettingsClick();

    TLevelRun run;
    QList<double> ticks;
    // The window connected its own slot in its constructor, and Qt calls slots in the order of
    // connection. Each stamp is thus taken after the window has handled that tick. The last tick,
    // which stops the timer, is still stamped, so a 10-second level gives 10 stamps.
    QObject::connect(window.findChild<QTimer *>(QStringLiteral("tmTimeLeft")), &QTimer::timeout, &window,
                     [&] { ticks << clock.nsecsElapsed() / 1e6; });
    clock.start();
    window.btnStartClick();
    // The beep comes from inside the countdown's timer slot, so sleeping until the next event is
    // enough; the condition is tested again after each batch of events.
    while (sound.FirstBeepMs < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The dialog has the local window as its parent, so the global must not keep pointing at it
    // after this function returns.
    frmSettings = nullptr;
    run.ErrorMs = sound.FirstBeepMs - ASeconds * 1000.0;
    // Tick k is due k + 1 seconds after the start: a third tick stamped at 3001.5 ms is 1.5 ms
    // late. Each tick is held against the start and not against the tick before it, so drift would
    // show as growing lateness.
    for (int k = 0; k < ticks.size(); ++k)
        run.LatenessMs << ticks[k] - (k + 1) * 1000.0;
    return run;
}

// Takes the list by value, since sorting must not disturb the caller's order.
double Percentile(QList<double> AValues, double AFraction)
{
    std::sort(AValues.begin(), AValues.end());
    if (AValues.isEmpty())
        return 0;
    // The index is the fraction of the size, rounded down: 0.5 of 11 values gives index 5, the
    // middle one. A fraction of 1.0 would point one past the end, so the index is held to the last
    // value.
    return AValues[std::min<qsizetype>(AValues.size() - 1, qsizetype(AFraction * double(AValues.size())))];
}

// Two processes that keep both cores busy while they live.
class TLoad
{
public:
    TLoad()
    {
        for (auto &process : FProcesses) {
            process = std::make_unique<QProcess>();
            process->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            // Without this wait the level could begin before the load does.
            process->waitForStarted();
        }
    }
    ~TLoad()
    {
        for (auto &process : FProcesses) {
            // The shell loop has no end of its own. Waiting after the kill makes sure that the
            // load is gone before the next measurement begins.
            process->kill();
            process->waitForFinished();
        }
    }
    Q_DISABLE_COPY_MOVE(TLoad)

private:
    std::unique_ptr<QProcess> FProcesses[2];
};

// --- Footprint, measured from outside ------------------------------------

// CPU time of all the process's threads, to the nanosecond: the first field
// of each thread's schedstat. (The tick-counted times in /proc/PID/stat are
// too coarse for a program that needs a few milliseconds a second.)
double CpuSeconds(qint64 APid)
{
    // Each thread has a directory here. The sum is a running total since the threads began, so
    // callers take the difference of two readings.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(APid));
    qint64 nanoseconds = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        // A thread may end between the listing and this open; it is then passed over.
        if (schedstat.open(QIODevice::ReadOnly))
            nanoseconds += schedstat.readAll().split(' ').first().toLongLong();
    }
    return double(nanoseconds) / 1e9;
}

// Context switches of all the process's threads: each is a wake-up.
qint64 ContextSwitches(qint64 APid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(APid));
    qint64 switches = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        // Both prefixes are needed, as the line for involuntary switches does not begin with the
        // voluntary one. The count follows the colon and a tab, which trimmed() removes.
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return switches;
}

// Returns -1 when the process cannot be read or reports no resident size.
double ResidentMiB(qint64 APid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(APid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The kernel gives the figure in kB: "VmRSS: 51200 kB" becomes 50 MiB.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Blocks until xdotool has exited, which keeps successive input steps in order. Its exit code is
// not passed on.
void Run(const QStringList &AArguments)
{
    QProcess::execute(QStringLiteral("xdotool"), AArguments);
}

struct TProgram
{
    QString Path;
    QString Title;
    // For a Windows program, the program that runs it (wine).
    QString Runner;
    std::unique_ptr<QProcess> Process;
    unsigned long Window = 0;
    // Of each measured start: from the start of the process to its window
    // mapped, and to the window's first picture on the screen.
    QList<double> MappedMs;
    QList<double> PictureMs;
    double ResidentMiB = 0;
    // CPU seconds spent within the measured interval, not since the program started.
    double CountingCpu = 0;
    double CountingSwitchesPerSecond = 0;
    double FlashCpu = 0;
};

// An image read from the X server, freed with it.
using TImage = std::unique_ptr<XImage, int (*)(XImage *)>;

TImage ReadImage(Display *ADisplay, ::Window AWindow, int AX, int AY, int AWidth, int AHeight)
{
    return TImage(XGetImage(ADisplay, AWindow, AX, AY, unsigned(AWidth), unsigned(AHeight), AllPlanes, ZPixmap),
                  [](XImage *AImage) { return AImage == nullptr ? 0 : XDestroyImage(AImage); });
}

// A window that is gone or not viewable when it is read is no picture yet:
// Xlib's default would end the benchmark.
int IgnoreXError(Display *, XErrorEvent *)
{
    return 0;
}

// Whether the window shows a picture of its own: more than half of the
// pixels on a few rows across it differ from what the screen showed there
// before the program started. The X server paints nothing into a window
// without a background (Qt's windows and Wine's), so until the program has
// drawn its first picture the window shows what was behind it.
bool ShowsPicture(Display *ADisplay, ::Window AWindow, const XImage &AScreen, int ALeft, int ATop, int AWidth,
                  int AHeight)
{
    constexpr int Rows = 5;
    qint64 sampled = 0;
    qint64 differing = 0;
    for (int k = 1; k <= Rows; ++k) {
        const int y = AHeight * k / (Rows + 1);
        const TImage row = ReadImage(ADisplay, AWindow, 0, y, AWidth, 1);
        if (!row)
            return false;
        for (int x = 0; x < AWidth; ++x) {
            const int screenX = ALeft + x;
            const int screenY = ATop + y;
            if (screenX < 0 || screenY < 0 || screenX >= AScreen.width || screenY >= AScreen.height)
                continue;
            ++sampled;
            if ((XGetPixel(row.get(), x, 0) & 0xffffff)
                != (XGetPixel(const_cast<XImage *>(&AScreen), screenX, screenY) & 0xffffff))
                ++differing;
        }
    }
    return sampled > 0 && differing * 2 > sampled;
}

struct TStartTimes
{
    double MappedMs = 0;
    double PictureMs = 0;
};

// Starts the program and waits for its window to be mapped on the X server
// and then for the window's first picture.
std::optional<TStartTimes> StartAndWaitForPicture(Display *ADisplay, TProgram &AProgram)
{
    XSelectInput(ADisplay, DefaultRootWindow(ADisplay), SubstructureNotifyMask);
    XSync(ADisplay, True);
    const ::Window root = DefaultRootWindow(ADisplay);
    const TImage screen = ReadImage(ADisplay, root, 0, 0, DisplayWidth(ADisplay, DefaultScreen(ADisplay)),
                                    DisplayHeight(ADisplay, DefaultScreen(ADisplay)));
    if (!screen)
        return std::nullopt;
    TStartTimes times;
    QElapsedTimer clock;
    clock.start();
    AProgram.Process = std::make_unique<QProcess>();
    AProgram.Process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (AProgram.Runner.isEmpty())
        AProgram.Process->start(AProgram.Path, QStringList());
    else
        AProgram.Process->start(AProgram.Runner, {AProgram.Path});
    constexpr qint64 DeadlineMs = 10000;
    AProgram.Window = 0;
    while (AProgram.Window == 0 && clock.elapsed() < DeadlineMs) {
        while (XPending(ADisplay) > 0) {
            XEvent event;
            XNextEvent(ADisplay, &event);
            if (event.type != MapNotify)
                continue;
            char *name = nullptr;
            if (XFetchName(ADisplay, event.xmap.window, &name) && name != nullptr) {
                const bool ours = AProgram.Title == QLatin1String(name);
                XFree(name);
                if (ours) {
                    times.MappedMs = clock.nsecsElapsed() / 1e6;
                    AProgram.Window = event.xmap.window;
                    break;
                }
            }
        }
        if (AProgram.Window != 0)
            break;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(ADisplay), &fds);
        timeval timeout{0, 5000};
        select(ConnectionNumber(ADisplay) + 1, &fds, nullptr, nullptr, &timeout);
    }
    if (AProgram.Window == 0)
        return std::nullopt;

    XWindowAttributes attributes;
    int left = 0;
    int top = 0;
    ::Window child = 0;
    if (!XGetWindowAttributes(ADisplay, AProgram.Window, &attributes)
        || !XTranslateCoordinates(ADisplay, AProgram.Window, root, 0, 0, &left, &top, &child))
        return std::nullopt;
    // Read every millisecond: a read takes a fraction of that.
    while (clock.elapsed() < DeadlineMs) {
        if (ShowsPicture(ADisplay, AProgram.Window, *screen, left, top, attributes.width, attributes.height)) {
            times.PictureMs = clock.nsecsElapsed() / 1e6;
            return times;
        }
        QThread::usleep(1000);
    }
    return std::nullopt;
}

// One measured start.
bool MeasureStart(Display *ADisplay, TProgram &AProgram)
{
    const std::optional<TStartTimes> times = StartAndWaitForPicture(ADisplay, AProgram);
    if (!times)
        return false;
    AProgram.MappedMs << times->MappedMs;
    AProgram.PictureMs << times->PictureMs;
    return true;
}

void Stop(TProgram &AProgram)
{
    // Asks politely first, and kills the process only if it is still there after 3 seconds.
    AProgram.Process->terminate();
    if (!AProgram.Process->waitForFinished(3000))
        AProgram.Process->kill();
}

QString Window(const TProgram &AProgram)
{
    return QString::number(AProgram.Window);
}

// The position counts from the window's own top left corner, so it does not matter where the
// window stands. The coordinates used by the callers follow the clock's designed layout and must
// change with it.
void Click(const TProgram &AProgram, int AX, int AY)
{
    Run({QStringLiteral("mousemove"), QStringLiteral("--window"), Window(AProgram), QString::number(AX),
         QString::number(AY), QStringLiteral("click"), QStringLiteral("1")});
}

// Sets a 1-second level through the settings dialog, as a person does.
void SetOneSecondLevel(const TProgram &AClock)
{
    // Two clicks 80 ms apart make a double-click on the time display, which opens the settings
    // just as the settings button does.
    Run({QStringLiteral("mousemove"), QStringLiteral("--window"), Window(AClock), QStringLiteral("244"),
         QStringLiteral("267"), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    // The dialog needs time to appear, since the search that follows looks for visible windows
    // only.
    QThread::msleep(500);
    // The anchors demand a window titled exactly "Settings". It is given the focus first, because
    // the typed keys go to whichever window has it.
    Run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
         QStringLiteral("^Settings$"), QStringLiteral("windowfocus"), QStringLiteral("--sync"), QStringLiteral("type"),
         QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("00")});
    Run({QStringLiteral("key"), QStringLiteral("Tab")});
    Run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("01")});
    Run({QStringLiteral("key"), QStringLiteral("Return")});
    // Lets the dialog close and the clock take over the new length before the caller presses
    // start.
    QThread::msleep(300);
}

// The ratio is printed as 0 when the reference has no positive figure, which avoids a division by
// zero. The target is only printed, not checked.
void PrintRow(const char *AWhat, double AClock, double AReference, const char *AUnit, const char *ATarget)
{
    std::printf("| %-34s | %10.3f %-3s | %10.3f %-3s | %5.2f | %-8s |\n", AWhat, AClock, AUnit, AReference, AUnit,
                AReference > 0 ? AClock / AReference : 0.0, ATarget);
}

// Start-up to the first picture, by median and by minimum, which the target
// is for, and to the window mapped, for comparison.
void PrintStartUp(const char *AWhat, const TProgram &AClock, const TProgram &AReference)
{
    const QByteArray what(AWhat);
    PrintRow((what + "first picture (median)").constData(), Percentile(AClock.PictureMs, 0.5),
             Percentile(AReference.PictureMs, 0.5), "ms", "<= 1.2x");
    PrintRow((what + "first picture (minimum)").constData(), Percentile(AClock.PictureMs, 0.0),
             Percentile(AReference.PictureMs, 0.0), "ms", "<= 1.2x");
    PrintRow((what + "window mapped (median)").constData(), Percentile(AClock.MappedMs, 0.5),
             Percentile(AReference.MappedMs, 0.5), "ms", "-");
}

} // namespace

int main(int argc, char *argv[])
{
    const bool startUpOnly = argc > 1 && qstrcmp(argv[1], "--start-up") == 0;
    if (startUpOnly) {
        --argc;
        ++argv;
    }
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s [--start-up] PROGRAM REFERENCE-PROGRAM [WINDOWS-PROGRAM WINDOWS-REFERENCE]\n",
                     argv[0]);
        return 2;
    }
    const int starts = startUpOnly ? 11 : 5;
    const QString clockPath = QString::fromLocal8Bit(argv[1]);
    const QString referencePath = QString::fromLocal8Bit(argv[2]);
    // The clock window timed here needs no screen; the programs measured for
    // their footprint get $DISPLAY.
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qputenv("QT_QPA_PLATFORM", "");

    if (!startUpOnly) {
        std::fprintf(stderr, "level-end accuracy, idle...\n");
        const TLevelRun idle10 = RunLevel(10);
        const TLevelRun idle60 = RunLevel(60);
        std::fprintf(stderr, "level-end accuracy, both cores busy...\n");
        TLevelRun load10;
        TLevelRun load60;
        {
            TLoad load;
            load10 = RunLevel(10);
            load60 = RunLevel(60);
        }

        std::printf(
            "\nLevel-end accuracy: from the start press to the first beep of the level end, against the wall clock\n\n");
        std::printf("| level | error idle | error, both cores busy |\n|---|---|---|\n");
        std::printf("| 10 s | %+.2f ms | %+.2f ms |\n", idle10.ErrorMs, load10.ErrorMs);
        std::printf("| 60 s | %+.2f ms | %+.2f ms |\n", idle60.ErrorMs, load60.ErrorMs);
        const QList<double> idleLateness = idle10.LatenessMs + idle60.LatenessMs;
        const QList<double> loadLateness = load10.LatenessMs + load60.LatenessMs;
        std::printf("\nTick lateness over %lld ticks each (ms after the tick's ideal time)\n\n",
                    qlonglong(idleLateness.size()));
        std::printf("| | p50 | p99 | max |\n|---|---|---|---|\n");
        std::printf("| idle | %.2f | %.2f | %.2f |\n", Percentile(idleLateness, 0.5), Percentile(idleLateness, 0.99),
                    Percentile(idleLateness, 1.0));
        std::printf("| both cores busy | %.2f | %.2f | %.2f |\n", Percentile(loadLateness, 0.5),
                    Percentile(loadLateness, 0.99), Percentile(loadLateness, 1.0));
        std::fflush(stdout);
    }

    if (display.isEmpty()) {
        std::printf("\nNo X server in $DISPLAY: footprint not measured.\n");
        return 0;
    }
    qputenv("DISPLAY", display);
    Display *x = XOpenDisplay(display.constData());
    if (x == nullptr) {
        std::fprintf(stderr, "cannot open display %s\n", display.constData());
        return 1;
    }
    XSetErrorHandler(IgnoreXError);
    TProgram clock{clockPath, QStringLiteral("Blindvakten"), {}, nullptr, 0, {}, {}, 0, 0, 0, 0};
    TProgram reference{referencePath, QStringLiteral("Reference"), {}, nullptr, 0, {}, {}, 0, 0, 0, 0};

    std::fprintf(stderr, "start-up, %d times each...\n", starts);
    for (int i = 0; i < starts; ++i) {
        for (TProgram *program : {&reference, &clock}) {
            if (!MeasureStart(x, *program)) {
                std::fprintf(stderr, "%s showed no picture\n", qPrintable(program->Path));
                return 1;
            }
            Stop(*program);
        }
    }

    if (!startUpOnly) {
        std::fprintf(stderr, "memory after 10 s and CPU over 60 s of counting down...\n");
        StartAndWaitForPicture(x, reference);
        StartAndWaitForPicture(x, clock);
        QThread::sleep(10);
        reference.ResidentMiB = ResidentMiB(reference.Process->processId());
        clock.ResidentMiB = ResidentMiB(clock.Process->processId());
        Click(clock, 236, 374);
        constexpr int countingSeconds = 60;
        const double referenceCpu0 = CpuSeconds(reference.Process->processId());
        const double clockCpu0 = CpuSeconds(clock.Process->processId());
        const qint64 referenceSwitches0 = ContextSwitches(reference.Process->processId());
        const qint64 clockSwitches0 = ContextSwitches(clock.Process->processId());
        QThread::sleep(countingSeconds);
        reference.CountingCpu = CpuSeconds(reference.Process->processId()) - referenceCpu0;
        clock.CountingCpu = CpuSeconds(clock.Process->processId()) - clockCpu0;
        reference.CountingSwitchesPerSecond =
            double(ContextSwitches(reference.Process->processId()) - referenceSwitches0) / countingSeconds;
        clock.CountingSwitchesPerSecond =
            double(ContextSwitches(clock.Process->processId()) - clockSwitches0) / countingSeconds;

        std::fprintf(stderr, "CPU over a flash...\n");
        Click(clock, 328, 20); // reset
        QThread::msleep(700);
        SetOneSecondLevel(clock);
        Click(clock, 236, 374);
        QThread::msleep(950);
        const double flash0 = CpuSeconds(clock.Process->processId());
        const double referenceFlash0 = CpuSeconds(reference.Process->processId());
        QThread::msleep(1300);
        clock.FlashCpu = CpuSeconds(clock.Process->processId()) - flash0;
        reference.FlashCpu = CpuSeconds(reference.Process->processId()) - referenceFlash0;
        Stop(clock);
        Stop(reference);
    }

    TProgram windowsClock{QString(), QStringLiteral("Blindvakten"), QStringLiteral("wine"), nullptr, 0, {}, {}, 0, 0, 0,
                          0};
    TProgram windowsReference{
        QString(), QStringLiteral("Reference"), QStringLiteral("wine"), nullptr, 0, {}, {}, 0, 0, 0, 0};
    if (argc == 5) {
        windowsClock.Path = QString::fromLocal8Bit(argv[3]);
        windowsReference.Path = QString::fromLocal8Bit(argv[4]);
        std::fprintf(stderr, "under Wine: start-up, once unmeasured and %d times each...\n", starts);
        // The first start in a new prefix reads Wine's own libraries from the disk.
        for (int i = 0; i <= starts; ++i) {
            for (TProgram *program : {&windowsReference, &windowsClock}) {
                if (!MeasureStart(x, *program)) {
                    std::fprintf(stderr, "%s showed no picture under Wine\n", qPrintable(program->Path));
                    return 1;
                }
                if (i == 0) {
                    program->MappedMs.clear();
                    program->PictureMs.clear();
                }
                Stop(*program);
            }
        }
        if (!startUpOnly) {
            std::fprintf(stderr, "under Wine: memory after 10 s...\n");
            StartAndWaitForPicture(x, windowsReference);
            StartAndWaitForPicture(x, windowsClock);
            QThread::sleep(10);
            windowsReference.ResidentMiB = ResidentMiB(windowsReference.Process->processId());
            windowsClock.ResidentMiB = ResidentMiB(windowsClock.Process->processId());
            Stop(windowsClock);
            Stop(windowsReference);
        }
    }
    XCloseDisplay(x);

    if (startUpOnly) {
        std::printf("\nStart-up against a bare Qt window, %d starts each\n\n", starts);
        std::printf("| %-34s | %-14s | %-14s | %-5s | %-8s |\n", "measure", "clock", "reference", "ratio", "target");
        std::printf("|---|---|---|---|---|\n");
        PrintStartUp("Linux, ", clock, reference);
        if (argc == 5)
            PrintStartUp("Wine, ", windowsClock, windowsReference);
        return 0;
    }

    std::printf("\nFootprint against a bare Qt window with one label updated once a second\n\n");
    std::printf("| %-34s | %-14s | %-14s | %-5s | %-8s |\n", "measure", "clock", "reference", "ratio", "target");
    std::printf("|---|---|---|---|---|\n");
    PrintStartUp("start-up, ", clock, reference);
    PrintRow("resident memory after 10 s", clock.ResidentMiB, reference.ResidentMiB, "MiB", "<= 1.2x");
    PrintRow("CPU over 60 s counting down", clock.CountingCpu, reference.CountingCpu, "s", "<= 1.2x");
    PrintRow("context switches a second, counting", clock.CountingSwitchesPerSecond,
             reference.CountingSwitchesPerSecond, "/s", "<= 1.5x");
    PrintRow("CPU over a level end and flash", clock.FlashCpu, reference.FlashCpu, "s", "-");
    if (argc == 5) {
        std::printf("\nThe Windows program against the reference built the same way, both under Wine\n\n");
        std::printf("| %-34s | %-14s | %-14s | %-5s | %-8s |\n", "measure", "clock", "reference", "ratio", "target");
        std::printf("|---|---|---|---|---|\n");
        PrintStartUp("start-up, ", windowsClock, windowsReference);
        PrintRow("resident memory after 10 s", windowsClock.ResidentMiB, windowsReference.ResidentMiB, "MiB",
                 "<= 1.2x");
    }
    return 0;
}
