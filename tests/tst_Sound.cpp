// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The real sound path: tones and the fanfare through libpulse into a sound
// server of the test's own (PulseAudio or PipeWire, chosen by the environment
// variable BLINDVAKTEN_SOUND_SERVER), with two null sinks whose monitors are
// recorded and measured, and the faults that a desktop's sound meets.
#include "AudioAnalysis.h"
#include "AudioServer.h"
#include "platform/linux/SoundServicePulse.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <thread>

namespace {

constexpr int Rate = TRecorder::Rate;
// Room for the scheduler of a busy machine on top of a deadline.
constexpr int SlackMs = 40;
// How long a beep that is given up on holds its caller.
constexpr int BeepLimitMs = 60 + TSoundServicePulse::BeepGraceMs;
// A server that has come back is used for sounds asked for more than this later.
constexpr int BackWithinMs = 2000;
constexpr int CloseLimitMs = 1000;
// Sounds in a recording are told apart by 10 ms of silence. A server that
// misses a cycle of its graph (PipeWire without real-time scheduling on a busy
// virtual machine) leaves a gap of one cycle, 10.7 ms at the recorder's
// latency, inside a sound. Where only one sound can be in a stretch of the
// recording, gaps up to this long are such dropouts, not a second sound.
constexpr qsizetype DropoutSamples = Rate * 25 / 1000;
// A server that has just been continued catches up with what it owes and
// drops out more, up to about 30 ms at a time on a busy machine.
constexpr qsizetype ResumeDropoutSamples = Rate * 100 / 1000;

enum class TFault {
    None,
    OutputRemoved,
    OutputRemovedWhilePlaying,
    ServerStopped,
    ServerStoppedMidTone,
    ServerRestarted,
    DefaultSwitched,
    ServerLate
};

// How long taking the service down held the caller.
qint64 CloseMs(std::unique_ptr<TSoundServicePulse> &ASound)
{
    QElapsedTimer clock;
    clock.start();
    ASound.reset();
    return clock.elapsed();
}

QString Describe(const QList<std::int16_t> &ASamples, const QList<TSoundSpan> &ASpans)
{
    QStringList seen;
    for (const TSoundSpan &span : ASpans)
        seen << span.Describe(Rate) + QStringLiteral(", %1 Hz").arg(ToneFrequency(ASamples, span, Rate), 0, 'f', 1);
    return QStringLiteral("heard: ") + (seen.isEmpty() ? QStringLiteral("nothing") : seen.join(QStringLiteral("; ")));
}

// The sounds in a recording, told apart by 10 ms of silence; the parts of a
// tone that the server's dropouts split (each of the tone's frequency, and
// no more than a dropout apart) are one sound, as long as the tone.
QList<TSoundSpan> Sounds(const QList<std::int16_t> &ASamples)
{
    QList<TSoundSpan> sounds;
    double lastFrequency = 0.0;
    for (const TSoundSpan &span : SoundSpans(ASamples, Rate / 100)) {
        const double frequency = ToneFrequency(ASamples, span, Rate);
        if (!sounds.isEmpty() && span.First - sounds.last().Last <= DropoutSamples
            && qAbs(frequency - lastFrequency) <= 5.0)
            sounds.last().Last = span.Last;
        else
            sounds.append(span);
        lastFrequency = frequency;
    }
    return sounds;
}

// The parts of a sound between its dropouts (a millisecond or more of
// digital silence).
QList<TSoundSpan> Parts(const QList<std::int16_t> &ASamples, const TSoundSpan &ASound)
{
    return SoundSpans(ASamples.mid(ASound.First, ASound.Last - ASound.First + 1), Rate / 1000);
}

// How long a sound was heard, its dropouts left out. A server that drops out
// either loses what it should have played then (the sound keeps its length)
// or plays it late (the sound is longer by the dropouts): a whole tone has
// its length in one of the two ways.
double HeardMs(const QList<std::int16_t> &ASamples, const TSoundSpan &ASound)
{
    double heard = 0.0;
    for (const TSoundSpan &part : Parts(ASamples, ASound))
        heard += part.LengthMs(Rate);
    return heard;
}

// Whether the recording holds ACount sounds and some silence after the last.
bool Finished(const TRecorder &ARecorder, int ACount)
{
    const QList<std::int16_t> samples = ARecorder.Samples();
    const QList<TSoundSpan> spans = Sounds(samples);
    return spans.size() >= ACount && samples.size() - spans.last().Last > Rate / 10;
}

// Says so when the server dropped out inside a sound, so that a run that
// passes with dropouts shows them.
void ReportDropouts(const QList<std::int16_t> &ASamples, const TSoundSpan &ASound)
{
    const QList<TSoundSpan> parts = Parts(ASamples, ASound);
    if (parts.size() > 1)
        qInfo().noquote() << "the server dropped out" << parts.size() - 1 << "time(s) inside a sound of"
                          << ASound.LengthMs(Rate) << "ms";
}

double Rms(const QList<std::int16_t> &ASamples, qsizetype AFirst, qsizetype ACount)
{
    double sum = 0.0;
    qsizetype n = 0;
    for (qsizetype i = std::max<qsizetype>(0, AFirst); i < std::min(ASamples.size(), AFirst + ACount); ++i, ++n)
        sum += double(ASamples[i]) * double(ASamples[i]);
    return n > 0 ? std::sqrt(sum / double(n)) : 0.0;
}

// Whether the process has ended (a zombie, or reaped): a SIGKILL sent to it
// has landed.
bool ProcessEnded(pid_t APid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "PID (NAME) STATE ...": the state follows the last parenthesis.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

// Turns the sound service's info lines off while it lives.
class TQuietSound
{
public:
    TQuietSound() { QLoggingCategory::setFilterRules(QStringLiteral("blindvakten.sound.info=false")); }
    ~TQuietSound() { QLoggingCategory::setFilterRules(QString()); }
    Q_DISABLE_COPY_MOVE(TQuietSound)
};

// Counts the sound service's lines that call the server stalled, and those
// that say it is asked again after a missed deadline, while it lives.
class TStallCount
{
public:
    TStallCount()
    {
        Count() = 0;
        DoubtCount() = 0;
        Previous() = qInstallMessageHandler(Handle);
    }
    ~TStallCount() { qInstallMessageHandler(Previous()); }
    Q_DISABLE_COPY_MOVE(TStallCount)
    int Stalls() const { return Count(); }
    int Doubts() const { return DoubtCount(); }

private:
    static std::atomic<int> &Count()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static std::atomic<int> &DoubtCount()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static QtMessageHandler &Previous()
    {
        static QtMessageHandler previous = nullptr;
        return previous;
    }
    static void Handle(QtMsgType AType, const QMessageLogContext &AContext, const QString &AText)
    {
        if (AText.contains(QLatin1String("does not answer")))
            ++Count();
        if (AText.contains(QLatin1String("has not answered in time")))
            ++DoubtCount();
        Previous()(AType, AContext, AText);
    }
};

// The sound service's word, while it lives, of how long after it was asked
// for each tone started: when the server began to play its stream.
class TToneStarts
{
public:
    TToneStarts()
    {
        Starts().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("blindvakten.sound.debug=true"));
        Previous() = qInstallMessageHandler(Handle);
    }
    ~TToneStarts()
    {
        qInstallMessageHandler(Previous());
        QLoggingCategory::setFilterRules(QString());
    }
    Q_DISABLE_COPY_MOVE(TToneStarts)
    // In milliseconds, in the order the tones were asked for.
    QList<int> Ms() const
    {
        QMutexLocker lock(&Mutex());
        return Starts();
    }

private:
    static QList<int> &Starts()
    {
        static QList<int> starts;
        return starts;
    }
    static QMutex &Mutex()
    {
        static QMutex mutex;
        return mutex;
    }
    static QtMessageHandler &Previous()
    {
        static QtMessageHandler previous = nullptr;
        return previous;
    }
    static void Handle(QtMsgType AType, const QMessageLogContext &AContext, const QString &AText)
    {
        static const QRegularExpression started(QStringLiteral("^a tone started (\\d+) ms after it was asked for$"));
        const QRegularExpressionMatch match = started.match(AText);
        if (match.hasMatch()) {
            QMutexLocker lock(&Mutex());
            Starts() << match.captured(1).toInt();
            return;
        }
        Previous()(AType, AContext, AText);
    }
};

} // namespace

