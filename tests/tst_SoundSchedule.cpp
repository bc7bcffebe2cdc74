// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The schedule and its mixer, feeding one stream of a scripted output on a
// clock the test moves: nothing sleeps. The output plays what it queues a
// period at a time, and a row can make it stand still, play slowly, lose its
// reports or give old ones, at any moment, a stream open or not. Every frame
// the output plays is written down with the moment it was heard, and checked
// one by one: never two tones at once, never a sound's frame heard stale,
// every start-by and deadline kept, what each beep held, dither where nothing
// sounds, nothing of what a reset or a pause removed.
#include "SoundTestClock.h"
#include "rules/Alert.h"
#include "rules/SoundSchedule.h"
#include "rules/Tone.h"

#include <QtEndian>
#include <QtTest>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

using TTime = TSoundSchedule::TTime;
using TSerial = TSoundSchedule::TSerial;

constexpr int Never = -1;
constexpr int SampleRate = 8000;
constexpr int FanfareMs = 500;

// [From, Until) in ms; Until Never: for good.
struct TWindow
{
    int From = 0;
    int Until = Never;
    bool Holds(qint64 AMs) const { return AMs >= From && (Until == Never || AMs < Until); }
};

bool AnyHolds(const QList<TWindow> &AWindows, qint64 AMs)
{
    return std::any_of(AWindows.begin(), AWindows.end(), [AMs](const TWindow &AWindow) { return AWindow.Holds(AMs); });
}

// How an output and its stream behave, in ms.
struct TStreamScript
{
    // From the schedule's word to the stream running; Never: the opening hangs.
    int OpenMs = 5;
    // So many openings fail first, each after OpenMs.
    int FailedOpenings = 0;
    // From closing a stream to the closing coming back; Never: stuck.
    int CloseMs = 1;
    // The stream plays a period at a time, keeps QueueMs queued, and sounds
    // LatencyMs after a period was played.
    int PeriodMs = 10;
    int QueueMs = 40;
    int LatencyMs = 10;
    // It neither plays nor asks for samples (a server that stands still).
    QList<TWindow> Stalls;
    // It plays at half speed.
    QList<TWindow> Slow;
    // It plays, but asks for no samples: what it queues runs out.
    QList<TWindow> Lost;
    // It reports the frames it queued a period before: its reports come
    // out of order with what it plays.
    QList<TWindow> Old;
};

// What a row of faultAtAnyMoment does to the stream.
enum class TFault { Stall, Slow, Lost, Old };

enum class TCallKind { Awake, Asleep, Alert, Reset, Pause, Fanfare };

struct TCall
{
    qint64 AtMs;
    TCallKind Kind;
};

// A frame as the output played it.
struct THeard
{
    qint64 HeardNs;
    TSoundSchedule::TFrame Frame;
    qint16 Sample;
    // It was queued when a stall began, and is heard after it.
    bool HeldOverStall;
};

struct TQueued
{
    TSoundSchedule::TFrame Frame;
    qint16 Sample;
    bool HeldOverStall = false;
};

qint64 NsOf(TTime ATime)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(ATime - At(0)).count();
}

// The output of the script, on the test's clock.
class TScriptedStream : public TSoundStreamOutput
{
public:
    TScriptedStream(TTestClock &AClock, const TStreamScript &AScript) : FClock(AClock), FScript(AScript) {}

    void SetSchedule(TSoundSchedule *ASchedule) { FSchedule = ASchedule; }

    void Nudge() override { LookAt(FClock.Now()); }

    const std::vector<THeard> &Heard() const { return FHeard; }
    int Openings() const { return FOpenings; }
    int Flushes() const { return FFlushes; }
    bool Running() const { return FRunning; }

private:
    qint64 NowMs() { return MsOf(FClock.Now()); }

    // One look at what the schedule wants, at AWhen; the next one at the
    // moment it names.
    void LookAt(TTime AWhen)
    {
        if (FLookPending && FLookAt <= AWhen)
            return;
        FLookPending = true;
        FLookAt = AWhen;
        FClock.At(AWhen, [this, AWhen] {
            if (FLookAt != AWhen)
                return;
            FLookPending = false;
            Look();
        });
    }

    void Look()
    {
        if (FRunning && FSchedule->ShouldClose())
            Close();
        if (!FRunning && FSchedule->MayOpen())
            Open();
        // A sound asked for now is written at once, not at the next period.
        if (FRunning && !AnyHolds(FScript.Stalls, NowMs()) && !AnyHolds(FScript.Lost, NowMs()))
            Fill(NowMs());
        const TTime again = FSchedule->LookAgainAt();
        if (again != TTime::max())
            LookAt(std::max(again, FClock.Now()));
    }

