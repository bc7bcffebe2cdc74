// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Two simulated days at the clock: a day of 1-minute levels with automatic
// restart, then a day of levels continued by hand, with double-clicks, resets
// and settings changes thrown in from a fixed seed. The invariants are checked
// after every event, and the memory the process holds must not creep.
#include "DialogDriver.h"
#include "Main.h"
#include "RecordingSound.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>

namespace {

// One tick stands for one second of simulated time: 24 * 3600.
constexpr int TicksPerDay = 86400;

// What the process holds: on Linux its resident memory; on Windows the
// blocks allocated on its heaps (Wine reports neither a private usage nor a
// working set that tells a leak from the heap's own growth).
qint64 ResidentBytes()
{
#ifdef _WIN32
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(DWORD(std::size(heaps)), heaps);
    qint64 total = 0;
    for (DWORD i = 0; i < std::min<DWORD>(count, DWORD(std::size(heaps))); ++i) {
        // Keeps other threads from changing the heap during the walk. A heap that cannot be locked
        // is left out of the sum.
        if (!HeapLock(heaps[i]))
            continue;
        // The zeroed entry tells HeapWalk to begin at the start of the heap; each call then moves
        // on from the entry it is given.
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0)
                total += qint64(entry.cbData);
        HeapUnlock(heaps[i]);
    }
    return total;
#else
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second number in statm is the resident size in pages, hence the factor: 5000 pages of
    // 4096 bytes are 20480000 bytes. A result of -1 means that the figure could not be read.
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
#endif
}

// The caption the start button must carry in a given state. An idle and a paused clock share the
// default, "Starta".
QString StartCaptionOf(TClockState AState)
{
    switch (AState) {
    case TClockState::Running:
        return QStringLiteral("Pausa");
    case TClockState::Waiting:
        return QString::fromUtf8("Fortsätt");
    default:
        return QStringLiteral("Starta");
    }
}

// Drives the main window with simulated events and keeps a small record of what it should be
// showing. Every event method updates that record first and then calls Check, which compares it
// with the window.
class TSoak
{
public:
    // The seed is fixed so that a failing run can be repeated with the same random numbers.
    TSoak() : FWindow(std::make_unique<TfrmMain>(FSound)), FRandom(20261215)
    {
        // The settings dialog is reached through a global pointer but owned by the window, as its
        // child.
        frmSettings = new TfrmSettings(FWindow.get());
        FWindow->show();
    }
    // Runs before the members are destroyed, so the global is already cleared when the window
    // deletes the dialog.
    ~TSoak() { frmSettings = nullptr; }
    Q_DISABLE_COPY_MOVE(TSoak)

    template <typename T = QWidget>
    T *Find(const char *AName) const
    {
        return FWindow->findChild<T *>(QString::fromLatin1(AName));
    }

    // Both ends are included: Random(0, 1) gives 0 or 1.
    int Random(int AFrom, int ATo) { return std::uniform_int_distribution<int>(AFrom, ATo)(FRandom); }

    // Changes the settings through the real dialog. FLoaded is left alone, since a level under way
    // keeps the length it was started with and Check goes on measuring the time left against that.
    void ChangeSettings(TDuration ALength, bool AAutoRestart, bool ANewTable)
    {
        const QString list = ANewTable
            ? QStringLiteral("%1,%2,%3").arg(Random(1, 100)).arg(Random(100, 1000)).arg(Random(-50, 5000))
            : QString::fromLatin1(StandardLevels);
        const QString raise = QString::number(Random(-100, 100000));
        // Has to be registered before the click below, which opens the dialog. The captured locals
        // are still alive while the dialog is open.
        WhenDialogOpens([&](TfrmSettings &ADialog) {
            TypeInto(ADialog, "edBlindLevels", list);
            TypeInto(ADialog, "edBlindRaise", raise);
            ADialog.findChild<QCheckBox *>(QStringLiteral("chkAutoRestartClock"))->setChecked(AAutoRestart);
            SetLengthAndAccept(ADialog, ALength);
        });
        QTest::mouseClick(Find("btnSettings"), Qt::LeftButton);
        // The blinds on show stay as they were until the level next changes.
        FBlindsStale = true;
        FDisplayShowsLength = true;
        Check("settings");
    }