Q_DECLARE_METATYPE(TFault)

class TestSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tonesAndFanfareAreHeard();
    void faults_data();
    void faults();
    void alertThroughHiccup_data();
    void alertThroughHiccup();
    void fanfareReplacesFanfare();
    void fanfareCutByStall();
    void deepBufferedOutput();
    void sleepyOutputAwakeForAlert();
    void hungServerStaysHung();
    void closesWhileServerDies();

private:
    std::unique_ptr<TSoundServicePulse> ReadyService();
    void ExpectHeardOn(TSoundServicePulse &ASound, const QString &ASink);
    void ExpectBackWithin(TSoundServicePulse &ASound, int AMs);
    void ExpectAlertHeard(TSoundServicePulse &ASound, const QString &ARecording);
    QString File(const QString &AName) const { return FRowDir->filePath(AName); }

    TTestAudioServer::TKind FKind = TTestAudioServer::TKind::PulseAudio;
    std::unique_ptr<QTemporaryDir> FRowDir;
    std::unique_ptr<TTestAudioServer> FServer;
};

void TestSound::initTestCase()
{
    const QByteArray kind = qgetenv("BLINDVAKTEN_SOUND_SERVER").toLower();
    QVERIFY2(kind.isEmpty() || kind == "pulseaudio" || kind == "pipewire",
             "BLINDVAKTEN_SOUND_SERVER is pulseaudio or pipewire");
    FKind = kind == "pipewire" ? TTestAudioServer::TKind::PipeWire : TTestAudioServer::TKind::PulseAudio;
    const QStringList missing = TTestAudioServer::Missing(FKind);
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing.join(QLatin1Char(' ')) + " not installed (scripts/test.sh installs them)"));
    qInfo().noquote() << "sound server:" << TTestAudioServer::Name(FKind);
}

// A fresh server for every case, in a folder of its own; for the case that
// starts it late, only the folder.
void TestSound::init()
{
    FRowDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FRowDir->isValid());
    FServer = std::make_unique<TTestAudioServer>(FKind, FRowDir->path());
    FServer->UseFromHere();
    if (QLatin1String(QTest::currentDataTag()) == QLatin1String("server started late"))
        return;
    QString error;
    if (!FServer->Start(error))
        FRowDir->setAutoRemove(false);
    QVERIFY2(error.isEmpty(), qPrintable(error + QStringLiteral("; the logs are in ") + FRowDir->path()));
}

void TestSound::cleanup()
{
    FServer.reset();
    // The servers' logs and the recordings of a failed case stay for a person.
    if (QTest::currentTestFailed()) {
        FRowDir->setAutoRemove(false);
        qInfo().noquote() << "logs and recordings kept in" << FRowDir->path();
    }
    FRowDir.reset();
}

std::unique_ptr<TSoundServicePulse> TestSound::ReadyService()
{
    auto sound = std::make_unique<TSoundServicePulse>();
    sound->Prepare();
    if (!WaitUntil([&] { return sound->HasAudioOutput(); }, 5000))
        return nullptr;
    return sound;
}

// A server that has just come up is used for sounds within AMs.
void TestSound::ExpectBackWithin(TSoundServicePulse &ASound, int AMs)
{
    QElapsedTimer clock;
    clock.start();
    const bool back = WaitUntil([&] { return ASound.HasAudioOutput(); }, AMs);
    qInfo() << "the service used the server again after" << clock.elapsed() << "ms";
    QVERIFY2(back, qPrintable(QStringLiteral("the service did not use the server within %1 ms").arg(AMs)));
}

