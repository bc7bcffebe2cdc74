// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/SoundServicePulse.h"

#include "rules/Alert.h"
#include "rules/Tone.h"

#include <QResource>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr int ToneSampleRate = 48000;
constexpr TWaveFormat ToneFormat{1, ToneSampleRate};
// What the server keeps buffered for a stream: short, so that a tone starts at
// once and the server's word that it has played comes close to its end.
constexpr pa_usec_t ToneBufferUsec = 40 * PA_USEC_PER_MSEC;
constexpr pa_usec_t FanfareBufferUsec = 200 * PA_USEC_PER_MSEC;
// Silence that keeps the output awake asks for no more latency than a tone
// does: a longer buffer would raise the output's latency, and the alert's
// tones would reach it later.
constexpr pa_usec_t WakeBufferUsec = ToneBufferUsec;
// A silence stream the server took down is made again after this.
constexpr int WakeRetryMs = 250;
const QString FanfareResource = QStringLiteral(":/sounds/tada.wav");
const QString FanfareName = QString::fromLatin1(AlertFanfare);
constexpr char ApplicationName[] = "Blindvakten";
constexpr char ApplicationId[] = "se.blindvakten.Blindvakten";
constexpr char IconName[] = "blindvakten";

} // namespace

using TSteadyClock = std::chrono::steady_clock;

// One sound on a stream of its own. Lives on libpulse's side: made, fed and
// ended there, or with its lock held.
struct TClip
{
    TSoundServicePulse *Owner = nullptr;
    quint64 Serial = 0;
    pa_stream *Stream = nullptr;
    QByteArray Pcm;
    bool Written = false;
    bool Fanfare = false;
    pa_operation *Drain = nullptr;
    std::shared_ptr<TBeepWait> Wait;
    // A sound the server makes a stream for only after this is too late to
    // be heard: it is taken down at once.
    TSteadyClock::time_point StartBy = TSteadyClock::time_point::max();
    // A tone still playing then is cut; its beep's deadline; a fanfare's
    // length, from which it is cut once it has started.
    TSteadyClock::time_point StopAt = TSteadyClock::time_point::max();
    TSteadyClock::time_point Deadline = TSteadyClock::time_point::max();
    int LengthMs = 0;
    pa_time_event *Cut = nullptr;
    // Ended before the server had made the stream: it is taken down as soon as
    // the server answers, so that a server that was stalled does not play it late.
    bool Abandoned = false;
};

namespace {

// Stops a stream's callbacks: nothing of ours runs for it any more.
void DetachStream(pa_stream *AStream)
{
    pa_stream_set_state_callback(AStream, nullptr, nullptr);
    pa_stream_set_started_callback(AStream, nullptr, nullptr);
    pa_stream_set_moved_callback(AStream, nullptr, nullptr);
}

// Forgets a clip's drain, whose answer will then never come.
void CancelDrain(TClip *AClip)
{
    if (AClip->Drain == nullptr)
        return;
    pa_operation_cancel(AClip->Drain);
    pa_operation_unref(AClip->Drain);
    AClip->Drain = nullptr;
}

// A libpulse timer at a moment of the steady clock.
pa_time_event *TimerAt(pa_mainloop_api *AApi, TSteadyClock::time_point AAt, pa_time_event_cb_t ACallback, void *AData)
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(AAt - TSteadyClock::now()).count();
    struct timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(std::max<qint64>(0, left)));
    return AApi->time_new(AApi, &when, ACallback, AData);
}

quint64 NextSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

class TLock
{
public:
    explicit TLock(pa_threaded_mainloop *ALoop) : FLoop(ALoop) { pa_threaded_mainloop_lock(FLoop); }
    ~TLock() { pa_threaded_mainloop_unlock(FLoop); }
    Q_DISABLE_COPY_MOVE(TLock)

private:
    pa_threaded_mainloop *FLoop;
};

} // namespace

std::unique_ptr<TSoundService> MakeSoundService()
{
    return std::make_unique<TSoundServicePulse>();
}

