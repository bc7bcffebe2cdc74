#include "platform/windows/WinMMSoundService.h"

#include "rules/Tone.h"
#include "rules/Wave.h"

#include <QByteArray>
#include <QLoggingCategory>

// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on
// mmsystem.h names its own function so; ours is the interface's.
#undef PlaySound

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcSound, "blindvakten.sound")

namespace {

using TSteadyClock = std::chrono::steady_clock;

constexpr int ToneSampleRate = 48000;
constexpr int ToneChannels = 1;
const wchar_t WaveResourceType[] = L"WAVE";
// How long closing waits for a thread to see that it should stop; a thread
// held by a stuck device is left to the process's end.
constexpr auto ThreadStopWait = std::chrono::milliseconds(50);

// What a beep's caller and the tone thread share: the caller may have given
// up and gone by the time the tone ends.
struct TBeepWait
{
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Done = false;
    bool Played = false;
    TSteadyClock::time_point Started{};
};

struct TSound
{
    QByteArray Pcm;
    TWaveFormat Format;
    std::shared_ptr<TBeepWait> Wait;
    // A tone not started by then is not played any more, and one still
    // playing then is cut: its beep has returned long ago.
    TSteadyClock::time_point Deadline = TSteadyClock::time_point::max();
};

} // namespace

// Lives as long as the longest of the service and its threads.
struct TWinMMShared
{
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Closing = false;
    std::deque<TSound> Tones;
    // The fanfare asked for last, and how many have been asked for: a newer
    // one replaces the one playing.
    TSound Fanfare;
    quint64 FanfareAsked = 0;
    std::atomic<bool> DeviceAnswers{true};
    std::atomic<int> ThreadsRunning{0};
    std::condition_variable ThreadEnded;
};