// A 400 Hz beep of 60 ms is heard on ASink and on no other, and holds the
// caller for at least its length and not past its deadline.
void TestSound::ExpectHeardOn(TSoundServicePulse &ASound, const QString &ASink)
{
    TRecorder first(QStringLiteral("first"), File(QStringLiteral("first.raw")));
    TRecorder second(QStringLiteral("second"), File(QStringLiteral("second.raw")));
    const bool haveFirst = FServer->Sinks().contains(QStringLiteral("first"));
    QVERIFY(!haveFirst || first.WaitRunning());
    QVERIFY(second.WaitRunning());
    TRecorder &expected = ASink == QLatin1String("first") ? first : second;
    TRecorder &other = ASink == QLatin1String("first") ? second : first;

    const qint64 held = HeldMs(ASound, AlertFirstTone);
    QVERIFY2(held >= 60 && held <= BeepLimitMs + SlackMs, qPrintable(QStringLiteral("the beep held %1 ms").arg(held)));
    const bool done = WaitUntil([&] { return Finished(expected, 1); }, 3000);
    first.Stop();
    second.Stop();
    const QList<std::int16_t> samples = expected.Samples();
    const QList<TSoundSpan> spans = SoundSpans(samples, DropoutSamples);
    const QString report = ASink + QStringLiteral(" ") + Describe(samples, spans);
    QVERIFY2(done && spans.size() == 1, qPrintable(report));
    ReportDropouts(samples, spans[0]);
    QVERIFY2(qAbs(ToneFrequency(samples, spans[0], Rate) - 400.0) <= 5.0, qPrintable(report));
    QVERIFY2(qAbs(spans[0].LengthMs(Rate) - 60.0) <= 15.0, qPrintable(report));
    // With "first" removed the tone can only be heard on "second".
    if (haveFirst)
        QVERIFY2(other.Spans().isEmpty(),
                 qPrintable(QStringLiteral("the other sink ") + Describe(other.Samples(), other.Spans())));
    qInfo().noquote() << "beep held" << held << "ms;" << report;
}

void TestSound::tonesAndFanfareAreHeard()
{
    std::unique_ptr<TSoundServicePulse> sound = ReadyService();
    QVERIFY2(sound, "the service did not reach the test's server");
    ExpectAlertHeard(*sound, QStringLiteral("recording.raw"));
}

// The two alert tones, each holding the caller for its length and no longer
// than its deadline, then the fanfare, are heard on "first".
void TestSound::ExpectAlertHeard(TSoundServicePulse &ASound, const QString &ARecording)
{
    TSoundServicePulse *sound = &ASound;
    TRecorder recorder(QStringLiteral("first"), File(ARecording));
    QVERIFY2(recorder.WaitRunning(), "the recorder got nothing from the sink");

    const qint64 firstHeld = HeldMs(*sound, AlertFirstTone);
    const qint64 secondHeld = HeldMs(*sound, AlertSecondTone);
    // Never before the tone has been played, never past the deadline.
    QVERIFY2(firstHeld >= 60 && firstHeld <= 60 + TSoundServicePulse::BeepGraceMs + SlackMs,
             qPrintable(QStringLiteral("the first beep returned after %1 ms").arg(firstHeld)));
    QVERIFY2(secondHeld >= 100 && secondHeld <= 100 + TSoundServicePulse::BeepGraceMs + SlackMs,
             qPrintable(QStringLiteral("the second beep returned after %1 ms").arg(secondHeld)));

    // The fanfare only once both tones are in, so that the three stay apart.
    QVERIFY2(WaitUntil([&] { return Finished(recorder, 2); }, 3000), "the two tones were not recorded");
    QElapsedTimer held;
    held.start();
    sound->PlaySound(AlertFanfareName());
    QVERIFY2(held.elapsed() < 50, "starting the fanfare held the caller");
    QVERIFY2(WaitUntil([&] { return Finished(recorder, 3); }, 6000), "the fanfare was not recorded");
    recorder.Stop();

    const QList<std::int16_t> samples = recorder.Samples();
    const QList<TSoundSpan> spans = Sounds(samples);
    const QString report = Describe(samples, SoundSpans(samples, Rate / 100));
    QVERIFY2(spans.size() >= 3, qPrintable(report));
    const QList<QPair<double, double>> tones{{400.0, 60.0}, {300.0, 100.0}};
    for (int i = 0; i < 2; ++i) {
        ReportDropouts(samples, spans[i]);
        QVERIFY2(qAbs(ToneFrequency(samples, spans[i], Rate) - tones[i].first) <= 5.0, qPrintable(report));
        QVERIFY2(qAbs(spans[i].LengthMs(Rate) - tones[i].second) <= 15.0
                     || qAbs(HeardMs(samples, spans[i]) - tones[i].second) <= 15.0,
                 qPrintable(report));
    }
    // Everything after the tones is the fanfare, whole.
    const QList<TSoundSpan> after = SoundSpans(samples.mid(spans[2].First), DropoutSamples);
    QVERIFY2(after.size() == 1, qPrintable(report));
    const TSoundSpan fanfare{spans[2].First + after[0].First, spans[2].First + after[0].Last};
    ReportDropouts(samples, fanfare);
    const double fanfareMs = fanfare.LengthMs(Rate);
    QVERIFY2(fanfareMs > 1880.0 && fanfareMs < 2000.0, qPrintable(report));
    qInfo().noquote() << "held" << firstHeld << "ms and" << secondHeld << "ms;" << report;
}

void TestSound::faults_data()
{
    QTest::addColumn<TFault>("fault");
    QTest::addColumn<QString>("heardOn");

    QTest::newRow("baseline") << TFault::None << QStringLiteral("first");
    QTest::newRow("output removed") << TFault::OutputRemoved << QStringLiteral("second");
    QTest::newRow("output removed while a tone plays") << TFault::OutputRemovedWhilePlaying << QStringLiteral("second");
    QTest::newRow("server stopped then continued") << TFault::ServerStopped << QStringLiteral("first");
    QTest::newRow("server stopped while a tone plays") << TFault::ServerStoppedMidTone << QStringLiteral("first");
    QTest::newRow("server killed and started again") << TFault::ServerRestarted << QStringLiteral("first");
    QTest::newRow("default switched") << TFault::DefaultSwitched << QStringLiteral("second");
    QTest::newRow("server started late") << TFault::ServerLate << QStringLiteral("first");
}