    void Open()
    {
        ++FOpenings;
        if (FScript.OpenMs == Never)
            return;
        const int generation = ++FGeneration;
        FClock.At(FClock.Now() + std::chrono::milliseconds(FScript.OpenMs), [this, generation] {
            if (generation != FGeneration)
                return;
            if (FFailed < FScript.FailedOpenings) {
                ++FFailed;
                FSchedule->OpenFailed();
                Look();
                return;
            }
            FSchedule->Opened();
            FRunning = true;
            FQueue.clear();
            FLastQueued = 0;
            Tick(generation);
        });
    }

    void Close()
    {
        FRunning = false;
        ++FGeneration;
        FQueue.clear();
        if (FScript.CloseMs != Never)
            FClock.At(FClock.Now() + std::chrono::milliseconds(FScript.CloseMs), [this] { FSchedule->Closed(); });
    }

    // One period of the device: it plays, then the output fills its queue.
    void Tick(int AGeneration)
    {
        if (AGeneration != FGeneration || !FRunning)
            return;
        const qint64 now = NowMs();
        FNextTick = FClock.Now() + std::chrono::milliseconds(FScript.PeriodMs);
        FClock.At(FNextTick, [this, AGeneration] { Tick(AGeneration); });
        if (AnyHolds(FScript.Stalls, now)) {
            for (TQueued &queued : FQueue)
                queued.HeldOverStall = true;
            return;
        }
        Play(now);
        if (!AnyHolds(FScript.Lost, now))
            Fill(now);
        if (FSchedule->ShouldClose())
            Close();
    }

    void Play(qint64 ANowMs)
    {
        const bool slow = AnyHolds(FScript.Slow, ANowMs);
        const qint64 frames = qint64(FScript.PeriodMs) * SampleRate / 1000 / (slow ? 2 : 1);
        const qint64 frameNs = 1000000000LL / SampleRate * (slow ? 2 : 1);
        const qint64 first = (ANowMs + FScript.LatencyMs) * 1000000LL;
        for (qint64 j = 0; j < frames && !FQueue.empty(); ++j) {
            const TQueued queued = FQueue.front();
            FQueue.pop_front();
            FHeard.push_back({first + j * frameNs, queued.Frame, queued.Sample, queued.HeldOverStall});
        }
    }

    void Fill(qint64 ANowMs)
    {
        const int target = FScript.QueueMs * SampleRate / 1000;
        const int want = target - int(FQueue.size());
        const qint64 reported = AnyHolds(FScript.Old, ANowMs) ? FLastQueued : qint64(FQueue.size());
        FLastQueued = qint64(FQueue.size());
        // The queue plays from the next period on, LatencyMs later.
        const auto latency = std::chrono::milliseconds(FScript.LatencyMs) + (FNextTick - FClock.Now());
        std::vector<qint16> samples(static_cast<std::size_t>(target));
        std::vector<TSoundSchedule::TFrame> frames(static_cast<std::size_t>(target));
        // With the queue full it asks for no frames, which a flush still answers.
        int count = std::max(0, want);
        if (FSchedule->Mix(FClock.Now(), reported, latency, samples.data(), count, frames.data())
            == TSoundSchedule::TMix::FlushFirst) {
            ++FFlushes;
            FQueue.clear();
            count = target;
            QCOMPARE(FSchedule->Mix(FClock.Now(), 0, latency, samples.data(), count, frames.data()),
                     TSoundSchedule::TMix::Written);
        }
        for (int i = 0; i < count; ++i)
            FQueue.push_back({frames[std::size_t(i)], samples[std::size_t(i)]});
        FLastQueued = qint64(FQueue.size());
    }

    TTestClock &FClock;
    const TStreamScript FScript;
    TSoundSchedule *FSchedule = nullptr;
    bool FLookPending = false;
    TTime FLookAt{};
    bool FRunning = false;
    TTime FNextTick{};
    int FGeneration = 0;
    int FOpenings = 0;
    int FFailed = 0;
    int FFlushes = 0;
    qint64 FLastQueued = 0;
    std::deque<TQueued> FQueue;
    std::vector<THeard> FHeard;
};

// What was asked of the schedule, by the number it gave the sound.
struct TAsked
{
    qint64 CalledMs = 0;
    bool Fanfare = false;
    int Hz = 0;
    int LengthMs = 0;
};

// A night at the clock: the stream, and the schedule that feeds it.
struct TNight
{
    explicit TNight(const TStreamScript &AScript)
        : Stream(Clock, AScript), Schedule(Stream, SampleRate, 1, QStringLiteral("the output"), Clock)
    {
        Stream.SetSchedule(&Schedule);
    }

    qint64 Beep(const TAlertTone &ATone)
    {
        const qint64 called = MsOf(Clock.Now());
        Asked[++Serials] = {called, false, ATone.FrequencyHz, ATone.DurationMs};
        Schedule.Beep(ATone.FrequencyHz, ATone.DurationMs);
        const qint64 held = MsOf(Clock.Now()) - called;
        Held << held;
        return held;
    }

