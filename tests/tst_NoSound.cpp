// With no audio server at all the sound service must neither block nor fail:
// the clock goes on in silence.
#include "platform/QtSoundService.h"

#include <QElapsedTimer>
#include <QtTest>

class TestNoSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void soundsReturnAtOnce();
};

void TestNoSound::initTestCase()
{
    // Point the client at a server that is not there, and let it start none.
    qputenv("PULSE_SERVER", "unix:/nonexistent/blindvakten-test/native");
    qputenv("PULSE_CLIENTCONFIG", "/dev/null");
}

void TestNoSound::soundsReturnAtOnce()
{
    TQtSoundService sound;
    QVERIFY(!sound.HasAudioOutput());
    QTest::ignoreMessage(QtWarningMsg, "no audio output found; the clock runs without sound");
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10; ++i) {
        sound.Beep(400, 60);
        sound.Beep(300, 100);
        sound.PlaySound(QStringLiteral("tada"));
    }
    QVERIFY2(clock.elapsed() < 100, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
}

QTEST_MAIN(TestNoSound)
#include "tst_NoSound.moc"