void TestSound::faults()
{
    QFETCH(TFault, fault);
    QFETCH(QString, heardOn);
    QString error;

    std::unique_ptr<TSoundServicePulse> sound;
    if (fault == TFault::ServerLate) {
        sound = std::make_unique<TSoundServicePulse>();
        sound->Prepare();
        const qint64 held = HeldMs(*sound, AlertFirstTone);
        qInfo() << "with no server a beep held" << held << "ms";
        QVERIFY2(held < SlackMs, qPrintable(QStringLiteral("with no server a beep held %1 ms").arg(held)));
        QVERIFY2(FServer->Start(error), qPrintable(error));
        ExpectBackWithin(*sound, BackWithinMs);
    } else {
        sound = ReadyService();
        QVERIFY2(sound, "the service did not reach the test's server");
    }

    switch (fault) {
    case TFault::None:
    case TFault::ServerLate:
        break;
    case TFault::OutputRemoved:
        QVERIFY(FServer->RemoveSink(QStringLiteral("first")));
        break;
    case TFault::OutputRemovedWhilePlaying: {
        // The server moves the tone to the output that is left; the beep
        // ends with it, well before its deadline.
        bool removed = false;
        std::thread remover([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            removed = FServer->RemoveSink(QStringLiteral("first"));
        });
        const qint64 held = HeldMs(*sound, AlertFirstTone);
        remover.join();
        qInfo() << "output removed while a tone played: the beep held" << held << "ms";
        QVERIFY(removed);
        QVERIFY2(held < BeepLimitMs - 20, qPrintable(QStringLiteral("the beep held %1 ms").arg(held)));
        break;
    }
    case TFault::DefaultSwitched:
        QVERIFY(FServer->SetDefaultSink(QStringLiteral("second")));
        break;
    case TFault::ServerStopped: {
        // A second service, to be closed while the server does not answer.
        std::unique_ptr<TSoundServicePulse> closing = ReadyService();
        QVERIFY(closing);
        FServer->Pause();
        // The first beep's deadline, then the second's waiting for an
        // answer, once; then nothing waits for the server.
        const qint64 firstHeld = HeldMs(*sound, AlertFirstTone);
        const qint64 secondHeld = HeldMs(*sound, AlertFirstTone);
        const qint64 laterHeld = HeldMs(*sound, AlertFirstTone);
        qInfo() << "stalled server: the first beep held" << firstHeld << "ms, the second" << secondHeld
                << "ms, the next" << laterHeld << "ms";
        QVERIFY2(firstHeld <= BeepLimitMs + SlackMs,
                 qPrintable(QStringLiteral("the first beep held %1 ms").arg(firstHeld)));
        QVERIFY2(secondHeld <= BeepLimitMs + SlackMs,
                 qPrintable(QStringLiteral("the second beep held %1 ms").arg(secondHeld)));
        QVERIFY2(laterHeld < SlackMs, qPrintable(QStringLiteral("a later beep held %1 ms").arg(laterHeld)));
        HeldMs(*closing, AlertSecondTone);
        closing->PlaySound(AlertFanfareName());
        const qint64 closeMs = CloseMs(closing);
        qInfo() << "closed while the server was stopped in" << closeMs << "ms";
        QVERIFY2(closeMs < CloseLimitMs, qPrintable(QStringLiteral("closing took %1 ms").arg(closeMs)));
        FServer->Continue();
        QVERIFY2(WaitUntil([&] { return sound->HasAudioOutput(); }, 5000),
                 "the service did not see the server answer again");
        break;
    }
    case TFault::ServerStoppedMidTone: {
        // The tone's stream is made, then the server stops: the tone is
        // taken for one reported late, and the server is asked about itself.
        // Once that question is overdue the server has had its first chance:
        // the next beep waits for it within its own deadline, and the one
        // after that does not wait at all.
        TStallCount log;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            FServer->Pause();
        });
        const qint64 firstHeld = HeldMs(*sound, AlertFirstTone);
        stopper.join();
        // The stream had been made: a tone late, no doubt yet.
        const bool lateOnly = sound->Health() == TSoundContract::THealth::Late && log.Doubts() == 0;
        QThread::msleep(TSoundContract::AnswerMs + 50);
        const qint64 secondHeld = HeldMs(*sound, AlertFirstTone);
        // The question about the server was overdue: the second beep waited
        // for its answer, and did not send a tone of its own.
        const int doubts = log.Doubts();
        const qint64 laterHeld = HeldMs(*sound, AlertFirstTone);
        qInfo() << "server stopped while a tone played: the beeps held" << firstHeld << "," << secondHeld << "and"
                << laterHeld << "ms";
        FServer->Continue();
        QVERIFY2(lateOnly, "the server stopped before it had made the tone's stream");
        QCOMPARE(doubts, 1);
        QVERIFY2(firstHeld <= BeepLimitMs + SlackMs,
                 qPrintable(QStringLiteral("the first beep held %1 ms").arg(firstHeld)));
        QVERIFY2(secondHeld <= BeepLimitMs + SlackMs,
                 qPrintable(QStringLiteral("the second beep held %1 ms").arg(secondHeld)));
        QVERIFY2(laterHeld < SlackMs, qPrintable(QStringLiteral("a later beep held %1 ms").arg(laterHeld)));
        QVERIFY2(WaitUntil([&] { return sound->HasAudioOutput(); }, 5000),
                 "the service did not see the server answer again");
        break;
    }
    case TFault::ServerRestarted: {
        FServer->Kill();
        const qint64 held = HeldMs(*sound, AlertFirstTone);
        qInfo() << "killed server: a beep held" << held << "ms";
        QVERIFY2(held <= BeepLimitMs + SlackMs, qPrintable(QStringLiteral("a beep held %1 ms").arg(held)));
        QVERIFY2(FServer->Restart(error), qPrintable(error));
        ExpectBackWithin(*sound, BackWithinMs);
        break;
    }
    }

    ExpectHeardOn(*sound, heardOn);
    if (QTest::currentTestFailed())
        return;

    sound->PlaySound(AlertFanfareName());
    const qint64 closeMs = CloseMs(sound);
    qInfo() << "closed with the fanfare playing in" << closeMs << "ms";
    QVERIFY2(closeMs < CloseLimitMs, qPrintable(QStringLiteral("closing took %1 ms").arg(closeMs)));
}