    void Fanfare()
    {
        Asked[++Serials] = {MsOf(Clock.Now()), true, 0, FanfareMs};
        Schedule.PlayFanfare(ToneSamples(1000, FanfareMs, SampleRate, 1));
    }

    void Run(const QList<TCall> &ACalls)
    {
        for (const TCall &call : ACalls) {
            Clock.RunUntil(At(call.AtMs));
            switch (call.Kind) {
            case TCallKind::Awake:
                Schedule.KeepAwake(true);
                break;
            case TCallKind::Asleep:
                Schedule.KeepAwake(false);
                break;
            case TCallKind::Alert:
                Beep(AlertFirstTone);
                Beep(AlertSecondTone);
                Fanfare();
                break;
            case TCallKind::Reset:
                Cancels << MsOf(Clock.Now());
                Schedule.Cancel();
                Beep(AlertFirstTone);
                break;
            case TCallKind::Pause:
                Cancels << MsOf(Clock.Now());
                Schedule.Cancel();
                break;
            case TCallKind::Fanfare:
                Fanfare();
                break;
            }
        }
        // Whatever was still due plays out.
        Clock.RunUntil(Clock.Now() + std::chrono::seconds(10));
    }

    TTestClock Clock;
    TScriptedStream Stream;
    TSoundSchedule Schedule;
    std::map<TSerial, TAsked> Asked;
    TSerial Serials = 0;
    QList<qint64> Held;
    QList<qint64> Cancels;
};

// "<ms heard> <Hz or fanfare>" of each sound's first frame heard, in order.
QStringList HeardSounds(const TNight &ANight)
{
    QStringList heard;
    std::map<TSerial, bool> seen;
    for (const THeard &frame : ANight.Stream.Heard()) {
        for (const TSerial serial : {frame.Frame.Tone, frame.Frame.Fanfare}) {
            if (serial == 0 || seen[serial])
                continue;
            seen[serial] = true;
            const TAsked &asked = ANight.Asked.at(serial);
            heard << QStringLiteral("%1 %2")
                         .arg(frame.HeardNs / 1000000)
                         .arg(asked.Fanfare ? QStringLiteral("fanfare") : QString::number(asked.Hz));
        }
    }
    return heard;
}

// What must hold of every night, frame by frame. ALateMs: how much later
// than its moment a sound's frame may be heard; more than StaleMs only where
// the output's own reports are that wrong.
void CheckFrames(const TNight &ANight, int ALateMs, const TStreamScript &AScript)
{
    // What the device plays of its queue when it goes on, before the output
    // can flush the rest: one period.
    const qint64 periodFrames = qint64(AScript.PeriodMs) * SampleRate / 1000;
    std::map<TSerial, qint64> lastFrame;
    std::map<TSerial, qint64> firstMoment;
    TSerial lastTone = 0;
    qint64 heldOver = 0;
    qint64 lastHeard = -1;
    for (const THeard &heard : ANight.Stream.Heard()) {
        const TSoundSchedule::TFrame &frame = heard.Frame;
        QVERIFY2(heard.HeardNs > lastHeard, "two frames heard at once");
        lastHeard = heard.HeardNs;
        const qint64 momentNs = NsOf(frame.Moment);
        if (frame.Tone == 0 && frame.Fanfare == 0) {
            QVERIFY2(
                heard.Sample == 1 || heard.Sample == -1,
                qPrintable(QStringLiteral("silence at %1 ns is %2, not dither").arg(heard.HeardNs).arg(heard.Sample)));
            continue;
        }
        // Late sound: only what the output held when a stall began.
        const qint64 lateNs = heard.HeardNs - momentNs;
        if (heard.HeldOverStall && lateNs > qint64(ALateMs) * 1000000)
            ++heldOver;
        else
            QVERIFY2(lateNs <= qint64(ALateMs) * 1000000,
                     qPrintable(QStringLiteral("a sound's frame heard %1 ms after its moment, at %2 ms")
                                    .arg(double(lateNs) / 1e6)
                                    .arg(heard.HeardNs / 1000000)));
        if (frame.Fanfare != 0 && firstMoment.count(frame.Fanfare) == 0)
            firstMoment[frame.Fanfare] = momentNs;
        if (frame.Tone == 0)
            continue;
        // One tone after the other: never back to one before, never a frame twice.
        QVERIFY2(frame.Tone >= lastTone,
                 qPrintable(QStringLiteral("tone %1 heard after tone %2").arg(frame.Tone).arg(lastTone)));
        lastTone = frame.Tone;
        if (lastFrame.count(frame.Tone) != 0)
            QVERIFY2(frame.ToneFrame > lastFrame[frame.Tone], "a tone's frame heard twice, or out of order");
        lastFrame[frame.Tone] = frame.ToneFrame;
        if (firstMoment.count(frame.Tone) == 0)
            firstMoment[frame.Tone] = momentNs;
        // Every frame of a tone within its beep's deadline.
        const TAsked &asked = ANight.Asked.at(frame.Tone);
        QVERIFY(momentNs < NsOf(TSoundContract::BeepDeadline(At(asked.CalledMs), asked.LengthMs)));
    }
    QVERIFY2(heldOver <= periodFrames * qMax(1, int(AScript.Stalls.size())),
             qPrintable(QStringLiteral("%1 frames held over stalls").arg(heldOver)));
    // Every sound started by its start-by; none asked for before a reset or
    // a pause started after it.
    for (const auto &[serial, moment] : firstMoment) {
        const TAsked &asked = ANight.Asked.at(serial);
        const TTime startBy = asked.Fanfare ? TSoundContract::FanfareStartBy(At(asked.CalledMs))
                                            : TSoundContract::ToneStartBy(At(asked.CalledMs), asked.LengthMs);
        QVERIFY2(moment <= NsOf(startBy),
                 qPrintable(QStringLiteral("sound %1 started after its start-by").arg(serial)));
        for (const qint64 cancel : ANight.Cancels)
            if (asked.CalledMs < cancel)
                QVERIFY2(
                    moment <= (cancel + AScript.QueueMs + AScript.LatencyMs + AScript.PeriodMs) * 1000000LL,
                    qPrintable(
                        QStringLiteral("sound %1 started after the reset or pause at %2 ms").arg(serial).arg(cancel)));
    }
    // What each beep held: never more than its length and the grace.
    int i = 0;
    for (const auto &[serial, asked] : ANight.Asked) {
        if (asked.Fanfare)
            continue;
        QVERIFY(i < ANight.Held.size());
        QVERIFY2(ANight.Held.at(i) <= asked.LengthMs + TSoundContract::BeepGraceMs,
                 qPrintable(QStringLiteral("beep %1 held %2 ms").arg(serial).arg(ANight.Held.at(i))));
        ++i;
    }
}

} // namespace

