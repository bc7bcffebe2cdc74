// The real sound path: tones and the fanfare through Qt Multimedia into a
// PulseAudio server of the test's own, with a null sink whose monitor is
// recorded and measured.
#include "AudioAnalysis.h"
#include "platform/QtSoundService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

constexpr int RecordRate = 48000;

bool WaitFor(const std::function<bool()> &ACondition, int ATimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!ACondition()) {
        if (clock.elapsed() > ATimeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

class TestSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tonesAndFanfareAreHeard();
    void goesWhileSoundsPlay();

private:
    QString Path(const QString &AName) const { return FDir.filePath(AName); }

    QTemporaryDir FDir;
    QProcess FServer;
};

void TestSound::initTestCase()
{
    QVERIFY(FDir.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty(),
             "pulseaudio is not installed (scripts/test.sh installs it)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty(),
             "parec is not installed (scripts/test.sh installs it)");

    QFile clientConfig(Path(QStringLiteral("client.conf")));
    QVERIFY(clientConfig.open(QIODevice::WriteOnly));
    clientConfig.write("autospawn = no\n");
    clientConfig.close();

    // A server of our own: its own folders, nothing from $HOME, a null sink
    // without rewinds (so its monitor loses nothing), anonymous access on a
    // socket in our folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), Path(QStringLiteral("runtime")));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), Path(QStringLiteral("state")));
    env.insert(QStringLiteral("HOME"), FDir.path());
    FServer.setProcessEnvironment(env);
    FServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FServer.setStandardOutputFile(QProcess::nullDevice());
    const QString socket = Path(QStringLiteral("native"));
    FServer.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("--daemonize=no"), QStringLiteral("--use-pid-file=no"), QStringLiteral("-n"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                   QStringLiteral("--log-level=error"),
                   QStringLiteral("--load=module-null-sink sink_name=test rate=48000 channels=2 norewinds=1"),
                   QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0 socket=")
                       + socket});
    QVERIFY2(FServer.waitForStarted(5000), "pulseaudio did not start");
    QVERIFY2(WaitFor([&socket] { return QFile::exists(socket); }, 10000), "pulseaudio made no socket");

    // Everything after this, Qt's audio included, talks to our server only.
    qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
    qputenv("PULSE_COOKIE", Path(QStringLiteral("cookie")).toLocal8Bit());
    qputenv("PULSE_CLIENTCONFIG", clientConfig.fileName().toLocal8Bit());
    QCOMPARE(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("test")}), 0);
}

void TestSound::cleanupTestCase()
{
    if (FServer.state() != QProcess::NotRunning) {
        FServer.terminate();
        if (!FServer.waitForFinished(5000))
            FServer.kill();
    }
}

void TestSound::tonesAndFanfareAreHeard()
{
    auto sound = std::make_unique<TQtSoundService>();
    QVERIFY2(sound->HasAudioOutput(), "Qt found no audio output on the test server");

    const QString recordingPath = Path(QStringLiteral("recording.raw"));
    QProcess recorder;
    recorder.setStandardOutputFile(recordingPath);
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), QStringLiteral("test.monitor"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
                    QStringLiteral("--latency-msec=10")});
    QVERIFY(recorder.waitForStarted(5000));
    // The monitor delivers silence as soon as the recording runs.
    QVERIFY2(WaitFor([&recordingPath] { return QFileInfo(recordingPath).size() > 0; }, 5000),
             "the recorder got nothing from the sink");

    QElapsedTimer held;
    held.start();
    sound->Beep(400, 60);
    const qint64 firstHeld = held.restart();
    sound->Beep(300, 100);
    const qint64 secondHeld = held.elapsed();
    QVERIFY2(firstHeld >= 60, qPrintable(QStringLiteral("Beep(400, 60) returned after %1 ms").arg(firstHeld)));
    QVERIFY2(secondHeld >= 100, qPrintable(QStringLiteral("Beep(300, 100) returned after %1 ms").arg(secondHeld)));
    QVERIFY2(firstHeld < 1000 && secondHeld < 1000,
             qPrintable(QStringLiteral("a beep held the caller far too long: %1 ms, %2 ms").arg(firstHeld).arg(secondHeld)));

    // Silence between the tones and the fanfare keeps the three apart.
    QTest::qWait(300);
    held.start();
    sound->PlaySound(QStringLiteral("tada"));
    QVERIFY2(held.elapsed() < 50, "starting the fanfare held the caller");
    QTest::qWait(2600);

    ::kill(pid_t(recorder.processId()), SIGINT);
    QVERIFY(recorder.waitForFinished(5000));
    QFile recording(recordingPath);
    QVERIFY(recording.open(QIODevice::ReadOnly));
    const QList<std::int16_t> samples = PcmSamples(recording.readAll());
    const QList<TSoundSpan> spans = SoundSpans(samples, RecordRate / 100);

    QStringList seen;
    for (const TSoundSpan &span : spans)
        seen << span.Describe(RecordRate) + QStringLiteral(", %1 Hz").arg(ToneFrequency(samples, span, RecordRate), 0, 'f', 1);
    const QString report = QStringLiteral("heard: ") + seen.join(QStringLiteral("; "));
    QVERIFY2(spans.size() == 3, qPrintable(report));

    const QList<QPair<double, double>> tones{{400.0, 60.0}, {300.0, 100.0}};
    for (int i = 0; i < 2; ++i) {
        const double frequency = ToneFrequency(samples, spans[i], RecordRate);
        const double length = spans[i].LengthMs(RecordRate);
        QVERIFY2(qAbs(frequency - tones[i].first) <= 5.0, qPrintable(report));
        QVERIFY2(qAbs(length - tones[i].second) <= 15.0, qPrintable(report));
    }
    const double fanfareMs = spans[2].LengthMs(RecordRate);
    QVERIFY2(fanfareMs > 1880.0 && fanfareMs < 2000.0, qPrintable(report));
    qInfo().noquote() << report;
}

void TestSound::goesWhileSoundsPlay()
{
    // The program ends whenever its window is closed, fanfare or not.
    for (const int playedMs : {0, 5, 200}) {
        auto sound = std::make_unique<TQtSoundService>();
        sound->PlaySound(QStringLiteral("tada"));
        sound->PlaySound(QStringLiteral("tada"));
        QTest::qWait(playedMs);
        QElapsedTimer clock;
        clock.start();
        sound.reset();
        QVERIFY2(clock.elapsed() < 500, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
    }
}

QTEST_MAIN(TestSound)
#include "tst_Sound.moc"