    // Advances the clock by one second by calling the timer handlers directly, so two days pass
    // without waiting. A level that changes within the call has ended by itself, so its
    // successor's length is noted and the blinds must be up to date again.
    void Tick()
    {
        const std::int32_t level = FWindow->Level();
        FWindow->tmTimeLeftTimer();
        if (FWindow->Level() != level) {
            FLoaded = FWindow->LevelTime();
            FBlindsStale = false;
            ++FLevelEnds;
        }
        FDisplayShowsLength = false;
        // A second of the other timers: the flash runs out, the wait counts.
        for (int i = 0; i < 10 && Find<QTimer>("tmFlash")->isActive(); ++i)
            FWindow->tmFlashTimer();
        if (Find<QTimer>("tmWait")->isActive())
            FWindow->tmWaitTimer();
        // Emptied every tick, as a log growing over two days would look like the memory creep this
        // test watches for.
        FSound.Log.clear();
        Check("tick");
    }

    void PressStart()
    {
        const TClockState before = FWindow->ClockState();
        QTest::mouseClick(Find("btnStart"), Qt::LeftButton);
        // From idle, the press loads a level of the current length. From a pause the old level
        // goes on, and after a wait Tick has already noted the length.
        if (before == TClockState::Idle)
            FLoaded = FWindow->LevelTime();
        Check("start");
    }

    // A double-click on the big blind steps up; the same with the right button held down steps
    // down. The right button is therefore pressed before and released after the left one.
    void StepBlinds(bool AUp)
    {
        QWidget *figure = Find("lblBigBlind");
        if (!AUp)
            QTest::mousePress(figure, Qt::RightButton);
        QTest::mouseClick(figure, Qt::LeftButton);
        QTest::mouseDClick(figure, Qt::LeftButton);
        QTest::mouseRelease(figure, Qt::LeftButton);
        if (!AUp)
            QTest::mouseRelease(figure, Qt::RightButton);
        // A step redraws the blinds from the current table, so Check may compare them again.
        FBlindsStale = false;
        Check(AUp ? "step up" : "step down");
    }

    void Reset()
    {
        QTest::mouseClick(Find("btnReset"), Qt::LeftButton);
        FBlindsStale = false;
        FDisplayShowsLength = true;
        FSound.Log.clear();
        Check("reset");
    }

    // A random event now and then, as a tournament director would cause them.
    void Disturb(bool AAutoRestart)
    {
        // One roll in 100000 per tick, split into bands: 150 step up, 100 step down, 15 change
        // settings, 5 reset and 30 pause and resume. Over 86400 ticks that is roughly 130, 86, 13,
        // 4 and 26 events.
        const int roll = Random(0, 99999);
        if (roll < 150)
            StepBlinds(true);
        else if (roll < 250)
            StepBlinds(false);
        else if (roll < 265)
            ChangeSettings(Random(30, 120), AAutoRestart, Random(0, 1) == 1);
        else if (roll < 270) {
            // Started again at once, so that the clock does not stand idle for the rest of the
            // day.
            Reset();
            PressStart();
        } else if (roll < 300 && FWindow->ClockState() == TClockState::Running) {
            PressStart(); // pause
            PressStart(); // resume
        }
    }

    void Check(const char *AAfter)
    {
        // QFAIL returns from this lambda alone, so the remaining checks still run. The caller has
        // to ask QTest::currentTestFailed() to stop.
        const auto fail = [&](const QString &AWhat) {
            QFAIL(qPrintable(
                QStringLiteral("after %1 (%2 level ends): %3").arg(QLatin1String(AAfter)).arg(FLevelEnds).arg(AWhat)));
        };
        const bool timeShown = Find("lblTimeLeft")->isVisible();
        const bool waitShown = Find("pnMsg")->isVisible();
        const TClockState state = FWindow->ClockState();
        // Exactly one of the two may be visible, so equal values are wrong either way.
        if (timeShown == waitShown)
            fail(QStringLiteral("time display visible %1, waiting panel visible %2").arg(timeShown).arg(waitShown));
        if (waitShown != (state == TClockState::Waiting))
            fail(QStringLiteral("waiting panel visible %1 in state %2").arg(waitShown).arg(int(state)));
        if (Find<QLabel>("btnStart")->text() != StartCaptionOf(state))
            fail(QStringLiteral("caption %1 in state %2").arg(Find<QLabel>("btnStart")->text()).arg(int(state)));
        if (Find<QTimer>("tmTimeLeft")->isActive() != (state == TClockState::Running))
            fail(QStringLiteral("countdown timer wrong in state %1").arg(int(state)));
        if (Find<QTimer>("tmWait")->isActive() != (state == TClockState::Waiting))
            fail(QStringLiteral("wait timer wrong in state %1").arg(int(state)));
        // Skipped after a settings change, when the window may still show blinds from the old
        // table.
        if (!FBlindsStale) {
            const std::int64_t big = BigBlindOfLevel(BlindLevels, FWindow->BlindRaise(), FWindow->Level());
            const QString shown =
                Find<QLabel>("lblBigBlind")->text() + QLatin1Char('/') + Find<QLabel>("lblSmallBlind")->text();
            if (shown != QStringLiteral("%1/%2").arg(big).arg(SmallBlindOf(big)))
                fail(QStringLiteral("blinds %1 at level %2").arg(shown).arg(FWindow->Level()));
        }
        if (state == TClockState::Running || state == TClockState::Paused) {
            // A running or paused level has at least one second left and no more than it was
            // loaded with.
            if (FWindow->TimeLeft() <= 0 || FWindow->TimeLeft() > FLoaded)
                fail(QStringLiteral("time left %1 of a level of %2").arg(FWindow->TimeLeft()).arg(FLoaded));
            if (!FDisplayShowsLength && Find<QLabel>("lblTimeLeft")->text() != TimeText(FWindow->TimeLeft()))
                fail(QStringLiteral("display %1 with %2 left")
                         .arg(Find<QLabel>("lblTimeLeft")->text())
                         .arg(FWindow->TimeLeft()));
        }
    }