void TestSound::alertThroughHiccup_data()
{
    QTest::addColumn<int>("silentMs");
    QTest::addColumn<bool>("secondToneHeard");
    QTest::addColumn<bool>("fanfareHeard");
    QTest::addColumn<int>("stalls");

    // An output waking from suspend, a Bluetooth speaker re-acquired: the
    // server answers again within the second beep's deadline.
    QTest::newRow("half a second") << 500 << true << true << 0;
    // Past both beeps' deadlines, but within 2 s of when the fanfare was due.
    QTest::newRow("a second and a half") << 1500 << false << true << 1;
    // A fanfare this late would be taken for a new level end.
    QTest::newRow("three seconds") << 3000 << false << false << 1;
}

// The server stops answering just as a level ends and answers again after
// silentMs: the alert (two beeps, then the fanfare) holds the clock no longer
// than the two beeps' deadlines, and what can still be heard in time is.
void TestSound::alertThroughHiccup()
{
    QFETCH(int, silentMs);
    QFETCH(bool, secondToneHeard);
    QFETCH(bool, fanfareHeard);
    QFETCH(int, stalls);

    std::unique_ptr<TSoundServicePulse> sound = ReadyService();
    QVERIFY2(sound, "the service did not reach the test's server");
    TRecorder recorder(QStringLiteral("first"), File(QStringLiteral("recording.raw")));
    QVERIFY2(recorder.WaitRunning(), "the recorder got nothing from the sink");
    TStallCount log;

    QElapsedTimer alert;
    FServer->Pause();
    alert.start();
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(silentMs));
        FServer->Continue();
    });
    const TAlertHeld held = SoundAlert(*sound);
    const qint64 firstHeld = held.First;
    const qint64 secondHeld = held.Second;
    const qint64 fanfareHeld = held.Fanfare;
    waker.join();
    qInfo() << "silent for" << silentMs << "ms: the beeps held" << firstHeld << "ms and" << secondHeld
            << "ms, the fanfare's start" << fanfareHeld << "ms";
    const qint64 bothDeadlines = (60 + TSoundServicePulse::BeepGraceMs) + (100 + TSoundServicePulse::BeepGraceMs);
    QVERIFY2(firstHeld + secondHeld <= bothDeadlines + SlackMs,
             qPrintable(QStringLiteral("the alert held the clock %1 ms").arg(firstHeld + secondHeld)));
    QVERIFY2(fanfareHeld < 50, "starting the fanfare held the caller");

    // Everything that can still sound has ended two and a half seconds
    // after the server answers again.
    const int expected = (secondToneHeard ? 1 : 0) + (fanfareHeard ? 1 : 0);
    const qsizetype enough = qsizetype(Rate) * (silentMs + 3000) / 1000;
    const bool done = WaitUntil(
        [&] { return recorder.Samples().size() > enough && (expected == 0 || Finished(recorder, expected)); }, 10000);
    recorder.Stop();
    const QList<std::int16_t> samples = recorder.Samples();
    const QList<TSoundSpan> spans = SoundSpans(samples, Rate / 100);
    const QString report = Describe(samples, spans);
    qInfo().noquote() << report;
    QVERIFY2(done, qPrintable(QStringLiteral("the recording did not end as expected; ") + report));
    QVERIFY2(spans.size() >= expected, qPrintable(report));
    if (secondToneHeard) {
        QVERIFY2(qAbs(ToneFrequency(samples, spans[0], Rate) - 300.0) <= 5.0, qPrintable(report));
        QVERIFY2(qAbs(spans[0].LengthMs(Rate) - 100.0) <= 15.0, qPrintable(report));
    }
    if (fanfareHeard) {
        // The fanfare is all that follows, whole, played by a server that
        // has just been continued.
        const TSoundSpan &first = spans[secondToneHeard ? 1 : 0];
        const QList<TSoundSpan> after = SoundSpans(samples.mid(first.First), ResumeDropoutSamples);
        QVERIFY2(after.size() == 1, qPrintable(report));
        const double fanfareMs = after[0].LengthMs(Rate);
        QVERIFY2(fanfareMs > 1880.0 && fanfareMs < 2100.0, qPrintable(report));
    } else {
        QVERIFY2(spans.size() == expected, qPrintable(report));
    }
    QCOMPARE(log.Stalls(), stalls);
    ExpectBackWithin(*sound, BackWithinMs);
    ExpectAlertHeard(*sound, QStringLiteral("next.raw"));
}

void TestSound::fanfareReplacesFanfare()
{
    std::unique_ptr<TSoundServicePulse> sound = ReadyService();
    QVERIFY(sound);
    TRecorder alone(QStringLiteral("first"), File(QStringLiteral("alone.raw")));
    QVERIFY(alone.WaitRunning());
    sound->PlaySound(AlertFanfareName());
    QVERIFY2(WaitUntil([&] { return Finished(alone, 1); }, 6000), "the fanfare was not recorded");
    alone.Stop();

    TRecorder twice(QStringLiteral("first"), File(QStringLiteral("twice.raw")));
    QVERIFY(twice.WaitRunning());
    sound->PlaySound(AlertFanfareName());
    // Started again while the first is at its loudest, the chord.
    QVERIFY2(WaitUntil(
                 [&] {
                     const QList<TSoundSpan> spans = twice.Spans();
                     return !spans.isEmpty() && twice.Samples().size() - spans.first().First > Rate * 7 / 10;
                 },
                 3000),
             "the first fanfare was not recorded");
    sound->PlaySound(AlertFanfareName());
    QVERIFY2(WaitUntil([&] { return Finished(twice, 1); }, 6000), "the second fanfare did not end");
    twice.Stop();

    // The second fanfare ends last whether it replaced the first or not; the
    // second after it starts is as loud as a fanfare alone only if the first
    // stopped.
    const QList<std::int16_t> one = alone.Samples();
    const QList<std::int16_t> two = twice.Samples();
    const QList<TSoundSpan> oneSpans = SoundSpans(one, Rate / 100);
    const QList<TSoundSpan> twoSpans = SoundSpans(two, Rate / 100);
    QVERIFY(!oneSpans.isEmpty() && !twoSpans.isEmpty());
    const qsizetype fanfareSamples = oneSpans.last().Last - oneSpans.first().First + 1;
    const qsizetype secondStart = twoSpans.last().Last + 1 - fanfareSamples;
    const double aloneRms = Rms(one, oneSpans.first().First, Rate);
    const double afterRms = Rms(two, secondStart, Rate);
    const QString report = QStringLiteral("a fanfare alone: RMS %1 over its first second; started again: RMS %2; %3")
                               .arg(aloneRms, 0, 'f', 0)
                               .arg(afterRms, 0, 'f', 0)
                               .arg(Describe(two, twoSpans));
    QVERIFY2(afterRms < aloneRms * 1.1 && afterRms > aloneRms * 0.9, qPrintable(report));
    qInfo().noquote() << report;
}

