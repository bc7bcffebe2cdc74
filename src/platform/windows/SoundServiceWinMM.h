// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/SoundService.h"
#include "rules/SoundCore.h"

#include <memory>

struct TSoundServiceWinMMShared;
struct TWaveOutApi;
const TWaveOutApi &SystemWaveOut();

// The sounds through WinMM's waveOut on WAVE_MAPPER, so that each sound goes
// to the default output at the moment it starts. Every sound, and every
// question whether the device answers (an open and a close), runs on a thread
// of its own, so that nothing the device does can hold the clock: a beep
// waits for the device's word that its tone has played, but never more than
// its length and BeepGraceMs. When to wait, skip or ask again is
// TSoundCore's: this only plays, and reports what the device did. A thread that stays stuck inside the driver is given up
// (what the driver may still touch is left alive) and the next sound gets a
// fresh one. Closing never waits for a stuck device.
class TSoundServiceWinMM : public TSoundService
{
public:
    static constexpr int BeepGraceMs = TSoundContract::BeepGraceMs;
    // Threads left stuck inside a driver that has not answered since, at
    // most; past that, sounds are skipped until one comes back or the device
    // answers.
    static constexpr int MaxThreadsInDevice = TSoundContract::MaxSoundsInside;

    // AApi: the driver's calls, WinMM's own but in tests.
    explicit TSoundServiceWinMM(const TWaveOutApi &AApi = SystemWaveOut());
    ~TSoundServiceWinMM() override;
    Q_DISABLE_COPY_MOVE(TSoundServiceWinMM)

    void Beep(int AFrequencyHz, int ADurationMs) override;
    // Plays the executable's WAVE resource of that name ("tada": "TADA").
    void PlaySound(const QString &AName) override;
    // Opens and closes the default output once, off the calling thread, so
    // that the first alert does not pay the device's cold start.
    void Prepare() override;
    // Plays silence on the default output, on a thread of its own, while
    // AValue holds.
    void KeepOutputAwake(bool AValue) override;

    // Whether beeps are sent to the device and waited for.
    bool DeviceAnswers() const;
    TSoundContract::THealth Health() const;
    // How many of the service's threads are inside the device now.
    int ThreadsInDevice() const;

private:
    std::shared_ptr<TSoundServiceWinMMShared> FShared;
};
