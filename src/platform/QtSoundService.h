#pragma once

#include "platform/SoundService.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>
#include <QSoundEffect>
#include <QThread>

class TTonePlayer;

// The sounds through Qt Multimedia. Tones are played by a player on an audio
// thread of its own, so that a caller can be held until its tone has sounded
// without the GUI thread running any events meanwhile. Where there is no audio
// output at all, every call returns at once and one warning is logged.
class TQtSoundService : public QObject, public TSoundService
{
    Q_OBJECT

public:
    explicit TQtSoundService(QObject *AParent = nullptr);
    ~TQtSoundService() override;
    Q_DISABLE_COPY_MOVE(TQtSoundService)

    void Beep(int AFrequencyHz, int ADurationMs) override;
    void PlaySound(const QString &AName) override;

    bool HasAudioOutput() const { return !FDevice.isNull(); }

private:
    void WarnNoOutputOnce();

    QAudioDevice FDevice;
    QAudioFormat FFormat;
    QThread FAudioThread;
    TTonePlayer *FPlayer = nullptr;
    QSoundEffect FFanfare;
    bool FWarned = false;
};