// The server stops answering 800 ms into a fanfare and answers again 8 s
// later, past the moment the fanfare may play on to: the fanfare is cut
// then, and what was left of it is not played when the server answers,
// where it would be taken for a new level end. The recording stops with the
// server, so on PipeWire a fanfare resumed would be heard whole. PulseAudio's
// null sink makes up the time it stood still in one burst when it goes on,
// and with it can play what it still held of the fanfare before it reads the
// clock's cut: there a cut fanfare can be heard whole too, and the test
// checks that the clock let go of it during the stall.
void TestSound::fanfareCutByStall()
{
    std::unique_ptr<TSoundServicePulse> sound = ReadyService();
    QVERIFY2(sound, "the service did not reach the test's server");
    TRecorder recorder(QStringLiteral("first"), File(QStringLiteral("recording.raw")));
    QVERIFY2(recorder.WaitRunning(), "the recorder got nothing from the sink");
    sound->PlaySound(AlertFanfareName());
    QVERIFY2(WaitUntil(
                 [&] {
                     const QList<TSoundSpan> spans = recorder.Spans();
                     return !spans.isEmpty() && recorder.Samples().size() - spans.first().First > Rate * 8 / 10;
                 },
                 3000),
             "the fanfare was not recorded");
    const int failedBefore = sound->FailedConnects();
    FServer->Pause();
    // Past the fanfare's length and the time it may play on, from its start.
    const int silentMs = 8000;
    static_assert(silentMs > 1939 + TSoundContract::PlayOnMs + 1000, "the stall does not outlast the fanfare");
    QTest::qSleep(silentMs);
    // By its stop-at, long before the server answers, the clock has let go
    // of the fanfare and asked the server to take its stream down; and not
    // because the connection was lost, which lets go of every sound.
    const int streams = sound->SoundStreams();
    const int failedAfter = sound->FailedConnects();
    FServer->Continue();
    QVERIFY2(streams == 0, "the fanfare was still playing when the server answered");
    QCOMPARE(failedAfter, failedBefore);
    const qsizetype answeredAt = recorder.Samples().size();
    // A second of the recording after the server answered: time for what
    // was left of the fanfare to be heard.
    QVERIFY2(WaitUntil([&] { return recorder.Samples().size() > answeredAt + Rate; }, 5000),
             "the recording did not go on when the server answered");
    recorder.Stop();
    const QList<std::int16_t> samples = recorder.Samples();
    const QList<TSoundSpan> spans = SoundSpans(samples, Rate / 100);
    const QString report = Describe(samples, spans);
    qInfo().noquote() << report;
    QVERIFY2(!spans.isEmpty(), qPrintable(report));
    double heardMs = 0.0;
    for (const TSoundSpan &span : spans)
        heardMs += span.LengthMs(Rate);
    // The 800 ms before the stall, and no more; on PulseAudio, whose null
    // sink makes up the stall in one burst (above), at most the whole
    // fanfare once, not started over.
    const bool catchesUp = FKind == TTestAudioServer::TKind::PulseAudio;
    QVERIFY2(heardMs > 700.0 && heardMs < (catchesUp ? 2100.0 : 1300.0), qPrintable(report));
    ExpectBackWithin(*sound, BackWithinMs);
    ExpectAlertHeard(*sound, QStringLiteral("next.raw"));
}

