// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Every decision of a beep, driven through a scripted output on a clock the
// test moves: nothing sleeps, and an output that answers after 35 s, or
// never, takes no longer to test than one that answers at once. Each row is
// an output's behaviour and a night of alerts; what is checked is what a
// person hears (which tones sound, when, and that no two overlap), how long
// each beep held the clock, when a held fanfare may start, and the output's
// health at the end.
#include "rules/Alert.h"
#include "rules/SoundCore.h"
#include "SoundTestClock.h"

#include <QtTest>

namespace {

using TTime = TSoundContract::TTime;
using THealth = TSoundContract::THealth;

constexpr int Never = -1;
// Later than any night lasts.
constexpr qint64 NeverMs = 24LL * 3600 * 1000;

// How an output behaves, in ms.
struct TOutputScript
{
    // It does nothing from SilentFrom until SilentUntil (Never: for good);
    // what is asked of it meanwhile happens when the silence ends.
    int SilentFrom = Never;
    int SilentUntil = Never;
    // An opening asked for during the silence fails when it ends (a driver
    // that hung and then found no device).
    bool FailsAfterSilence = false;
    // Every opening fails, OpenMs after it was asked for (no device at all).
    bool NoDevice = false;
    // The first opening asked for fails at this moment, silent or not (a
    // driver that lets one go while the output is still silent).
    int FirstFailsAt = Never;
    // The connection to it is lost at LostAt and made again at BackAt (a
    // sound server that goes away and comes back).
    int LostAt = Never;
    int BackAt = Never;
    // A question not answered is given up on after this (libpulse's own
    // timeout); Never: it waits for good.
    int GivesUpAfter = Never;
    // From asking to the stream or device open, and from handing it a tone
    // to the tone's first sample.
    int OpenMs = 5;
    int StartMs = 10;
    // A tone reported played this long after its last sample (an output that
    // buffers deeply); less than 0, before it (a server that reports a tone
    // played once the device has it all, still to sound).
    int ReportsLate = 0;
    // Whether it says when a tone started to sound (libpulse does; WinMM does not).
    bool SaysStarted = true;
};

struct TSounded
{
    qint64 StartMs;
    int Hz;
    int LengthMs;
};

// The output of the script, on the test's clock.
class TScriptedOutput : public TSoundOutput
{
public:
    TScriptedOutput(TTestClock &AClock, const TOutputScript &AScript) : FClock(AClock), FScript(AScript) {}

    void SetCore(TSoundCore *ACore) { FCore = ACore; }
    void Lock() override { FMutex.lock(); }
    void Unlock() override { FMutex.unlock(); }

    bool SendTone(const std::shared_ptr<TBeepWait> &AWait) override
    {
        const qint64 asked = MsOf(FClock.Now());
        if (Gone(asked))
            return false;
        std::optional<qint64> opens = WhenAnswering(asked + FScript.OpenMs);
        const bool firstFails = FScript.FirstFailsAt != Never && FOpenings++ == 0;
        if (firstFails)
            opens = FScript.FirstFailsAt;
        if (!opens)
            return true;
        FClock.At(At(*opens), [this, AWait, asked, firstFails] {
            if (firstFails || Fails(asked)) {
                Locked([this, asked] { FCore->OpenFailed(At(asked)); });
                AWait->Ended(false);
                return;
            }
            const qint64 opened = MsOf(FClock.Now());
            const bool hand = AWait->Opened(At(opened));
            // Opening is an answer, whatever comes of the tone.
            Locked([this] { FCore->Answered(); });
            if (!hand) {
                AWait->Ended(false);
                return;
            }
            AWait->Handed(At(opened));
            const qint64 first = opened + FScript.StartMs;
            const qint64 last = first + AWait->DurationMs();
            FSounded.push_back({first, AWait->FrequencyHz(), AWait->DurationMs()});
            if (FScript.SaysStarted)
                FClock.At(At(first), [AWait, first] { AWait->Started(At(first)); });
            const qint64 reported = WhenAnswering(last + FScript.ReportsLate).value_or(NeverMs);
            // Still not reported at its stop-at: cut.
            if (At(reported) > AWait->StopAt()) {
                FClock.At(AWait->StopAt(), [AWait] { AWait->Ended(false); });
                return;
            }
            const TTime deadline = AWait->Deadline();
            FClock.At(At(reported), [this, AWait, deadline] {
                AWait->Ended(true);
                Locked([this, deadline] { FCore->Answered(deadline); });
            });
        });
        return true;
    }