Q_DECLARE_METATYPE(TStreamScript)
Q_DECLARE_METATYPE(QList<TCall>)
Q_DECLARE_METATYPE(TFault)

class TestSoundSchedule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void nights_data();
    void nights();
    void faultAtAnyMoment_data();
    void faultAtAnyMoment();
    void streamLetsGo();
    void toneOverFanfare();
    void standsStill();
    void realClockAndThread();
    void stuckStreamsCapped();
};

void TestSoundSchedule::initTestCase()
{
    // The schedule's own lines in the log would only clutter the report.
    QLoggingCategory::setFilterRules(QStringLiteral("blindvakten.sound.info=false"));
}

void TestSoundSchedule::cleanupTestCase()
{
    QLoggingCategory::setFilterRules(QString());
}

void TestSoundSchedule::nights_data()
{
    QTest::addColumn<TStreamScript>("script");
    QTest::addColumn<QList<TCall>>("calls");
    // How long each beep held, in order.
    QTest::addColumn<QList<qint64>>("held");
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<int>("misses");
    QTest::addColumn<int>("lateMs");

    using K = TCallKind;
    const int stale = TSoundSchedule::StaleMs;
    const QList<TCall> awakeAlert{{0, K::Awake}, {2000, K::Alert}, {2900, K::Asleep}};

    TStreamScript healthy;
    // The stream runs from the wake-up: each tone starts as soon as what it
    // queues can be flushed and the stream heard again (its latency and
    // the rest of its period, 15 to 20 ms), the second as soon as the first
    // has ended, the fanfare after them.
    QTest::newRow("awake and healthy: the tones one after the other, the fanfare after")
        << healthy << awakeAlert << QList<qint64>{75, 120} << QStringList{"2015 400", "2095 300", "2215 fanfare"} << 0
        << stale;

    // No stream runs: the reset's beep opens one, which plays in 5 ms.
    QTest::newRow("asleep, a stream in 5 ms: the reset's beep is heard")
        << healthy << QList<TCall>{{1000, K::Reset}} << QList<qint64>{85} << QStringList{"1025 400"} << 0 << stale;
    QTest::newRow("asleep, a stream in 5 ms: the alert shares one stream")
        << healthy << QList<TCall>{{1000, K::Alert}} << QList<qint64>{85, 120}
        << QStringList{"1025 400", "1105 300", "1225 fanfare"} << 0 << stale;

    TStreamScript slowOpen = healthy;
    slowOpen.OpenMs = 280;
    QTest::newRow("an output that opens in 280 ms, awake: every beep heard")
        << slowOpen << awakeAlert << QList<qint64>{80, 120} << QStringList{"2020 400", "2100 300", "2220 fanfare"} << 0
        << stale;
    QTest::newRow("an output that opens in 280 ms, asleep: the reset's beep is a miss")
        << slowOpen << QList<TCall>{{1000, K::Reset}} << QList<qint64>{250} << QStringList{} << 1 << stale;

    // It opens 10 ms before the tone's start-by; heard 20 ms after that, the
    // tone would start after it.
    TStreamScript openNearStartBy = healthy;
    openNearStartBy.OpenMs = 240;
    QTest::newRow("an output that opens 10 ms before the start-by, asleep: the reset's beep is a miss, known then")
        << openNearStartBy << QList<TCall>{{1000, K::Reset}} << QList<qint64>{240} << QStringList{} << 1 << stale;

    TStreamScript failOnce = healthy;
    failOnce.FailedOpenings = 1;
    QTest::newRow("the wake-up's first opening fails: tried again, the alert heard whole")
        << failOnce << awakeAlert << QList<qint64>{80, 120} << QStringList{"2020 400", "2100 300", "2220 fanfare"} << 0
        << stale;

    // The stream exists, has queued the first tone's start, and stands
    // still before its first sample plays: the one period it still plays
    // when it goes on is late (no mixer can take back what a device holds);
    // then the rest is flushed, the tone's stale part is never heard, the
    // second tone is a miss, and the fanfare plays.
    TStreamScript stillAfterOpen = healthy;
    stillAfterOpen.Stalls = {{6, 500}};
    QTest::newRow("a stream standing still before its first sample: only what it held is late, no two tones at once")
        << stillAfterOpen << QList<TCall>{{0, K::Alert}} << QList<qint64>{85, 250}
        << QStringList{"515 400", "525 fanfare"} << 1 << stale;

    TStreamScript stillInTone = healthy;
    stillInTone.Stalls = {{2070, 2400}};
    QTest::newRow("awake, standing still in the first tone: its stale part skipped, the second a miss")
        << stillInTone << awakeAlert << QList<qint64>{75, 250} << QStringList{"2015 400", "2425 fanfare"} << 1 << stale;

    TStreamScript shortStall = healthy;
    shortStall.Stalls = {{2125, 2165}};
    QTest::newRow("awake, 40 ms still inside the second tone: what was due meanwhile skipped")
        << shortStall << awakeAlert << QList<qint64>{75, 120} << QStringList{"2015 400", "2095 300", "2215 fanfare"}
        << 0 << stale;

    TStreamScript lost = healthy;
    lost.Lost = {{2050, 2150}};
    QTest::newRow("awake, the output asks for nothing for 100 ms: the second tone starts when it asks again")
        << lost << awakeAlert << QList<qint64>{75, 200} << QStringList{"2015 400", "2175 300", "2295 fanfare"} << 0
        << stale;

    TStreamScript old = healthy;
    old.Old = {{2000, 2400}};
    QTest::newRow("awake, the output's reports a period late: nothing heard later than a period more")
        << old << awakeAlert << QList<qint64>{75, 120} << QStringList{"2015 400", "2095 300", "2215 fanfare"} << 0
        << stale + healthy.PeriodMs;

    TStreamScript slow = healthy;
    slow.Slow = {{2040, 2300}};
    QTest::newRow("awake, the stream playing at half speed: late no more than its queue")
        << slow << awakeAlert << QList<qint64>{75, 120} << QStringList{"2015 400", "2095 300", "2215 fanfare"} << 0
        << stale + healthy.QueueMs;

    // A stream that stands still when the alert comes: the tones are
    // misses, and the fanfare waits for it within its start-by.
    TStreamScript heldFanfare = healthy;
    heldFanfare.Stalls = {{1990, 3000}};
    QTest::newRow("a fanfare held by a stream standing still plays when it goes on")
        << heldFanfare << awakeAlert << QList<qint64>{250, 250} << QStringList{"3025 fanfare"} << 2 << stale;
    QTest::newRow("a reset while a fanfare is held: nothing of the alert plays after it")
        << heldFanfare << QList<TCall>{{0, K::Awake}, {2000, K::Alert}, {2700, K::Reset}, {2900, K::Asleep}}
        << QList<qint64>{250, 250, 250} << QStringList{} << 3 << stale;
    QTest::newRow("a pause while a fanfare is held: nothing plays after it")
        << heldFanfare << QList<TCall>{{0, K::Awake}, {2000, K::Alert}, {2700, K::Pause}, {2900, K::Asleep}}
        << QList<qint64>{250, 250} << QStringList{} << 2 << stale;

    // The reset's beep comes after the reset: it plays, the held fanfare not.
    TStreamScript shortHold = healthy;
    shortHold.Stalls = {{1990, 2600}};
    QTest::newRow("a reset while a fanfare is held, the stream going on before its beep's start-by: the beep alone")
        << shortHold << QList<TCall>{{0, K::Awake}, {2000, K::Alert}, {2550, K::Reset}, {2900, K::Asleep}}
        << QList<qint64>{250, 250, 135} << QStringList{"2625 400"} << 2 << stale;

    QTest::newRow("a pause while the fanfare plays: it plays on")
        << healthy << QList<TCall>{{0, K::Awake}, {2000, K::Alert}, {2300, K::Pause}, {2900, K::Asleep}}
        << QList<qint64>{75, 120} << QStringList{"2015 400", "2095 300", "2215 fanfare"} << 0 << stale;

    // A level end while the fanfare plays: its tones mix with it, and its
    // own fanfare replaces it.
    QTest::newRow("a level end while the fanfare plays: the tones over it, the new fanfare in its place")
        << healthy << QList<TCall>{{0, K::Awake}, {2000, K::Alert}, {2400, K::Alert}, {3500, K::Asleep}}
        << QList<qint64>{75, 120, 75, 120}
        << QStringList{"2015 400", "2095 300", "2215 fanfare", "2415 400", "2495 300", "2615 fanfare"} << 0 << stale;
}