TSoundServicePulse::TSoundServicePulse(QObject *AParent) : QObject(AParent) {}

TSoundServicePulse::~TSoundServicePulse()
{
    if (FLoop == nullptr)
        return;
    {
        TLock lock(FLoop);
        // Every stream and the connection go with their callbacks cleared, so
        // that nothing of ours runs while they are taken down.
        DropWakeRetry();
        DropWake();
        for (const std::unique_ptr<TClip> &clip : FClips) {
            CancelDrain(clip.get());
            if (clip->Cut != nullptr)
                pa_threaded_mainloop_get_api(FLoop)->time_free(clip->Cut);
            DetachStream(clip->Stream);
            pa_stream_unref(clip->Stream);
            if (clip->Wait)
                clip->Wait->Ended(false);
        }
        FClips.clear();
        if (FReconnect != nullptr) {
            pa_threaded_mainloop_get_api(FLoop)->time_free(FReconnect);
            FReconnect = nullptr;
        }
        DropContext();
    }
    // The thread only ever waits in poll(), which stopping wakes: this
    // returns at once whatever the server does.
    pa_threaded_mainloop_stop(FLoop);
    pa_threaded_mainloop_free(FLoop);
}

void TSoundServicePulse::Prepare()
{
    if (FLoop != nullptr)
        return;
    // The fanfare plays straight from the program's resources, without a copy.
    const QResource fanfare(FanfareResource);
    QByteArrayView samples;
    if (fanfare.isValid() && fanfare.compressionAlgorithm() == QResource::NoCompression
        && ParseWave(QByteArrayView(fanfare.data(), qsizetype(fanfare.size())), FFanfareFormat, samples))
        FFanfare = QByteArray::fromRawData(samples.data(), samples.size());
    else
        qCWarning(lcSound) << "the fanfare could not be read from" << FanfareResource;

    FLoop = pa_threaded_mainloop_new();
    Q_CHECK_PTR(FLoop);
    pa_threaded_mainloop_set_name(FLoop, "audio");
    {
        TLock lock(FLoop);
        Connect();
    }
    if (pa_threaded_mainloop_start(FLoop) < 0)
        qCWarning(lcSound) << "the sound thread did not start";
}

bool TSoundServicePulse::HasAudioOutput()
{
    Prepare();
    TLock lock(FLoop);
    return FCore.Contract().Answers();
}

TSoundContract::THealth TSoundServicePulse::Health()
{
    Prepare();
    TLock lock(FLoop);
    return FCore.Contract().Health();
}

int TSoundServicePulse::SoundStreams()
{
    Prepare();
    TLock lock(FLoop);
    return int(FClips.size());
}

void TSoundServicePulse::WarnNoServerOnce()
{
    if (FWarned)
        return;
    FWarned = true;
    qCWarning(lcSound) << "no audio output found; the clock runs without sound";
}

// --- The connection (libpulse's thread, or its lock held) ---

void TSoundServicePulse::Connect()
{
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, ApplicationName);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, ApplicationId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, IconName);
    FContext = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(FLoop), ApplicationName, properties);
    pa_proplist_free(properties);
    if (FContext == nullptr) {
        ScheduleReconnect();
        return;
    }
    pa_context_set_state_callback(FContext, OnContextState, this);
    // No server is started on our behalf: the desktop runs one, or we wait for it.
    if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        ScheduleReconnect();
}

void TSoundServicePulse::DropContext()
{
    DropProbe();
    if (FContext == nullptr)
        return;
    pa_context_set_state_callback(FContext, nullptr, nullptr);
    pa_context_disconnect(FContext);
    pa_context_unref(FContext);
    FContext = nullptr;
}

void TSoundServicePulse::ScheduleReconnect()
{
    if (FReconnect != nullptr)
        return;
    // One reconnection is scheduled for each attempt that failed.
    ++FFailedConnects;
    struct timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(ReconnectMs) * PA_USEC_PER_MSEC);
    FReconnect =
        pa_threaded_mainloop_get_api(FLoop)->time_new(pa_threaded_mainloop_get_api(FLoop), &when, OnReconnect, this);
}