    bool Ask() override
    {
        const qint64 asked = MsOf(FClock.Now());
        if (Gone(asked))
            return false;
        ++FQuestions;
        if (const std::optional<qint64> answers = WhenAnswering(asked + (FScript.NoDevice ? FScript.OpenMs : 1))) {
            FClock.At(At(*answers), [this, asked] {
                Locked([this, asked] {
                    if (Fails(asked))
                        FCore->OpenFailed(At(asked));
                    else
                        FCore->Answered();
                });
            });
        } else if (FScript.GivesUpAfter != Never) {
            FClock.At(At(asked + FScript.GivesUpAfter), [this] { Locked([this] { FCore->NoAnswer(); }); });
        }
        return true;
    }

    void StartFanfare(TTime AStartBy) override { FFanfares.push_back(MsOf(AStartBy)); }

    void FanfareAsked()
    {
        Locked([this] { FCore->FanfareAsked(); });
    }

    const std::vector<TSounded> &Sounded() const { return FSounded; }
    const std::vector<qint64> &FanfareStartBy() const { return FFanfares; }
    int Questions() const { return FQuestions; }

    // Runs AWhat with the output's lock held, as the output's own reports do.
    template <typename TWhat>
    void Locked(TWhat AWhat)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        AWhat();
    }

private:
    // The moment something asked for at AMs happens: at once, or when a
    // silence it falls into ends; nothing if that silence never ends.
    std::optional<qint64> WhenAnswering(qint64 AMs) const
    {
        if (FScript.SilentFrom == Never || AMs < FScript.SilentFrom)
            return AMs;
        if (FScript.SilentUntil == Never)
            return std::nullopt;
        return std::max<qint64>(AMs, FScript.SilentUntil);
    }

    bool Gone(qint64 AMs) const
    {
        return FScript.LostAt != Never && AMs >= FScript.LostAt && (FScript.BackAt == Never || AMs < FScript.BackAt);
    }

    bool Fails(qint64 AAsked) const
    {
        return FScript.NoDevice
            || (FScript.FailsAfterSilence && FScript.SilentFrom != Never && AAsked >= FScript.SilentFrom
                && AAsked < FScript.SilentUntil);
    }

    TTestClock &FClock;
    const TOutputScript FScript;
    TSoundCore *FCore = nullptr;
    std::mutex FMutex;
    std::vector<TSounded> FSounded;
    std::vector<qint64> FFanfares;
    int FQuestions = 0;
    int FOpenings = 0;
};

// A night at the clock: the output, and the core that plays through it.
struct TNight
{
    explicit TNight(const TOutputScript &AScript)
        : Output(Clock, AScript), Core(Output, "the output", THealth::Answering, Clock)
    {
        Output.SetCore(&Core);
        if (AScript.LostAt != Never)
            Clock.At(At(AScript.LostAt), [this] { Output.Locked([this] { Core.Lost(); }); });
        if (AScript.BackAt != Never)
            Clock.At(At(AScript.BackAt), [this] { Output.Locked([this] { Core.Answered(); }); });
    }

    // How long a beep asked for at AAt held the clock.
    qint64 Beep(qint64 AAt, const TAlertTone &ATone)
    {
        Clock.RunUntil(At(AAt));
        const TTime called = Clock.Now();
        Core.Beep(ATone.FrequencyHz, ATone.DurationMs);
        return MsOf(Clock.Now()) - MsOf(called);
    }

    // A level's end at AAt: both beeps, each as soon as the last returned,
    // then the fanfare. Gives how long each beep held.
    QList<qint64> Alert(qint64 AAt)
    {
        const qint64 first = Beep(AAt, AlertFirstTone);
        const qint64 second = Beep(AAt + first, AlertSecondTone);
        Clock.RunUntil(At(AAt + first + second));
        Output.FanfareAsked();
        return {first, second};
    }

    THealth Health()
    {
        THealth health{};
        Output.Locked([&] { health = Core.Contract().Health(); });
        return health;
    }

    TTestClock Clock;
    TScriptedOutput Output;
    TSoundCore Core;
};

// "<start> <Hz>" of each tone sounded, from the first alert on.
QStringList Heard(const TNight &ANight)
{
    QStringList heard;
    for (const TSounded &sound : ANight.Output.Sounded())
        heard << QStringLiteral("%1 %2").arg(sound.StartMs).arg(sound.Hz);
    return heard;
}

} // namespace

Q_DECLARE_METATYPE(TOutputScript)
Q_DECLARE_METATYPE(THealth)

class TestSoundCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void nights_data();
    void nights();
    void noDeviceAtAll_data();
    void noDeviceAtAll();
};

void TestSoundCore::initTestCase()
{
    // The core's own lines in the log would only clutter the report.
    QLoggingCategory::setFilterRules(QStringLiteral("blindvakten.sound.info=false\nblindvakten.sound.warning=false"));
}