void TestSoundSchedule::nights()
{
    QFETCH(TStreamScript, script);
    QFETCH(QList<TCall>, calls);
    QFETCH(QList<qint64>, held);
    QFETCH(QStringList, heard);
    QFETCH(int, misses);
    QFETCH(int, lateMs);

    TNight night(script);
    night.Run(calls);
    if (qEnvironmentVariableIsSet("BLINDVAKTEN_SHOW"))
        qInfo() << night.Held << HeardSounds(night) << night.Schedule.Misses() << night.Stream.Openings();
    QCOMPARE(night.Held, held);
    QCOMPARE(HeardSounds(night), heard);
    QCOMPARE(night.Schedule.Misses(), misses);
    CheckFrames(night, lateMs, script);
    // Nothing is wanted of the stream at the end: it sleeps.
    QVERIFY(!night.Stream.Running());
}

void TestSoundSchedule::faultAtAnyMoment_data()
{
    QTest::addColumn<bool>("awake");
    QTest::addColumn<TFault>("fault");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    const std::pair<TFault, const char *> faults[] = {{TFault::Stall, "still"},
                                                      {TFault::Slow, "at half speed"},
                                                      {TFault::Lost, "asking for nothing"},
                                                      {TFault::Old, "reporting a period late"}};
    for (const bool awake : {true, false})
        for (const auto &[fault, name] : faults)
            for (const int length : {15, 60, 400, 1500})
                for (int from = 1990; from < 2500; from += 17)
                    QTest::addRow("%s, %s for %d ms from %d ms", awake ? "awake" : "asleep", name, length, from)
                        << awake << fault << from << length;
}

