#pragma once

#include "platform/SoundService.h"

#include <memory>

struct TWinMMShared;

// The sounds through WinMM's waveOut on WAVE_MAPPER, so that each sound goes
// to the default output at the moment it starts. The device is driven by two
// threads of the service's own, one for the tones and one for the fanfare,
// so that nothing the device does can hold the clock: a beep waits for the
// device's word that its tone has played, but never more than its length and
// BeepGraceMs; after a device that did not answer in time, beeps return at
// once until one has played again. Closing never waits for a stuck device.
class TWinMMSoundService : public TSoundService
{
public:
    static constexpr int BeepGraceMs = 250;

    TWinMMSoundService();
    ~TWinMMSoundService() override;
    Q_DISABLE_COPY_MOVE(TWinMMSoundService)

    void Beep(int AFrequencyHz, int ADurationMs) override;
    // Plays the executable's WAVE resource of that name ("tada": "TADA").
    void PlaySound(const QString &AName) override;

    // Whether beeps are sent to the device: false after one missed its deadline.
    bool DeviceAnswers() const;

private:
    std::shared_ptr<TWinMMShared> FShared;
};