void TestSoundCore::cleanupTestCase()
{
    QLoggingCategory::setFilterRules(QString());
}

void TestSoundCore::nights_data()
{
    QTest::addColumn<TOutputScript>("script");
    // When each alert comes, in ms.
    QTest::addColumn<QList<qint64>>("alerts");
    // How long each beep held, in order.
    QTest::addColumn<QList<qint64>>("held");
    QTest::addColumn<QStringList>("heard");
    // The latest each fanfare may start, in order.
    QTest::addColumn<QList<qint64>>("fanfares");
    QTest::addColumn<THealth>("health");

    TOutputScript healthy;
    QTest::newRow("a healthy output: each beep holds for its tone, from its first sample")
        << healthy << QList<qint64>{0, 30000} << QList<qint64>{75, 115, 75, 115}
        << QStringList{"15 400", "90 300", "30015 400", "30090 300"} << QList<qint64>{2190, 32190}
        << THealth::Answering;

    // It reports each tone played 20 ms before its last sample: what holds
    // the caller is the tone's length from when the output had it.
    TOutputScript quiet = healthy;
    quiet.SaysStarted = false;
    quiet.ReportsLate = -20;
    QTest::newRow("an output that does not say when a tone starts: held from when it had the tone")
        << quiet << QList<qint64>{0} << QList<qint64>{65, 105} << QStringList{"15 400", "80 300"} << QList<qint64>{2170}
        << THealth::Answering;

    TOutputScript early = healthy;
    early.ReportsLate = -20;
    QTest::newRow("an output that reports a tone played before its last sample: held until it has sounded")
        << early << QList<qint64>{0} << QList<qint64>{75, 115} << QStringList{"15 400", "90 300"} << QList<qint64>{2190}
        << THealth::Answering;

    TOutputScript hiccup = healthy;
    hiccup.SilentFrom = 0;
    hiccup.SilentUntil = 500;
    QTest::newRow("silent for half a second: the first tone lost, never late; the second and the fanfare play")
        << hiccup << QList<qint64>{0, 30000} << QList<qint64>{310, 305, 75, 115}
        << QStringList{"515 300", "30015 400", "30090 300"} << QList<qint64>{2615, 32190} << THealth::Answering;

    // The silence ends while the first tone could still start, but no
    // longer end by its deadline: it is not played, and the second beep is
    // not overlaid with it.
    TOutputScript lateWake = healthy;
    lateWake.SilentFrom = 0;
    lateWake.SilentUntil = 280;
    QTest::newRow("silent until 280 ms into the alert: no two tones at once")
        << lateWake << QList<qint64>{0} << QList<qint64>{280, 115} << QStringList{"295 300"} << QList<qint64>{2395}
        << THealth::Answering;

    TOutputScript hiccup15 = healthy;
    hiccup15.SilentFrom = 0;
    hiccup15.SilentUntil = 1500;
    QTest::newRow("silent for 1.5 s: both beeps give up at their deadlines; the held fanfare may start until 2 s "
                  "after it was asked for")
        << hiccup15 << QList<qint64>{0, 30000} << QList<qint64>{310, 350, 75, 115}
        << QStringList{"30015 400", "30090 300"} << QList<qint64>{2660, 32190} << THealth::Answering;

    TOutputScript hung35 = healthy;
    hung35.SilentFrom = 0;
    hung35.SilentUntil = 35000;
    hung35.GivesUpAfter = 30000;
    QTest::newRow("hung for 35 s: the next alert's beeps return at once, the fanfare dropped; the one after plays")
        << hung35 << QList<qint64>{0, 30660, 60000} << QList<qint64>{310, 350, 0, 0, 75, 115}
        << QStringList{"60015 400", "60090 300"} << QList<qint64>{62190} << THealth::Answering;

    TOutputScript gone = healthy;
    gone.SilentFrom = 0;
    QTest::newRow("silent for good: two deadlines, then every beep returns at once")
        << gone << QList<qint64>{0, 30000} << QList<qint64>{310, 350, 0, 0} << QStringList{} << QList<qint64>{}
        << THealth::Stalled;

    TOutputScript deep = healthy;
    deep.ReportsLate = 2000;
    QTest::newRow("an output that reports tones 2 s late: one deadline, then each beep holds for its tone only")
        << deep << QList<qint64>{0, 30000} << QList<qint64>{310, 185, 145, 185}
        << QStringList{"15 400", "325 300", "30015 400", "30160 300"} << QList<qint64>{2495, 32330} << THealth::Late;

    TOutputScript mute = healthy;
    mute.ReportsLate = 100000;
    QTest::newRow("an output that plays but never reports a tone done: as a late one, each tone cut at its stop-at")
        << mute << QList<qint64>{0, 30000} << QList<qint64>{310, 185, 145, 185}
        << QStringList{"15 400", "325 300", "30015 400", "30160 300"} << QList<qint64>{2495, 32330} << THealth::Late;

    // The first tone's opening, stuck in the silence, fails at 400 ms; the
    // question asked at its deadline is answered at 450 ms. The failure is
    // older than the question the second beep waits for: the beep goes on
    // waiting, and plays.
    TOutputScript stale = healthy;
    stale.SilentFrom = 0;
    stale.SilentUntil = 450;
    stale.FirstFailsAt = 400;
    QTest::newRow("an older opening failing does not end the wait for a newer question")
        << stale << QList<qint64>{0} << QList<qint64>{310, 255} << QStringList{"465 300"} << QList<qint64>{2565}
        << THealth::Answering;

    TOutputScript lost = healthy;
    lost.LostAt = 10000;
    lost.BackAt = 20000;
    QTest::newRow("the connection lost and made again: nothing waits while it is gone, the fanfare then is dropped; "
                  "heard again once it is back")
        << lost << QList<qint64>{0, 15000, 30000} << QList<qint64>{75, 115, 0, 0, 75, 115}
        << QStringList{"15 400", "90 300", "30015 400", "30090 300"} << QList<qint64>{2190, 32190}
        << THealth::Answering;

    TOutputScript failing = healthy;
    failing.SilentFrom = 0;
    failing.SilentUntil = 1000;
    failing.FailsAfterSilence = true;
    // Openings that fail only once the stall ends are questions given up on:
    // it is asked again at once, and answers before the next alert.
    QTest::newRow("a stall whose openings end in failure: no tone late, the held fanfare in time; the next alert "
                  "heard whole")
        << failing << QList<qint64>{0, 30000} << QList<qint64>{310, 350, 75, 115}
        << QStringList{"30015 400", "30090 300"} << QList<qint64>{2660, 32190} << THealth::Answering;
}