// A fault of any length beginning at any moment of an alert, a stream
// running or not, opening or not: every frame heard keeps what CheckFrames
// demands, whatever is heard, and no beep holds longer than it may.
void TestSoundSchedule::faultAtAnyMoment()
{
    QFETCH(bool, awake);
    QFETCH(TFault, fault);
    QFETCH(int, from);
    QFETCH(int, length);
    TStreamScript script;
    const TWindow window{from, from + length};
    int lateMs = TSoundSchedule::StaleMs;
    switch (fault) {
    case TFault::Stall:
        script.Stalls = {window};
        break;
    case TFault::Slow:
        script.Slow = {window};
        // What it queues is heard later than it says, by up to all of it.
        lateMs += script.QueueMs;
        break;
    case TFault::Lost:
        script.Lost = {window};
        break;
    case TFault::Old:
        script.Old = {window};
        lateMs += script.PeriodMs;
        break;
    }
    TNight night(script);
    QList<TCall> calls{{2000, TCallKind::Alert}};
    if (awake)
        calls = {{1500, TCallKind::Awake}, {2000, TCallKind::Alert}, {2900, TCallKind::Asleep}};
    night.Run(calls);
    CheckFrames(night, lateMs, script);
    QCOMPARE(night.Held.size(), 2);
    QVERIFY(!night.Stream.Running());
}

// The stream runs from the wake-up until the last sound has played and
// SleepAfterMs more, and not after.
void TestSoundSchedule::streamLetsGo()
{
    TStreamScript script;
    TNight night(script);
    night.Run({{1000, TCallKind::Alert}});
    QCOMPARE(night.Stream.Openings(), 1);
    QVERIFY(!night.Stream.Running());
    qint64 lastSound = 0;
    for (const THeard &heard : night.Stream.Heard())
        if (heard.Frame.Tone != 0 || heard.Frame.Fanfare != 0)
            lastSound = heard.HeardNs / 1000000;
    const qint64 last = night.Stream.Heard().back().HeardNs / 1000000;
    // The fanfare, after the tones, is the last sound heard; then dither, until
    // the stream sleeps.
    QVERIFY2(lastSound >= 1225 + FanfareMs - 1 && lastSound <= 1225 + FanfareMs,
             qPrintable(QString::number(lastSound)));
    QVERIFY2(last >= lastSound + TSoundSchedule::SleepAfterMs && last <= lastSound + TSoundSchedule::SleepAfterMs + 60,
             qPrintable(QString::number(last)));
}