void TSoundServicePulse::OnReconnect(pa_mainloop_api *AApi, pa_time_event *AEvent, const struct timeval *,
                                     void *AService)
{
    auto *self = static_cast<TSoundServicePulse *>(AService);
    AApi->time_free(AEvent);
    self->FReconnect = nullptr;
    self->DropContext();
    self->Connect();
}

void TSoundServicePulse::OnContextState(pa_context *AContext, void *AService)
{
    auto *self = static_cast<TSoundServicePulse *>(AService);
    switch (pa_context_get_state(AContext)) {
    case PA_CONTEXT_READY:
        if (self->FWasLost)
            qCInfo(lcSound) << "the sound server is back";
        self->FWasLost = false;
        self->FCore.Answered();
        if (self->FWantAwake)
            self->StartWake();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        const bool wasThere = self->FCore.Contract().Health() != TSoundContract::THealth::Gone;
        if (wasThere)
            qCInfo(lcSound) << "lost the sound server:" << pa_strerror(pa_context_errno(AContext));
        self->FWasLost = self->FWasLost || wasThere;
        self->FCore.Lost();
        self->DropWake();
        // Its streams have failed with it, and their callbacks have ended them.
        self->ScheduleReconnect();
        break;
    }
    case PA_CONTEXT_UNCONNECTED:
    case PA_CONTEXT_CONNECTING:
    case PA_CONTEXT_AUTHORIZING:
    case PA_CONTEXT_SETTING_NAME:
        break;
    }
}

// A question about the server itself, which needs no playback.
bool TSoundServicePulse::Ask()
{
    if (FContext == nullptr || pa_context_get_state(FContext) != PA_CONTEXT_READY)
        return false;
    // A question that is overdue is asked anew; any answer at all will do.
    DropProbe();
    FProbe = pa_context_get_server_info(FContext, OnServerAnswer, this);
    return FProbe != nullptr;
}

void TSoundServicePulse::DropProbe()
{
    if (FProbe == nullptr)
        return;
    pa_operation_cancel(FProbe);
    pa_operation_unref(FProbe);
    FProbe = nullptr;
}

void TSoundServicePulse::OnServerAnswer(pa_context *AContext, const pa_server_info *AInfo, void *AService)
{
    auto *self = static_cast<TSoundServicePulse *>(AService);
    pa_operation_unref(self->FProbe);
    self->FProbe = nullptr;
    if (AInfo != nullptr) {
        self->FCore.Answered();
        return;
    }
    // libpulse gives up on a request after its own timeout and then calls
    // back with no answer: the server still hangs. Ask again.
    if (pa_context_get_state(AContext) != PA_CONTEXT_READY)
        return;
    self->FCore.NoAnswer();
}

// --- Streams (libpulse's thread, or its lock held) ---