void TestSoundCore::nights()
{
    QFETCH(TOutputScript, script);
    QFETCH(QList<qint64>, alerts);
    QFETCH(QList<qint64>, held);
    QFETCH(QStringList, heard);
    QFETCH(QList<qint64>, fanfares);
    QFETCH(THealth, health);

    TNight night(script);
    QList<qint64> beeps;
    for (const qint64 alert : alerts)
        beeps += night.Alert(alert);
    // Whatever was still due plays out.
    night.Clock.RunUntil(At(alerts.last() + 60000));

    QCOMPARE(beeps, held);
    QCOMPARE(Heard(night), heard);
    QCOMPARE(QList<qint64>(night.Output.FanfareStartBy().begin(), night.Output.FanfareStartBy().end()), fanfares);
    QCOMPARE(night.Health(), health);
    // Never two tones at once.
    const std::vector<TSounded> &sounded = night.Output.Sounded();
    for (std::size_t i = 1; i < sounded.size(); ++i)
        QVERIFY2(sounded[i].StartMs >= sounded[i - 1].StartMs + sounded[i - 1].LengthMs,
                 qPrintable(QStringLiteral("the tone at %1 ms overlaps the one before").arg(sounded[i].StartMs)));
}

void TestSoundCore::noDeviceAtAll_data()
{
    QTest::addColumn<int>("failsAfterMs");
    QTest::newRow("every opening fails at once") << 5;
    QTest::newRow("every opening fails after 300 ms") << 300;
}

// No device at all: every opening fails, at once or after a while. No beep
// waits past its deadline, no fanfare plays, and the output is asked a few
// times an alert, never in a loop.
void TestSoundCore::noDeviceAtAll()
{
    QFETCH(int, failsAfterMs);
    TOutputScript script;
    script.NoDevice = true;
    script.OpenMs = failsAfterMs;
    TNight night(script);
    QList<qint64> beeps;
    for (int alert = 0; alert < 10; ++alert)
        beeps += night.Alert(alert * 30000);
    night.Clock.RunUntil(At(10 * 30000));
    for (int i = 0; i < beeps.size(); ++i) {
        const int tone = i % 2 == 0 ? AlertFirstTone.DurationMs : AlertSecondTone.DurationMs;
        QVERIFY2(beeps.at(i) <= tone + TSoundContract::BeepGraceMs, qPrintable(QString::number(beeps.at(i))));
    }
    QVERIFY(night.Output.Sounded().empty());
    QVERIFY(night.Output.FanfareStartBy().empty());
    QCOMPARE(night.Health(), THealth::Stalled);
    QVERIFY2(night.Output.Questions() <= 3 * 10, qPrintable(QString::number(night.Output.Questions())));
}

QTEST_GUILESS_MAIN(TestSoundCore)
#include "tst_SoundCore.moc"
