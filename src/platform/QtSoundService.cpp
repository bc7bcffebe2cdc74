#include "platform/QtSoundService.h"

#include "platform/Tone.h"

#include <QAudioSink>
#include <QBuffer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QSemaphore>
#include <QTimer>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcSound, "blindvakten.sound")

namespace {

constexpr int ToneSampleRate = 48000;
// Qt's PulseAudio sink starts a stream only once its buffer is nearly full.
// A buffer far shorter than the shortest tone lets every tone start at once.
constexpr int SinkBufferMs = 20;
// How much longer than its tone a beep may hold the caller before it is given
// up on: a stalled or vanished audio server must never hang the clock.
constexpr int BeepGraceMs = 1500;

QAudioFormat ToneFormat(const QAudioDevice &ADevice)
{
    QAudioFormat format;
    format.setSampleRate(ToneSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (ADevice.isNull() || ADevice.isFormatSupported(format))
        return format;
    format = ADevice.preferredFormat();
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

} // namespace

// Lives on the audio thread. Plays one tone at a time from a buffer that holds
// all of it, and releases the waiting caller once the tone has sounded.
class TTonePlayer : public QObject
{
public:
    TTonePlayer(const QAudioDevice &ADevice, const QAudioFormat &AFormat)
        : FDevice(ADevice), FFormat(AFormat)
    {
    }

    void Play(const QByteArray &APcm, int ADurationMs, std::shared_ptr<QSemaphore> ADone)
    {
        auto *buffer = new QBuffer(this);
        buffer->setData(APcm);
        buffer->open(QIODevice::ReadOnly);
        auto *sink = new QAudioSink(FDevice, FFormat, this);
        sink->setBufferSize(FFormat.bytesForDuration(SinkBufferMs * 1000));

        auto finished = std::make_shared<bool>(false);
        auto finish = [this, sink, buffer, ADone, finished] {
            if (*finished)
                return;
            *finished = true;
            sink->disconnect(this);
            sink->stop();
            sink->deleteLater();
            buffer->deleteLater();
            ADone->release();
        };
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();

        connect(sink, &QAudioSink::stateChanged, this,
                [this, sink, clock, ADurationMs, finish](QAudio::State AState) {
                    if (AState == QAudio::IdleState) {
                        // All of the tone is with the server; what it still
                        // holds plays out within the length of its buffer.
                        const qint64 left = ADurationMs + SinkBufferMs - clock->elapsed();
                        QTimer::singleShot(int(std::max<qint64>(0, left)), this, finish);
                    } else if (AState == QAudio::StoppedState && sink->error() != QAudio::NoError) {
                        qCWarning(lcSound) << "audio output failed:" << sink->error();
                        finish();
                    }
                });
        QTimer::singleShot(ADurationMs + BeepGraceMs, this, finish);
        sink->start(buffer);
        if (sink->error() != QAudio::NoError) {
            qCWarning(lcSound) << "audio output did not start:" << sink->error();
            finish();
        }
    }

private:
    QAudioDevice FDevice;
    QAudioFormat FFormat;
};

TQtSoundService::TQtSoundService(QObject *AParent)
    : QObject(AParent), FDevice(QMediaDevices::defaultAudioOutput())
{
    FFormat = ToneFormat(FDevice);
    FPlayer = new TTonePlayer(FDevice, FFormat);
    FPlayer->moveToThread(&FAudioThread);
    connect(&FAudioThread, &QThread::finished, FPlayer, &QObject::deleteLater);
    FAudioThread.setObjectName(QStringLiteral("audio"));
    FAudioThread.start();

    if (HasAudioOutput())
        FFanfare.setSource(QUrl(QStringLiteral("qrc:/sounds/tada.wav")));
}

TQtSoundService::~TQtSoundService()
{
    FAudioThread.quit();
    FAudioThread.wait();
}

void TQtSoundService::WarnNoOutputOnce()
{
    if (FWarned)
        return;
    FWarned = true;
    qCWarning(lcSound) << "no audio output found; the clock runs without sound";
}

void TQtSoundService::Beep(int AFrequencyHz, int ADurationMs)
{
    if (!HasAudioOutput()) {
        WarnNoOutputOnce();
        return;
    }
    const QByteArray pcm =
        ToneSamples(AFrequencyHz, ADurationMs, FFormat.sampleRate(), FFormat.channelCount());
    if (pcm.isEmpty())
        return;
    // Shared, so that a player that answers after the caller gave up on it
    // still has a semaphore to release.
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        FPlayer, [player = FPlayer, pcm, ADurationMs, done] { player->Play(pcm, ADurationMs, done); },
        Qt::QueuedConnection);
    if (!done->tryAcquire(1, ADurationMs + 2 * BeepGraceMs))
        qCWarning(lcSound) << "a tone did not finish in time";
}

void TQtSoundService::PlaySound(const QString &AName)
{
    if (AName.compare(QLatin1String("tada"), Qt::CaseInsensitive) != 0)
        return;
    if (!HasAudioOutput()) {
        WarnNoOutputOnce();
        return;
    }
    FFanfare.play();
}