TClip *TSoundServicePulse::StartClip(const TWaveFormat &AFormat, const QByteArray &APcm, bool AFanfare,
                                     std::shared_ptr<TBeepWait> AWait, TSteadyClock::time_point AStartBy,
                                     TSteadyClock::time_point ADeadline)
{
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, uint32_t(AFormat.SampleRate), uint8_t(AFormat.Channels)};
    if (FContext == nullptr || !pa_sample_spec_valid(&sampleFormat))
        return nullptr;
    pa_stream *stream = pa_stream_new(FContext, AFanfare ? "Fanfare" : "Tone", &sampleFormat, nullptr);
    if (stream == nullptr)
        return nullptr;
    auto owned = std::make_unique<TClip>();
    TClip *clip = owned.get();
    clip->Owner = this;
    clip->Serial = NextSerial();
    clip->Stream = stream;
    clip->Pcm = APcm;
    clip->Fanfare = AFanfare;
    clip->Wait = std::move(AWait);
    clip->StartBy = AStartBy;
    clip->Deadline = ADeadline;
    clip->LengthMs = int(WaveLengthMs(APcm.size(), AFormat));
    // A tone is cut at its deadline and the play-on; a fanfare once it has
    // started, below.
    if (clip->Wait)
        clip->StopAt = clip->Wait->StopAt();

    pa_stream_set_state_callback(
        stream,
        [](pa_stream *AStream, void *AClip) {
            auto *c = static_cast<TClip *>(AClip);
            switch (pa_stream_get_state(AStream)) {
            case PA_STREAM_READY: {
                TSoundServicePulse *owner = c->Owner;
                const auto now = TSteadyClock::now();
                if (c->Abandoned) {
                    pa_stream_disconnect(AStream);
                } else if (c->Wait ? !c->Wait->Opened(now) : now > c->StartBy) {
                    owner->FinishClip(c);
                } else {
                    if (c->Fanfare)
                        c->StopAt = TSoundContract::FanfareStopAt(now, c->LengthMs);
                    owner->CutAt(c);
                    owner->Feed(c);
                }
                // Making the stream is an answer, however late it came. (The
                // clip may be gone by now.)
                owner->FCore.Answered();
                break;
            }
            case PA_STREAM_FAILED:
            case PA_STREAM_TERMINATED:
                c->Owner->FinishClip(c);
                break;
            case PA_STREAM_UNCONNECTED:
            case PA_STREAM_CREATING:
                break;
            }
        },
        clip);
    pa_stream_set_started_callback(
        stream,
        [](pa_stream *, void *AClip) {
            auto *c = static_cast<TClip *>(AClip);
            if (c->Wait)
                c->Wait->Started(TSteadyClock::now());
        },
        clip);

    // A stream whose output goes away is moved to another by the server,
    // which then never answers a drain asked for before the move: ask again.
    pa_stream_set_moved_callback(
        stream,
        [](pa_stream *, void *AClip) {
            auto *c = static_cast<TClip *>(AClip);
            if (c->Abandoned || c->Drain == nullptr)
                return;
            CancelDrain(c);
            c->Owner->Feed(c);
        },
        clip);

    pa_buffer_attr buffer;
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(pa_usec_to_bytes(AFanfare ? FanfareBufferUsec : ToneBufferUsec, &sampleFormat));
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = uint32_t(-1);
    // No device named: the server's default output at this moment.
    if (pa_stream_connect_playback(stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
        DetachStream(stream);
        pa_stream_unref(stream);
        return nullptr;
    }
    FClips.push_back(std::move(owned));
    return clip;
}

void TSoundServicePulse::Feed(TClip *AClip)
{
    // The whole sound at once: far less than the server buffers for a stream,
    // and nothing then depends on the server asking for more, which a stream
    // moved to another output does not always do.
    if (!AClip->Written) {
        if (pa_stream_write(AClip->Stream, AClip->Pcm.constData(), size_t(AClip->Pcm.size()), nullptr, 0,
                            PA_SEEK_RELATIVE)
            < 0) {
            FinishClip(AClip);
            return;
        }
        AClip->Written = true;
        if (AClip->Wait)
            AClip->Wait->Handed(TSteadyClock::now());
    }
    // All of it is with the server: its answer to the drain is its word that
    // the sound has been played.
    AClip->Drain = pa_stream_drain(
        AClip->Stream,
        [](pa_stream *, int ASuccess, void *AData) {
            auto *c = static_cast<TClip *>(AData);
            pa_operation_unref(c->Drain);
            c->Drain = nullptr;
            TSoundServicePulse *owner = c->Owner;
            if (c->Wait)
                c->Wait->Ended(ASuccess != 0);
            const auto deadline = c->Fanfare ? TSteadyClock::time_point::max() : c->Deadline;
            owner->FinishClip(c);
            if (ASuccess)
                owner->FCore.Answered(deadline);
        },
        AClip);
    if (AClip->Drain == nullptr)
        FinishClip(AClip);
}