// A tone over a fanfare mixes with it, sample by sample; a new fanfare
// replaces the one still playing, which is never heard after it.
void TestSoundSchedule::toneOverFanfare()
{
    TStreamScript script;
    TNight night(script);
    night.Run({{0, TCallKind::Awake}, {2000, TCallKind::Alert}, {2400, TCallKind::Alert}, {3500, TCallKind::Asleep}});
    const QByteArray fanfare = ToneSamples(1000, FanfareMs, SampleRate, 1);
    const QByteArray first = ToneSamples(AlertFirstTone.FrequencyHz, AlertFirstTone.DurationMs, SampleRate, 1);
    const QByteArray second = ToneSamples(AlertSecondTone.FrequencyHz, AlertSecondTone.DurationMs, SampleRate, 1);
    const auto sampleOf = [](const QByteArray &APcm, qint64 AFrame) {
        return qFromLittleEndian<qint16>(reinterpret_cast<const uchar *>(APcm.constData()) + AFrame * 2);
    };
    std::map<TSerial, qint64> fanfareFrames;
    TSerial lastFanfare = 0;
    int mixed = 0;
    for (const THeard &heard : night.Stream.Heard()) {
        const TSoundSchedule::TFrame &frame = heard.Frame;
        if (frame.Fanfare == 0)
            continue;
        QVERIFY2(frame.Fanfare >= lastFanfare, "a fanfare heard after the one that replaced it");
        lastFanfare = frame.Fanfare;
        const qint64 at = fanfareFrames[frame.Fanfare]++;
        if (frame.Tone == 0) {
            QCOMPARE(heard.Sample, sampleOf(fanfare, at));
            continue;
        }
        const TAsked &tone = night.Asked.at(frame.Tone);
        const QByteArray &pcm = tone.Hz == AlertFirstTone.FrequencyHz ? first : second;
        QCOMPARE(qint32(heard.Sample), qint32(sampleOf(fanfare, at)) + sampleOf(pcm, frame.ToneFrame));
        ++mixed;
    }
    // Both tones of the second alert over the first fanfare.
    QCOMPARE(mixed, (AlertFirstTone.DurationMs + AlertSecondTone.DurationMs) * SampleRate / 1000);
    // The first fanfare cut where the second starts, 400 ms in.
    QCOMPARE(fanfareFrames.size(), std::size_t(2));
    QCOMPARE(fanfareFrames.begin()->second, qint64(400) * SampleRate / 1000);
    QCOMPARE(fanfareFrames.rbegin()->second, qint64(FanfareMs) * SampleRate / 1000);
}

// A running stream that asks for nothing for AnswerMs stands still, and no
// longer once it asks again.
void TestSoundSchedule::standsStill()
{
    TStreamScript script;
    script.Stalls = {{1000, 1600}};
    TNight night(script);
    night.Schedule.KeepAwake(true);
    night.Clock.RunUntil(At(1000 + TSoundSchedule::AnswerMs - 10));
    QVERIFY(!night.Schedule.StandsStill());
    night.Clock.RunUntil(At(1000 + TSoundSchedule::AnswerMs + 10));
    QVERIFY(night.Schedule.StandsStill());
    night.Clock.RunUntil(At(1620));
    QVERIFY(!night.Schedule.StandsStill());
    night.Schedule.KeepAwake(false);
    night.Clock.RunUntil(At(5000));
    QVERIFY(!night.Stream.Running());
}

// Streams whose closing never comes back: no more than MaxStuckStreams are
// opened and left, then nothing opens, and beeps are misses within their
// start-by.
void TestSoundSchedule::stuckStreamsCapped()
{
    TStreamScript script;
    script.CloseMs = Never;
    TNight night(script);
    QList<TCall> calls;
    for (int i = 0; i < TSoundSchedule::MaxStuckStreams + 3; ++i)
        calls << TCall{i * 30000LL, TCallKind::Reset};
    night.Run(calls);
    QCOMPARE(night.Stream.Openings(), TSoundSchedule::MaxStuckStreams);
    QCOMPARE(night.Schedule.Misses(), 3);
    for (const qint64 held : night.Held)
        QVERIFY(held <= AlertFirstTone.DurationMs + TSoundContract::BeepGraceMs);
}

namespace {

// A stream fed by a thread of its own on the steady clock, as a real output's
// is: it plays in real time what it queues, 10 ms ahead.
class TThreadStream : public TSoundStreamOutput
{
public:
    ~TThreadStream() override { Stop(); }

