// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Ends as the program ends while its sounds are stuck in the sound driver,
// for tst_WinPlatform's exit test. With a driver of the test's own that
// blocks in opening ("open"), blocks in closing ("close") or keeps every
// buffer ("buffers"), it sounds an alert, keeps the output awake, closes
// the sound service and returns from main; the driver lets its blocked calls
// go while the process is ending. Says "closing" when the service is being
// closed and "main returns" last; anything said after that is a fault.
#include "platform/windows/SoundServiceWinMM.h"
#include "rules/Alert.h"
#include "FakeWaveOut.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<bool> MainReturned{false};

void Say(const char *AText)
{
    std::fputs(AText, stdout);
    std::fflush(stdout);
}

void SayMessage(QtMsgType, const QMessageLogContext &, const QString &AMessage)
{
    if (MainReturned)
        Say("said after main returned: ");
    Say(AMessage.toLocal8Bit().append('\n').constData());
}

// Destroyed as the process ends, after main has returned: lets the driver's
// blocked calls go, and gives their threads time to run on meanwhile, past
// the service's 500 ms wait for a buffer it reset and its look, every
// 250 ms, whether it is closing.
struct TReleaseAtExit
{
    ~TReleaseAtExit()
    {
        TFakeWaveOut::Driver().Release();
        Sleep(600);
    }
} ReleaseAtExit;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(SayMessage);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    TFakeWaveOut &driver = TFakeWaveOut::Driver();
    if (mode == QLatin1String("open"))
        driver.SetOpen(TFakeWaveOut::TOpen::Blocks);
    else if (mode == QLatin1String("close"))
        driver.SetBlocksInClose(true);
    else if (mode == QLatin1String("buffers"))
        driver.SetKeepsBuffers(true);
    else
        return 2;
    {
        TSoundServiceWinMM sound(TFakeWaveOut::Api());
        sound.KeepOutputAwake(true);
        sound.Beep(AlertFirstTone.FrequencyHz, AlertFirstTone.DurationMs);
        sound.Beep(AlertSecondTone.FrequencyHz, AlertSecondTone.DurationMs);
        sound.PlaySound(QString::fromLatin1(AlertFanfare));
        Sleep(100);
        Say("closing\n");
    }
    MainReturned = true;
    Say("main returns\n");
    return 0;
}