// A sound still playing at its stop-at is cut, so that a server that stalled
// part-way does not play the rest seconds later.
void TSoundServicePulse::CutAt(TClip *AClip)
{
    if (AClip->Cut != nullptr || AClip->StopAt == TSteadyClock::time_point::max())
        return;
    AClip->Cut = TimerAt(
        pa_threaded_mainloop_get_api(FLoop), AClip->StopAt,
        [](pa_mainloop_api *AApi, pa_time_event *AEvent, const struct timeval *, void *AData) {
            auto *c = static_cast<TClip *>(AData);
            AApi->time_free(AEvent);
            c->Cut = nullptr;
            c->Owner->FinishClip(c);
        },
        AClip);
}

void TSoundServicePulse::FinishClip(TClip *AClip)
{
    if (AClip->Cut != nullptr) {
        pa_threaded_mainloop_get_api(FLoop)->time_free(AClip->Cut);
        AClip->Cut = nullptr;
    }
    if (AClip->Wait) {
        AClip->Wait->Ended(false);
        AClip->Wait.reset();
    }
    CancelDrain(AClip);
    const pa_stream_state_t state = pa_stream_get_state(AClip->Stream);
    if (state == PA_STREAM_CREATING) {
        // It can be taken down only once the server has made it.
        AClip->Abandoned = true;
        return;
    }
    DetachStream(AClip->Stream);
    if (state == PA_STREAM_READY)
        pa_stream_disconnect(AClip->Stream);
    pa_stream_unref(AClip->Stream);
    FClips.remove_if([AClip](const std::unique_ptr<TClip> &AOther) { return AOther.get() == AClip; });
}

// --- The sound interface (GUI thread) ---

void TSoundServicePulse::Beep(int AFrequencyHz, int ADurationMs)
{
    if (ADurationMs <= 0)
        return;
    Prepare();
    FCore.Beep(AFrequencyHz, ADurationMs);
}

bool TSoundServicePulse::SendTone(const std::shared_ptr<TBeepWait> &AWait)
{
    const QByteArray pcm =
        ToneSamples(AWait->FrequencyHz(), AWait->DurationMs(), ToneFormat.SampleRate, ToneFormat.Channels);
    return !pcm.isEmpty() && StartClip(ToneFormat, pcm, false, AWait, AWait->StartBy(), AWait->Deadline()) != nullptr;
}

void TSoundServicePulse::NoOutput()
{
    WarnNoServerOnce();
}

void TSoundServicePulse::Lock()
{
    pa_threaded_mainloop_lock(FLoop);
}

void TSoundServicePulse::Unlock()
{
    pa_threaded_mainloop_unlock(FLoop);
}

// A fanfare started anew replaces the one still playing (libpulse's lock held).
void TSoundServicePulse::StartFanfare(TSteadyClock::time_point AStartBy)
{
    if (FFanfare.isEmpty())
        return;
    std::vector<TClip *> playing;
    for (const std::unique_ptr<TClip> &clip : FClips)
        if (clip->Fanfare && !clip->Abandoned)
            playing.push_back(clip.get());
    for (TClip *clip : playing)
        FinishClip(clip);
    StartClip(FFanfareFormat, FFanfare, true, nullptr, AStartBy, TSteadyClock::time_point::max());
}

void TSoundServicePulse::PlaySound(const QString &AName)
{
    // Sounds are named as resources are on Windows: without regard to case.
    if (AName.compare(FanfareName, Qt::CaseInsensitive) != 0)
        return;
    Prepare();
    if (FFanfare.isEmpty())
        return;
    bool gone = false;
    {
        TLock lock(FLoop);
        gone = FCore.FanfareAsked();
    }
    if (gone)
        WarnNoServerOnce();
}

// --- Keeping the output awake (GUI thread; the stream on libpulse's side) ---