    void Start(TSoundSchedule &ASchedule)
    {
        FSchedule = &ASchedule;
        FThread = std::thread([this] { Run(); });
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStopping = true;
        }
        FChanged.notify_all();
        if (FThread.joinable())
            FThread.join();
    }

    void Nudge() override
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FNudged = true;
        FChanged.notify_all();
    }

    bool Running()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FRunning;
    }

    std::vector<TSoundSchedule::TFrame> Written()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FWritten;
    }

private:
    void Run()
    {
        using TClock = std::chrono::steady_clock;
        const qint64 target = SampleRate / 100;
        TClock::time_point playedAt{};
        qint64 written = 0;
        qint64 played = 0;
        std::vector<qint16> samples(static_cast<std::size_t>(target));
        std::vector<TSoundSchedule::TFrame> frames(static_cast<std::size_t>(target));
        std::unique_lock<std::mutex> lock(FMutex);
        while (!FStopping) {
            FChanged.wait_for(lock, std::chrono::milliseconds(2), [this] { return FNudged || FStopping; });
            FNudged = false;
            lock.unlock();
            const TClock::time_point now = TClock::now();
            bool running = Running();
            if (running && FSchedule->ShouldClose())
                running = false;
            if (!running && FSchedule->MayOpen()) {
                FSchedule->Opened();
                running = true;
                written = played = 0;
                playedAt = now;
            }
            if (running) {
                // The device plays in real time, and waits when it has nothing.
                const qint64 due = std::chrono::duration_cast<std::chrono::nanoseconds>(now - playedAt).count()
                    * SampleRate / 1000000000;
                played = std::min(written, played + due);
                playedAt = now;
                const qint64 queued = written - played;
                const int want = int(target - queued);
                if (FSchedule->Mix(now, queued, std::chrono::milliseconds(0), samples.data(), std::max(0, want),
                                   frames.data())
                    == TSoundSchedule::TMix::FlushFirst) {
                    written = played;
                    FSchedule->Mix(now, 0, std::chrono::milliseconds(0), samples.data(), int(target), frames.data());
                    lock.lock();
                    // What was flushed is never heard.
                    FWritten.resize(FWritten.size() - std::size_t(queued));
                    FWritten.insert(FWritten.end(), frames.begin(), frames.end());
                    lock.unlock();
                    written += target;
                } else if (want > 0) {
                    lock.lock();
                    FWritten.insert(FWritten.end(), frames.begin(), frames.begin() + want);
                    lock.unlock();
                    written += want;
                }
            }
            lock.lock();
            FRunning = running;
        }
    }

    TSoundSchedule *FSchedule = nullptr;
    std::thread FThread;
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FStopping = false;
    bool FNudged = false;
    bool FRunning = false;
    std::vector<TSoundSchedule::TFrame> FWritten;
};

} // namespace

// The schedule on the steady clock, fed by a thread of its own: a beep waits
// on the real clock while the thread mixes, and is never held past its
// length and the grace (with some slack for a busy machine); the tones are
// written one after the other, and the stream sleeps once the alert is over.
void TestSoundSchedule::realClockAndThread()
{
    TThreadStream stream;
    TSoundSchedule schedule(stream, SampleRate, 1, QStringLiteral("the output"));
    stream.Start(schedule);
    constexpr auto Slack = std::chrono::milliseconds(150);
    for (const TAlertTone &tone : {AlertFirstTone, AlertSecondTone}) {
        const auto called = std::chrono::steady_clock::now();
        schedule.Beep(tone.FrequencyHz, tone.DurationMs);
        const auto held = std::chrono::steady_clock::now() - called;
        QVERIFY(held <= std::chrono::milliseconds(tone.DurationMs + TSoundContract::BeepGraceMs) + Slack);
    }
    schedule.PlayFanfare(ToneSamples(1000, 100, SampleRate, 1));
    QTRY_VERIFY_WITH_TIMEOUT(!stream.Running(), 5000);
    TSerial lastTone = 0;
    qint64 lastFrame = -1;
    qint64 tones = 0;
    for (const TSoundSchedule::TFrame &frame : stream.Written()) {
        if (frame.Tone == 0)
            continue;
        // One tone after the other, each frame of it once.
        QVERIFY(frame.Tone >= lastTone);
        if (frame.Tone == lastTone)
            QVERIFY(frame.ToneFrame > lastFrame);
        lastTone = frame.Tone;
        lastFrame = frame.ToneFrame;
        ++tones;
    }
    // A busy machine may cost a tone; never more frames than the two have.
    QVERIFY(tones <= (AlertFirstTone.DurationMs + AlertSecondTone.DurationMs) * SampleRate / 1000);
    stream.Stop();
}

QTEST_GUILESS_MAIN(TestSoundSchedule)
#include "tst_SoundSchedule.moc"