    TfrmMain &Window() { return *FWindow; }
    int LevelEnds() const { return FLevelEnds; }

private:
    // Declared before the window, which is given a reference to it, and so destroyed after it.
    TRecordingSound FSound;
    std::unique_ptr<TfrmMain> FWindow;
    std::mt19937 FRandom;
    // Length in seconds of the level under way, the upper limit for the time left.
    TDuration FLoaded = 0;
    bool FBlindsStale = false;
    // True while the display may show the length of a level instead of the time left: at the
    // start, after a settings change and after a reset, until the next tick.
    bool FDisplayShowsLength = true;
    int FLevelEnds = 0;
};

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void twoDays();
};

void TestSoak::twoDays()
{
    TSoak soak;
    soak.ChangeSettings(60, true, false);
    soak.PressStart();
    qint64 residentAfterFirstHour = 0;
    for (int tick = 1; tick <= TicksPerDay; ++tick) {
        soak.Tick();
        soak.Disturb(true);
        // A failure inside Tick or Disturb does not end this function by itself; without the test
        // the loop would go on reporting for the rest of the day.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(soak.Window().ClockState() == TClockState::Waiting, false);
        // The reference is taken after an hour rather than at the start, so that what is allocated
        // once on first use is not counted as growth.
        if (tick == 3600)
            residentAfterFirstHour = ResidentBytes();
    }
    const int autoLevelEnds = soak.LevelEnds();
    // Undisturbed 60-second levels would give 86400 / 60 = 1440 ends. The lower bound leaves room
    // for steps, resets and lengths of up to 120 seconds.
    QVERIFY2(autoLevelEnds > 1000, qPrintable(QString::number(autoLevelEnds)));

    soak.ChangeSettings(60, false, false);
    for (int tick = 1; tick <= TicksPerDay; ++tick) {
        soak.Tick();
        if (soak.Window().ClockState() == TClockState::Waiting) {
            // Leaves the clock waiting for a random while before the next level is started by
            // hand. These ticks come on top of the day's 86400.
            for (int waited = soak.Random(0, 90); waited > 0; --waited)
                soak.Tick();
            soak.PressStart();
        }
        soak.Disturb(false);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(soak.LevelEnds() > autoLevelEnds + 500);

    const qint64 residentAtEnd = ResidentBytes();
    qInfo("%d level ends; memory held after the first hour %lld KiB, at the end %lld KiB", soak.LevelEnds(),
          residentAfterFirstHour / 1024, residentAtEnd / 1024);
#if defined(__SANITIZE_ADDRESS__)
    qInfo("memory growth not judged under AddressSanitizer, which holds freed memory back");
#else
    // Allows one MiB of growth between the first hour and the end of the second day.
    QVERIFY2(residentAtEnd - residentAfterFirstHour <= 1024 * 1024,
             qPrintable(QStringLiteral("grew by %1 KiB").arg((residentAtEnd - residentAfterFirstHour) / 1024)));
#endif
}

QTEST_MAIN(TestSoak)
#include "tst_Soak.moc"