// An output as the server makes it by default, which on PulseAudio reports a
// tone played only once the sink has taken all of it in, about 2 s later: the
// alert's two beeps each return by their deadline, neither is skipped nor cut
// off (their streams play on), and the server is not called stalled. Nobody
// records meanwhile: any recorder of the sink's monitor, whatever latency it
// asks for, lowers the sink's latency and hides the case. A recording
// afterwards hears both tones.
void TestSound::deepBufferedOutput()
{
    QString error;
    QVERIFY2(FServer->AddPlainSink(QStringLiteral("plain"), error), qPrintable(error));
    std::unique_ptr<TSoundServicePulse> sound = ReadyService();
    QVERIFY2(sound, "the service did not reach the test's server");
    TStallCount log;
    const int grace = TSoundServicePulse::BeepGraceMs;
    const bool deep = FKind == TTestAudioServer::TKind::PulseAudio;
    QList<qint64> held;
    for (const TAlertTone &tone : {AlertFirstTone, AlertSecondTone}) {
        held << HeldMs(*sound, tone);
        qInfo() << "nobody recording: Beep(" << tone.FrequencyHz << "," << tone.DurationMs << ") held" << held.last()
                << "ms";
    }
    const TSoundContract::THealth health = sound->Health();
    // Both tones are still with the server when the second beep returns:
    // neither was cut off at its beep's return.
    const int playing = FServer->Streams(QStringLiteral("Tone"));
    qInfo() << playing << "tone(s) still with the server after the alert";
    const QString heldReport = QStringLiteral("the beeps held %1 and %2 ms").arg(held[0]).arg(held[1]);
    if (deep) {
        // PulseAudio's plain null sink reports the first tone played about
        // 2 s late: its beep returns at its deadline, and the output is late
        // from then on, so the second beep holds for its tone only.
        QVERIFY2(held[0] >= 60 + grace - 10 && held[0] <= 60 + grace + SlackMs, qPrintable(heldReport));
        QVERIFY2(held[1] >= 100 - 2 && held[1] < 100 + grace - 10, qPrintable(heldReport));
        QVERIFY2(health == TSoundContract::THealth::Late, "the output was not taken for one that reports late");
        QCOMPARE(playing, 2);
    } else {
        // PipeWire's null sink does not buffer deeply: both tones are
        // reported played in time, and the output is not taken for a late one.
        QVERIFY2(held[0] >= 60 && held[0] < 60 + grace - 10, qPrintable(heldReport));
        QVERIFY2(held[1] >= 100 && held[1] < 100 + grace - 10, qPrintable(heldReport));
        QVERIFY2(health == TSoundContract::THealth::Answering, "a sink that reports in time was taken for a late one");
    }
    QCOMPARE(log.Stalls(), 0);
    QVERIFY2(WaitUntil([&] { return FServer->Streams(QStringLiteral("Tone")) == 0; }, 6000),
             "the tones' streams did not end by themselves");
    QCOMPARE(log.Stalls(), 0);

    // The same sink with a recorder: the alert is heard, both tones.
    TRecorder recorder(QStringLiteral("plain"), File(QStringLiteral("plain.raw")));
    QVERIFY2(recorder.WaitRunning(), "the recorder got nothing from the sink");
    QVERIFY2(WaitUntil([&] { return recorder.Samples().size() > Rate / 5 && recorder.Spans().isEmpty(); }, 5000),
             "the sink did not fall silent");
    HeldMs(*sound, AlertFirstTone);
    HeldMs(*sound, AlertSecondTone);
    // The second tone follows the first within the latency of a new stream,
    // 10 to 20 ms here, which a busy machine can bring under the 10 ms of
    // silence that tells sounds apart: the tones are told apart by their
    // frequencies, the first 30 ms of the sound and the last 60.
    const auto heard = [&recorder] {
        const QList<TSoundSpan> spans = SoundSpans(recorder.Samples(), Rate / 100);
        return spans.isEmpty() ? TSoundSpan{} : TSoundSpan{spans.first().First, spans.last().Last};
    };
    const bool done = WaitUntil([&] { return heard().LengthMs(Rate) >= 140 && Finished(recorder, 1); }, 6000);
    recorder.Stop();
    const QList<std::int16_t> samples = recorder.Samples();
    const QString report = Describe(samples, SoundSpans(samples, Rate / 100));
    const TSoundSpan alert = heard();
    QVERIFY2(done && alert.LengthMs(Rate) >= 140 && alert.LengthMs(Rate) <= 400, qPrintable(report));
    const TSoundSpan start{alert.First, alert.First + Rate * 30 / 1000};
    const TSoundSpan end{alert.Last - Rate * 60 / 1000, alert.Last};
    QVERIFY2(qAbs(ToneFrequency(samples, start, Rate) - 400.0) <= 5.0, qPrintable(report));
    QVERIFY2(qAbs(ToneFrequency(samples, end, Rate) - 300.0) <= 5.0, qPrintable(report));
    QCOMPARE(log.Stalls(), 0);
    qInfo().noquote() << "recorded:" << report;
}

// An output that suspends when idle, as a projector's HDMI sound or a
// Bluetooth speaker does, and drops the first second of sound after it
// wakes: woken as the clock wakes it 2 s before a level end, it is running
// from well before the alert until the alert has played, and suspends again
// after it. Nobody records: a recorder on its monitor would keep it running.
void TestSound::sleepyOutputAwakeForAlert()
{
    QString error;
    QVERIFY2(FServer->AddSleepySink(QStringLiteral("sleepy"), error), qPrintable(error));
    std::unique_ptr<TSoundServicePulse> sound = ReadyService();
    QVERIFY2(sound, "the service did not reach the test's server");
    const auto state = [this] { return FServer->SinkState(QStringLiteral("sleepy")); };
    QVERIFY2(WaitUntil([&] { return state() == QLatin1String("SUSPENDED"); }, 5000),
             qPrintable(QStringLiteral("the sink did not suspend when idle: ") + state()));

    QElapsedTimer clock;
    clock.start();
    sound->KeepOutputAwake(true);
    QVERIFY2(WaitUntil([&] { return state() == QLatin1String("RUNNING"); }, 500),
             qPrintable(QStringLiteral("the sink was not woken within 500 ms: ") + state()));
    const qint64 woken = clock.elapsed();
    const QStringList otherwise = ReadingsOtherThan(state, QStringLiteral("RUNNING"), clock, 2000);
    QVERIFY2(otherwise.isEmpty(),
             qPrintable(QStringLiteral("the sink slept before the alert: ") + otherwise.join(QStringLiteral(", "))));

    // The alert, as at a level end, then the output is let go.
    TToneStarts starts;
    const qint64 firstHeld = HeldMs(*sound, AlertFirstTone);
    const QString during = state();
    const qint64 secondHeld = HeldMs(*sound, AlertSecondTone);
    sound->PlaySound(AlertFanfareName());
    sound->KeepOutputAwake(false);
    qInfo() << "the sink ran" << woken << "ms after it was woken; the beeps held" << firstHeld << "and" << secondHeld
            << "ms; their tones started" << starts.Ms() << "ms after they were asked for";
    QCOMPARE(during, QStringLiteral("RUNNING"));
    // The first tone's first sample reached the output within 60 ms of the
    // level end, as from an output that never sleeps.
    QCOMPARE(starts.Ms().size(), 2);
    QVERIFY2(starts.Ms().first() <= 60,
             qPrintable(QStringLiteral("the first tone started %1 ms after the level end").arg(starts.Ms().first())));
    // Each tone reported played well before its deadline: the silence did
    // not raise the output's latency (nor leave it at the deep buffer of a
    // plain null sink), so the alert sounds when it always did.
    const int grace = TSoundServicePulse::BeepGraceMs;
    QVERIFY2(firstHeld >= 60 && firstHeld < 60 + grace - 30,
             qPrintable(QStringLiteral("the first beep held %1 ms").arg(firstHeld)));
    QVERIFY2(secondHeld >= 100 && secondHeld < 100 + grace - 30,
             qPrintable(QStringLiteral("the second beep held %1 ms").arg(secondHeld)));
    // The fanfare lasts under 2 s, and the sink suspends a second after.
    QVERIFY2(WaitUntil([&] { return state() == QLatin1String("SUSPENDED"); }, 6000),
             qPrintable(QStringLiteral("the sink did not sleep again after the alert: ") + state()));
}

