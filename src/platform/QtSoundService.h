#pragma once

#include "platform/SoundService.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QThread>

class TClipPlayer;

// The sounds through Qt Multimedia. A player on an audio thread of its own
// plays every sound, so that a caller of Beep can be held until its tone has
// sounded without the GUI thread running any events meanwhile, and so that a
// busy GUI thread never starves a sound that is playing. Where there is no
// audio output at all, every call returns at once and one warning is logged.
// Reaching the audio server takes a moment: Prepare does it, once the window
// is up, and the first sound does it if nothing did before.
class TQtSoundService : public QObject, public TSoundService
{
    Q_OBJECT

public:
    explicit TQtSoundService(QObject *AParent = nullptr);
    ~TQtSoundService() override;
    Q_DISABLE_COPY_MOVE(TQtSoundService)

    void Beep(int AFrequencyHz, int ADurationMs) override;
    void PlaySound(const QString &AName) override;

    // Finds the audio output and starts the audio thread, once.
    void Prepare();
    bool HasAudioOutput();

private:
    void WarnNoOutputOnce();

    QAudioDevice FDevice;
    QAudioFormat FToneFormat;
    QAudioFormat FFanfareFormat;
    QByteArray FFanfare;
    QThread FAudioThread;
    TClipPlayer *FPlayer = nullptr;
    bool FPrepared = false;
    bool FWarned = false;
};