void TSoundServicePulse::KeepOutputAwake(bool AValue)
{
    Prepare();
    TLock lock(FLoop);
    if (AValue == FWantAwake)
        return;
    FWantAwake = AValue;
    if (AValue) {
        StartWake();
    } else {
        DropWakeRetry();
        DropWake();
    }
}

// A stream of silence on the default output: the server keeps the output
// running while it plays, so that an output that sleeps when idle (HDMI, a
// Bluetooth speaker) is awake when the first beep comes. Nothing waits for it.
void TSoundServicePulse::StartWake()
{
    if (FWake != nullptr || FContext == nullptr || pa_context_get_state(FContext) != PA_CONTEXT_READY)
        return;
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, uint32_t(ToneFormat.SampleRate), uint8_t(ToneFormat.Channels)};
    FWake = pa_stream_new(FContext, "Silence", &sampleFormat, nullptr);
    if (FWake == nullptr)
        return;
    pa_stream_set_write_callback(
        FWake,
        [](pa_stream *AStream, size_t ABytes, void *) {
            void *data = nullptr;
            size_t bytes = ABytes;
            if (pa_stream_begin_write(AStream, &data, &bytes) < 0 || data == nullptr)
                return;
            std::memset(data, 0, bytes);
            pa_stream_write(AStream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE);
        },
        nullptr);
    pa_stream_set_state_callback(
        FWake,
        [](pa_stream *AStream, void *AService) {
            auto *self = static_cast<TSoundServicePulse *>(AService);
            switch (pa_stream_get_state(AStream)) {
            case PA_STREAM_READY:
                // Making the stream is an answer.
                self->FCore.Answered();
                break;
            case PA_STREAM_FAILED:
            case PA_STREAM_TERMINATED:
                // Taken down by the server (its output removed with none to
                // move to, say): a new one, shortly, while it is wanted.
                self->DropWake();
                if (self->FWantAwake)
                    self->RetryWake();
                break;
            case PA_STREAM_UNCONNECTED:
            case PA_STREAM_CREATING:
                break;
            }
        },
        this);
    pa_buffer_attr buffer;
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(pa_usec_to_bytes(WakeBufferUsec, &sampleFormat));
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = uint32_t(-1);
    if (pa_stream_connect_playback(FWake, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
        DropWake();
}

void TSoundServicePulse::RetryWake()
{
    if (FWakeRetry != nullptr)
        return;
    FWakeRetry = TimerAt(
        pa_threaded_mainloop_get_api(FLoop), TSteadyClock::now() + std::chrono::milliseconds(WakeRetryMs),
        [](pa_mainloop_api *AApi, pa_time_event *AEvent, const struct timeval *, void *AService) {
            auto *self = static_cast<TSoundServicePulse *>(AService);
            AApi->time_free(AEvent);
            self->FWakeRetry = nullptr;
            if (self->FWantAwake)
                self->StartWake();
        },
        this);
}

void TSoundServicePulse::DropWakeRetry()
{
    if (FWakeRetry == nullptr)
        return;
    pa_threaded_mainloop_get_api(FLoop)->time_free(FWakeRetry);
    FWakeRetry = nullptr;
}

void TSoundServicePulse::DropWake()
{
    if (FWake == nullptr)
        return;
    pa_stream *stream = FWake;
    FWake = nullptr;
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
        // It can be taken down only once the server has made it; until then
        // it plays nothing.
        pa_stream_set_state_callback(
            stream,
            [](pa_stream *AStream, void *) {
                switch (pa_stream_get_state(AStream)) {
                case PA_STREAM_READY:
                    pa_stream_disconnect(AStream);
                    break;
                case PA_STREAM_FAILED:
                case PA_STREAM_TERMINATED:
                    pa_stream_set_state_callback(AStream, nullptr, nullptr);
                    pa_stream_unref(AStream);
                    break;
                case PA_STREAM_UNCONNECTED:
                case PA_STREAM_CREATING:
                    break;
                }
            },
            nullptr);
        return;
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_READY)
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}