// A server that hangs for longer than libpulse waits for an answer (30 s):
// the first beep waits for its deadline and the second, asking again, for
// its own; every later one returns at once for as long as the server hangs,
// and sound comes back once it answers. Slow:
// run by itself, with BLINDVAKTEN_SLOW_TESTS set.
void TestSound::hungServerStaysHung()
{
    if (qEnvironmentVariableIsEmpty("BLINDVAKTEN_SLOW_TESTS"))
        QSKIP("takes 40 s; set BLINDVAKTEN_SLOW_TESTS to run it");
    constexpr int hangMs = 35000;
    std::unique_ptr<TSoundServicePulse> sound = ReadyService();
    QVERIFY2(sound, "the service did not reach the test's server");
    FServer->Pause();
    QElapsedTimer hung;
    hung.start();
    const qint64 firstHeld = HeldMs(*sound, AlertFirstTone);
    QVERIFY2(firstHeld <= BeepLimitMs + SlackMs,
             qPrintable(QStringLiteral("the first beep held %1 ms").arg(firstHeld)));
    const qint64 secondHeld = HeldMs(*sound, AlertFirstTone);
    QVERIFY2(secondHeld <= BeepLimitMs + SlackMs,
             qPrintable(QStringLiteral("the second beep held %1 ms").arg(secondHeld)));
    // A beep every half second, as an impatient person resets, for the whole hang.
    qint64 slowest = 0;
    int beeps = 0;
    while (hung.elapsed() < hangMs) {
        slowest = std::max(slowest, HeldMs(*sound, AlertFirstTone));
        ++beeps;
        QThread::msleep(500);
    }
    qInfo() << "the server hung for" << hung.elapsed() << "ms: the first beeps held" << firstHeld << "and" << secondHeld
            << "ms, the" << beeps << "after them at most" << slowest << "ms";
    QVERIFY2(slowest < SlackMs, qPrintable(QStringLiteral("a beep during the hang held %1 ms").arg(slowest)));
    FServer->Continue();
    QVERIFY2(WaitUntil([&] { return sound->HasAudioOutput(); }, 5000),
             "the service did not see the server answer again");
    ExpectHeardOn(*sound, QStringLiteral("first"));
}

void TestSound::closesWhileServerDies()
{
    // The server is killed while the fanfare and a beep play, at a random
    // moment of the beep, or just before the service is closed with the
    // fanfare playing, so that it dies as the close runs, in turn; the
    // service must go within its deadline, every time.
    constexpr int rounds = 100;
    const TQuietSound quiet;
    QRandomGenerator random(20261215);
    qint64 slowest = 0;
    int dyingAtClose = 0;
    int duringClose = 0;
    for (int round = 0; round < rounds; ++round) {
        std::unique_ptr<TSoundServicePulse> sound = ReadyService();
        QVERIFY2(sound, qPrintable(QStringLiteral("round %1: the service did not reach the server").arg(round)));
        const auto server = pid_t(FServer->ServerPid());
        const bool whileBeeping = round % 2 == 0;
        const int killAfterMs = whileBeeping ? random.bounded(50) : 0;
        std::atomic<bool> go{false};
        std::atomic<bool> sending{false};
        std::atomic<bool> killed{false};
        std::thread killer([&] {
            while (!go)
                std::this_thread::yield();
            if (!whileBeeping)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
            sending = true;
            killed = ::kill(server, SIGKILL) == 0;
        });
        sound->PlaySound(AlertFanfareName());
        bool killedWhileBeeping = false;
        bool aliveAtClose = false;
        if (whileBeeping) {
            go = true;
            sound->Beep(AlertFirstTone.FrequencyHz, AlertFirstTone.DurationMs);
            killedWhileBeeping = sending;
        } else {
            sound->Beep(AlertFirstTone.FrequencyHz, AlertFirstTone.DurationMs);
            // Sent here, so that the kernel ends the server as the close runs.
            killed = ::kill(server, SIGKILL) == 0;
            aliveAtClose = !ProcessEnded(server);
        }
        const qint64 closeMs = CloseMs(sound);
        // The kernel takes a while to end a killed server, and a close that
        // takes well under a millisecond (a fast machine) is over before it
        // has: so a close that began with the server killed and not yet
        // ended counts as one that met a dying server; one that also saw it
        // end is counted on its own, as it happens.
        if (!whileBeeping && killed && aliveAtClose) {
            ++dyingAtClose;
            if (ProcessEnded(server))
                ++duringClose;
        }
        go = true;
        killer.join();
        QVERIFY2(killed, qPrintable(QStringLiteral("round %1: the kill was not sent").arg(round)));
        QVERIFY2(WaitUntil([&] { return ProcessEnded(server); }, 2000),
                 qPrintable(QStringLiteral("round %1: the server outlived its kill").arg(round)));
        // The beep holds for its 60 ms tone at least, unless the kill ends it.
        QVERIFY2(!whileBeeping || killedWhileBeeping,
                 qPrintable(QStringLiteral("round %1: the beep ended before the kill").arg(round)));
        slowest = std::max(slowest, closeMs);
        QVERIFY2(closeMs < CloseLimitMs,
                 qPrintable(QStringLiteral("round %1: closing took %2 ms").arg(round).arg(closeMs)));
        QString error;
        QVERIFY2(FServer->Restart(error), qPrintable(error));
    }
    qInfo() << rounds << "closes, the slowest in" << slowest << "ms;" << dyingAtClose << "of" << rounds / 2
            << "began with the server killed and not yet ended," << duringClose << "saw it end";
    // None at all would mean that the case of a server dying as the close
    // runs was never met.
    QVERIFY2(dyingAtClose > 0, "no close began while a killed server was still ending");
}

QTEST_GUILESS_MAIN(TestSound)
#include "tst_Sound.moc"