namespace {

WAVEFORMATEX Format(const TWaveFormat &AFormat)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(AFormat.Channels);
    format.nSamplesPerSec = DWORD(AFormat.SampleRate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = WORD(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    return format;
}

// Whether the default output opens for the format: a question that needs no
// playback, answered at once by a device that works.
bool DeviceOpens(const TWaveFormat &AFormat)
{
    const WAVEFORMATEX format = Format(AFormat);
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return false;
    waveOutClose(device);
    return true;
}

// Plays one sound on the default output from start to end. AStop is asked
// every few milliseconds while it plays; when it says so, the sound is cut.
// Gives whether the device reported the sound played to its end.
template <typename TStop>
bool PlayToEnd(const TSound &ASound, TStop AStop, TSteadyClock::time_point *AStarted)
{
    const WAVEFORMATEX format = Format(ASound.Format);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr)
        return false;
    HWAVEOUT device = nullptr;
    // WAVE_MAPPER: the output that is the default now.
    if (waveOutOpen(&device, WAVE_MAPPER, &format, DWORD_PTR(event), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        CloseHandle(event);
        return false;
    }
    WAVEHDR header{};
    header.lpData = const_cast<LPSTR>(ASound.Pcm.constData());
    header.dwBufferLength = DWORD(ASound.Pcm.size());
    bool played = false;
    if (waveOutPrepareHeader(device, &header, sizeof header) == MMSYSERR_NOERROR) {
        if (AStarted != nullptr)
            *AStarted = TSteadyClock::now();
        if (waveOutWrite(device, &header, sizeof header) == MMSYSERR_NOERROR) {
            bool stopped = false;
            while ((header.dwFlags & WHDR_DONE) == 0) {
                WaitForSingleObject(event, 5);
                if (!stopped && AStop()) {
                    stopped = true;
                    waveOutReset(device);
                }
            }
            played = !stopped;
        }
        waveOutUnprepareHeader(device, &header, sizeof header);
    }
    waveOutClose(device);
    CloseHandle(event);
    return played;
}

void ToneThread(std::shared_ptr<TWinMMShared> AShared)
{
    for (;;) {
        TSound tone;
        {
            std::unique_lock<std::mutex> lock(AShared->Mutex);
            AShared->Wake.wait(lock, [&] { return AShared->Closing || !AShared->Tones.empty(); });
            if (AShared->Closing)
                break;
            tone = std::move(AShared->Tones.front());
            AShared->Tones.pop_front();
        }
        TSteadyClock::time_point started = TSteadyClock::now();
        if (started > tone.Deadline) {
            // Too late to be heard: only ask whether the device works again.
            if (DeviceOpens(tone.Format) && !AShared->DeviceAnswers.exchange(true))
                qCInfo(lcSound) << "the sound device answers again";
            continue;
        }
        const bool played = PlayToEnd(
            tone,
            [&] {
                std::lock_guard<std::mutex> lock(AShared->Mutex);
                return AShared->Closing || TSteadyClock::now() > tone.Deadline;
            },
            &started);
        // A tone that plays shows that the device answers again.
        if (played && !AShared->DeviceAnswers.exchange(true))
            qCInfo(lcSound) << "the sound device answers again";
        if (tone.Wait) {
            std::lock_guard<std::mutex> lock(tone.Wait->Mutex);
            tone.Wait->Done = true;
            tone.Wait->Played = played;
            tone.Wait->Started = started;
            tone.Wait->Changed.notify_all();
        }
    }
}

void FanfareThread(std::shared_ptr<TWinMMShared> AShared)
{
    quint64 played = 0;
    for (;;) {
        TSound fanfare;
        quint64 asked = 0;
        {
            std::unique_lock<std::mutex> lock(AShared->Mutex);
            AShared->Wake.wait(lock, [&] { return AShared->Closing || AShared->FanfareAsked != played; });
            if (AShared->Closing)
                break;
            fanfare = AShared->Fanfare;
            asked = AShared->FanfareAsked;
        }
        played = asked;
        // A newer fanfare, or closing, cuts this one.
        PlayToEnd(
            fanfare,
            [&] {
                std::lock_guard<std::mutex> lock(AShared->Mutex);
                return AShared->Closing || AShared->FanfareAsked != asked;
            },
            nullptr);
    }
}

// Runs AThread on a thread of its own that tells AShared when it ends.
void Launch(const std::shared_ptr<TWinMMShared> &AShared, void (*AThread)(std::shared_ptr<TWinMMShared>))
{
    ++AShared->ThreadsRunning;
    std::thread([AShared, AThread] {
        AThread(AShared);
        std::lock_guard<std::mutex> lock(AShared->Mutex);
        --AShared->ThreadsRunning;
        AShared->ThreadEnded.notify_all();
    }).detach();
}

} // namespace

std::unique_ptr<TSoundService> MakeSoundService()
{
    return std::make_unique<TWinMMSoundService>();
}

TWinMMSoundService::TWinMMSoundService() : FShared(std::make_shared<TWinMMShared>())
{
    Launch(FShared, ToneThread);
    Launch(FShared, FanfareThread);
}

TWinMMSoundService::~TWinMMSoundService()
{
    std::unique_lock<std::mutex> lock(FShared->Mutex);
    FShared->Closing = true;
    FShared->Wake.notify_all();
    // Threads that a stuck device holds end with the process.
    FShared->ThreadEnded.wait_for(lock, ThreadStopWait, [this] { return FShared->ThreadsRunning == 0; });
}

bool TWinMMSoundService::DeviceAnswers() const
{
    return FShared->DeviceAnswers;
}

void TWinMMSoundService::Beep(int AFrequencyHz, int ADurationMs)
{
    const auto called = TSteadyClock::now();
    TSound tone;
    tone.Pcm = ToneSamples(AFrequencyHz, ADurationMs, ToneSampleRate, ToneChannels);
    tone.Format = TWaveFormat{ToneChannels, ToneSampleRate};
    if (tone.Pcm.isEmpty())
        return;
    const auto deadline = called + std::chrono::milliseconds(ADurationMs + BeepGraceMs);
    tone.Deadline = deadline;
    const bool waiting = FShared->DeviceAnswers;
    {
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        // While the device does not answer, a tone is still sent when none is
        // on its way, so that the device's return is noticed, but not waited
        // for; one that comes too late only asks the device.
        if (!waiting && !FShared->Tones.empty())
            return;
        if (waiting)
            tone.Wait = std::make_shared<TBeepWait>();
        FShared->Tones.push_back(tone);
        FShared->Wake.notify_all();
    }
    if (!waiting)
        return;

    std::unique_lock<std::mutex> lock(tone.Wait->Mutex);
    if (!tone.Wait->Changed.wait_until(lock, deadline, [&] { return tone.Wait->Done; })) {
        if (FShared->DeviceAnswers.exchange(false))
            qCInfo(lcSound) << "the sound device does not answer; beeps do not wait for it until it does";
        return;
    }
    if (!tone.Wait->Played)
        return;
    // The device reports a buffer done once it has handed all of it on: the
    // caller is held for the tone's whole length from when it started.
    const auto heard = std::min(deadline, tone.Wait->Started + std::chrono::milliseconds(ADurationMs));
    lock.unlock();
    std::this_thread::sleep_until(heard);
}

void TWinMMSoundService::PlaySound(const QString &AName)
{
    // Resource names are without regard to case, as Windows looks them up.
    HRSRC found = FindResourceW(nullptr, reinterpret_cast<LPCWSTR>(AName.toUpper().utf16()), WaveResourceType);
    HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
    const void *data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        qCWarning(lcSound) << "no sound resource" << AName;
        return;
    }
    TSound fanfare;
    QByteArrayView pcm;
    if (!ParseWave(QByteArrayView(static_cast<const char *>(data), qsizetype(SizeofResource(nullptr, found))),
                   fanfare.Format, pcm)) {
        qCWarning(lcSound) << "the sound resource" << AName << "is no 16-bit PCM WAVE";
        return;
    }
    // The resource stays mapped for the life of the process: no copy.
    fanfare.Pcm = QByteArray::fromRawData(pcm.data(), pcm.size());
    std::lock_guard<std::mutex> lock(FShared->Mutex);
    FShared->Fanfare = fanfare;
    ++FShared->FanfareAsked;
    FShared->Wake.notify_all();
}
