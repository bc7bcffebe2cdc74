#include "platform/QtSoundService.h"

#include "platform/Tone.h"
#include "platform/Wave.h"

#include <QAudioSink>
#include <QElapsedTimer>
#include <QResource>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QSemaphore>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

Q_LOGGING_CATEGORY(lcSound, "blindvakten.sound")

namespace {

constexpr int ToneSampleRate = 48000;
// Qt's PulseAudio sink feeds the server in periods of 20 ms and only while a
// whole period fits into the buffer, and the server starts a stream only once
// the buffer is nearly full. A buffer of several periods keeps the feed going,
// and silence after each sound, longer than the buffer, fills it however
// short the sound is; closing a stream then cuts only silence.
constexpr int SinkBufferMs = 100;
constexpr int TrailingSilenceMs = 2 * SinkBufferMs;
constexpr int WatchIntervalMs = 2;
// How much longer than its sound a stream may take before it is given up on:
// a stalled or vanished audio server must never hang the clock.
constexpr int GraceMs = 1500;
const QString FanfareResource = QStringLiteral(":/sounds/tada.wav");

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

// A sound for the sink to pull. Qt's PulseAudio sink begins to pull when its
// source announces data, which a source filled beforehand never does; this
// one announces all of its data once the sink is listening.
class TClipSource : public QIODevice
{
public:
    TClipSource(const QByteArray &APcm, QObject *AParent) : QIODevice(AParent), FPcm(APcm)
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return FPcm.size() - FRead + QIODevice::bytesAvailable(); }
    void Announce() { emit readyRead(); }

protected:
    qint64 readData(char *AData, qint64 AMaxSize) override
    {
        const qint64 count = std::min(AMaxSize, qint64(FPcm.size()) - FRead);
        std::memcpy(AData, FPcm.constData() + FRead, size_t(count));
        FRead += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FPcm;
    qint64 FRead = 0;
};

} // namespace

// Lives on the audio thread. Plays each sound on a stream of its own and, when
// asked to, releases a waiting caller once the sound has been heard.
class TClipPlayer : public QObject
{
public:
    explicit TClipPlayer(const QAudioDevice &ADevice) : FDevice(ADevice) {}

    // Every stream is stopped before any is destroyed: Qt's PulseAudio sink
    // runs pending events while it is destroyed, and an event for a stream
    // that still plays would then reach the server half torn down.
    ~TClipPlayer() override
    {
        const auto sinks = findChildren<QAudioSink *>(QString(), Qt::FindDirectChildrenOnly);
        for (QAudioSink *sink : sinks)
            sink->stop();
    }
    Q_DISABLE_COPY_MOVE(TClipPlayer)

    void Play(const QAudioFormat &AFormat, QByteArray APcm, std::shared_ptr<QSemaphore> ADone)
    {
        const int audibleMs = int(AFormat.durationForBytes(qint32(APcm.size())) / 1000);
        APcm.append(QByteArray(AFormat.bytesForDuration(TrailingSilenceMs * 1000), '\0'));
        auto *sink = new QAudioSink(FDevice, AFormat, this);
        // The sink lets go of its source when it is destroyed, also when the
        // player goes with sounds still playing: the source must outlive it.
        auto *source = new TClipSource(APcm, sink);
        sink->setBufferSize(AFormat.bytesForDuration(SinkBufferMs * 1000));

        auto finished = std::make_shared<bool>(false);
        auto finish = [sink, ADone, finished] {
            if (*finished)
                return;
            *finished = true;
            sink->stop();
            sink->deleteLater();
            if (ADone)
                ADone->release();
        };
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();

        // The sound has been heard once the server reports that it has played
        // that much of the stream, and not before that much time went by.
        auto *watch = new QTimer(sink);
        watch->setInterval(WatchIntervalMs);
        connect(watch, &QTimer::timeout, this, [sink, clock, audibleMs, finish] {
            if (sink->error() != QAudio::NoError && sink->error() != QAudio::UnderrunError) {
                qCWarning(lcSound) << "audio output failed:" << sink->error();
                finish();
            } else if (sink->processedUSecs() >= qint64(audibleMs) * 1000 && clock->elapsed() >= audibleMs) {
                finish();
            }
        });
        watch->start();
        QTimer::singleShot(audibleMs + GraceMs, this, finish);
        sink->start(source);
        source->Announce();
        if (sink->error() != QAudio::NoError) {
            qCWarning(lcSound) << "audio output did not start:" << sink->error();
            finish();
        }
    }

private:
    QAudioDevice FDevice;
};

TQtSoundService::TQtSoundService(QObject *AParent) : QObject(AParent) {}

void TQtSoundService::Prepare()
{
    if (FPrepared)
        return;
    FPrepared = true;
    FDevice = QMediaDevices::defaultAudioOutput();
    FToneFormat = ToneFormat(FDevice);

    // The fanfare plays straight from the program's resources, without a copy.
    const QResource fanfare(FanfareResource);
    QByteArrayView samples;
    if (fanfare.isValid() && fanfare.compressionAlgorithm() == QResource::NoCompression
        && ParseWave(QByteArrayView(fanfare.data(), qsizetype(fanfare.size())), FFanfareFormat, samples))
        FFanfare = QByteArray::fromRawData(samples.data(), samples.size());
    else
        qCWarning(lcSound) << "the fanfare could not be read from" << FanfareResource;

    FPlayer = new TClipPlayer(FDevice);
    FPlayer->moveToThread(&FAudioThread);
    connect(&FAudioThread, &QThread::finished, FPlayer, &QObject::deleteLater);
    FAudioThread.setObjectName(QStringLiteral("audio"));
    FAudioThread.start();
}

bool TQtSoundService::HasAudioOutput()
{
    Prepare();
    return !FDevice.isNull();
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
        ToneSamples(AFrequencyHz, ADurationMs, FToneFormat.sampleRate(), FToneFormat.channelCount());
    if (pcm.isEmpty())
        return;
    // Shared, so that a player that answers after the caller gave up on it
    // still has a semaphore to release.
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        FPlayer, [player = FPlayer, format = FToneFormat, pcm, done] { player->Play(format, pcm, done); },
        Qt::QueuedConnection);
    if (!done->tryAcquire(1, ADurationMs + 2 * GraceMs))
        qCWarning(lcSound) << "a tone did not finish in time";
}

void TQtSoundService::PlaySound(const QString &AName)
{
    // Sounds are named as resources are on Windows: without regard to case.
    if (AName.compare(QLatin1String("tada"), Qt::CaseInsensitive) != 0 || FFanfare.isEmpty())
        return;
    if (!HasAudioOutput()) {
        WarnNoOutputOnce();
        return;
    }
    QMetaObject::invokeMethod(
        FPlayer, [player = FPlayer, format = FFanfareFormat, pcm = FFanfare] { player->Play(format, pcm, nullptr); },
        Qt::QueuedConnection);
}
