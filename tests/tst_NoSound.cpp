// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// With no audio server at all the sound service must neither block nor fail:
// the clock goes on in silence.
#include "Main.h"
#include "rules/Alert.h"
#include "platform/linux/SoundServicePulse.h"

#include <QElapsedTimer>
#include <QtTest>

class TestNoSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void soundsReturnAtOnce();
    void fullCycleWithoutAudio();
};

void TestNoSound::initTestCase()
{
    // Point the client at a server that is not there, and let it start none.
    qputenv("PULSE_SERVER", "unix:/nonexistent/blindvakten-test/native");
    qputenv("PULSE_CLIENTCONFIG", "/dev/null");
}

void TestNoSound::soundsReturnAtOnce()
{
    TSoundServicePulse sound;
    sound.Prepare();
    // Once an attempt to reach a server has failed, and again after the
    // next: there is no output.
    QTRY_VERIFY_WITH_TIMEOUT(sound.FailedConnects() >= 1, 5000);
    QVERIFY(!sound.HasAudioOutput());
    QTRY_VERIFY_WITH_TIMEOUT(sound.FailedConnects() >= 2, 5000);
    QVERIFY(!sound.HasAudioOutput());
    QTest::ignoreMessage(QtWarningMsg, "no audio output found; the clock runs without sound");
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10; ++i) {
        sound.Beep(AlertFirstTone.FrequencyHz, AlertFirstTone.DurationMs);
        sound.Beep(AlertSecondTone.FrequencyHz, AlertSecondTone.DurationMs);
        sound.PlaySound(QLatin1String(AlertFanfare));
    }
    QVERIFY2(clock.elapsed() < 100, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
}

void TestNoSound::fullCycleWithoutAudio()
{
    TSoundServicePulse sound;
    TfrmMain window(sound);
    window.show();
    QTest::ignoreMessage(QtWarningMsg, "no audio output found; the clock runs without sound");
    auto *start = window.findChild<QWidget *>(QStringLiteral("btnStart"));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(start, Qt::LeftButton);
    for (TDuration left = window.LevelTime(); left > 0; --left)
        window.tmTimeLeftTimer();
    QCOMPARE(window.ClockState(), TClockState::Waiting);
    for (int second = 0; second < 61; ++second)
        window.tmWaitTimer();
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(window.ClockState(), TClockState::Running);
    QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("btnReset")), Qt::LeftButton);
    QCOMPARE(window.ClockState(), TClockState::Idle);
    QVERIFY2(clock.elapsed() < 500, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
}

QTEST_MAIN(TestNoSound)
#include "tst_NoSound.moc"
