// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/windows/SoundServiceWinMM.h"

#include "platform/windows/WaveOut.h"
#include "rules/Tone.h"
#include "rules/Wave.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

using TSteadyClock = std::chrono::steady_clock;
using TTime = TSteadyClock::time_point;

constexpr TWaveFormat ToneFormat{1, 48000};
const wchar_t WaveResourceType[] = L"WAVE";
// How long closing waits for the threads to see that they should stop; one
// held by a stuck device is left to the process's end.
constexpr auto ThreadStopWait = std::chrono::milliseconds(50);
// How long the device may take to give a buffer back once it is reset.
constexpr auto ResetWait = std::chrono::milliseconds(500);
// How often a thread whose sound the driver kept after a reset looks
// whether the service is closing.
constexpr DWORD KeptPollMs = 250;
// Silence that keeps the output awake, in two buffers that take turns.
constexpr int WakeBufferMs = 40;

// One opening of the device: a sound, or with no samples only the question
// whether the device answers. Its thread holds it, so that the header and
// the samples live for as long as the driver may use them.
struct TSoundJob
{
    TSoundJob() : Stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~TSoundJob()
    {
        if (Stop != nullptr)
            CloseHandle(Stop);
    }
    Q_DISABLE_COPY_MOVE(TSoundJob)

    QByteArray Pcm;
    TWaveFormat Format = ToneFormat;
    std::shared_ptr<TBeepWait> Wait;
    // Not started by then: not played, only opened and closed.
    TTime StartBy = TTime::max();
    // Still playing then: cut.
    TTime StopAt = TTime::max();
    // A tone's beep's deadline: a tone reported done by then is in time.
    TTime Deadline = TTime::max();
    bool Fanfare = false;
    // Silence, played until stopped.
    bool Wake = false;
    TSoundContract::TEntry Entry = 0;
    // Set by a newer fanfare, or by closing: the sound is cut.
    HANDLE Stop;
    WAVEHDR Header{};
    // The second buffer of silence that keeps the output awake.
    WAVEHDR Spare{};
};

} // namespace

// Lives as long as the longest of the service and its threads. The output the
// core plays through: each sound and each question is a thread of its own.
struct TSoundServiceWinMMShared : TSoundOutput, std::enable_shared_from_this<TSoundServiceWinMMShared>
{
    explicit TSoundServiceWinMMShared(const TWaveOutApi &AApi) : Api(AApi) {}
    Q_DISABLE_COPY_MOVE(TSoundServiceWinMMShared)

    void Lock() override { Mutex.lock(); }
    void Unlock() override { Mutex.unlock(); }
    bool SendTone(const std::shared_ptr<TBeepWait> &AWait) override;
    bool Ask() override;
    void StartFanfare(TTime AStartBy) override;

    const TWaveOutApi Api;
    std::mutex Mutex;
    std::condition_variable ThreadEnded;
    TSoundCore Core{*this, QStringLiteral("the sound device")};
    bool Closing = false;
    bool Prepared = false;
    // The threads inside the device now, and their sounds.
    int InDevice = 0;
    std::vector<std::shared_ptr<TSoundJob>> Live;
    std::weak_ptr<TSoundJob> FanfarePlaying;
    std::weak_ptr<TSoundJob> WakePlaying;
    // The fanfare asked for last, for one held until the device answers.
    QByteArray FanfarePcm;
    TWaveFormat FanfareFormat{};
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

// The driver sets the flag on a thread of its own and then signals the event.
bool HeaderDone(const WAVEHDR &AHeader)
{
    return (*static_cast<const volatile DWORD *>(&AHeader.dwFlags) & WHDR_DONE) != 0;
}

DWORD MsUntil(TTime AWhen)
{
    if (AWhen == TTime::max())
        return INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(AWhen - TSteadyClock::now()).count();
    return DWORD(std::clamp<long long>(left, 0, INFINITE - 1));
}

// A sound the driver still had when the service closed stays alive for the
// rest of the run: the driver may still write into its header.
void KeepForDriver(std::shared_ptr<TSoundJob> AJob)
{
    static std::mutex mutex;
    static auto *kept = new std::vector<std::shared_ptr<TSoundJob>>;
    std::lock_guard<std::mutex> lock(mutex);
    kept->push_back(std::move(AJob));
}

// Waits for the driver to give back what it was sent, once it was reset
// (AAllBack says when): within ResetWait, as a driver does. A driver that
// keeps it longer is said in the log, once, AKept runs (a beep's caller goes
// then), and it is waited for until the driver gives it back (then true) or
// the service closes (false). Meanwhile the sound stays inside the device,
// counted against the contract's cap, and nothing the driver may touch is
// freed. The line is written under the shared lock, only while the service
// lives: closing is set under it before the program ends.
bool WaitGivenBack(TSoundServiceWinMMShared &AShared, HANDLE AEvent, const std::function<bool()> &AAllBack,
                   const std::function<void()> &AKept = nullptr)
{
    const TTime until = TSteadyClock::now() + ResetWait;
    bool kept = false;
    bool said = false;
    while (!AAllBack()) {
        const DWORD timeout = kept ? KeptPollMs : MsUntil(until);
        if (timeout == 0) {
            kept = true;
            if (AKept)
                AKept();
            continue;
        }
        if (kept) {
            std::lock_guard<std::mutex> lock(AShared.Mutex);
            if (AShared.Closing)
                return false;
            if (!said)
                qCWarning(lcSound) << "the sound device did not give a sound back after it was stopped; it stays"
                                      " with the device until it does";
            said = true;
        }
        // Never a spin, should the event fail.
        if (WaitForSingleObject(AEvent, timeout) == WAIT_FAILED)
            Sleep(timeout);
    }
    return true;
}

// Tells a beep's caller how its tone ended; only the first word counts.
void Finish(const TSoundJob &AJob, bool APlayed)
{
    if (AJob.Wait)
        AJob.Wait->Ended(APlayed);
}

void RunJob(std::shared_ptr<TSoundServiceWinMMShared> AShared, std::shared_ptr<TSoundJob> AJob);

// Starts AJob on a thread of its own (AShared's lock held).
bool Launch(const std::shared_ptr<TSoundServiceWinMMShared> &AShared, const std::shared_ptr<TSoundJob> &AJob)
{
    if (AShared->Closing)
        return false;
    const TTime now = TSteadyClock::now();
    if (!AShared->Core.Contract().MayEnter(now))
        return false;
    try {
        std::thread(RunJob, AShared, AJob).detach();
    } catch (const std::system_error &) {
        return false;
    }
    AJob->Entry = AShared->Core.Contract().Entered(now);
    ++AShared->InDevice;
    AShared->Live.push_back(AJob);
    return true;
}

// A fanfare started anew cuts the one still playing (AShared's lock held).
void LaunchFanfare(const std::shared_ptr<TSoundServiceWinMMShared> &AShared, TTime AStartBy)
{
    if (const std::shared_ptr<TSoundJob> playing = AShared->FanfarePlaying.lock())
        SetEvent(playing->Stop);
    auto job = std::make_shared<TSoundJob>();
    job->Pcm = AShared->FanfarePcm;
    job->Format = AShared->FanfareFormat;
    job->StartBy = AStartBy;
    job->Fanfare = true;
    if (Launch(AShared, job))
        AShared->FanfarePlaying = job;
}

// The device has shown that it answers (AToneDeadline: a tone reported done,
// whose beep's deadline that was); a beep waiting for that goes on, and a
// fanfare held for it starts if it is not too late.
void NoteAnswered(const std::shared_ptr<TSoundServiceWinMMShared> &AShared, TTime AToneDeadline = TTime::max())
{
    std::lock_guard<std::mutex> lock(AShared->Mutex);
    if (AShared->Closing)
        return;
    AShared->Core.Answered(AToneDeadline);
}

// The device, tried from AOpening on, could not be opened: no output, or one
// that fails.
void NoteOpenFailed(const std::shared_ptr<TSoundServiceWinMMShared> &AShared, TTime AOpening)
{
    std::lock_guard<std::mutex> lock(AShared->Mutex);
    if (!AShared->Closing)
        AShared->Core.OpenFailed(AOpening);
}

// Waits until the device gives the buffer back, or until AUntil, or until
// the sound is stopped. Gives whether it came back.
bool WaitDone(TSoundJob &AJob, HANDLE AEvent, TTime AUntil)
{
    const HANDLE events[2] = {AEvent, AJob.Stop};
    while (!HeaderDone(AJob.Header)) {
        const DWORD timeout = MsUntil(AUntil);
        if (timeout == 0)
            return HeaderDone(AJob.Header);
        const DWORD woke = WaitForMultipleObjects(2, events, FALSE, timeout);
        if (woke != WAIT_OBJECT_0)
            return HeaderDone(AJob.Header);
    }
    return true;
}

// Plays silence on the opened device until the job is stopped, in two
// buffers that take turns, then gives the device back. Bounded like a sound:
// a driver that keeps a buffer after the reset keeps the job too, and then,
// if the service closed meanwhile, it gives true.
bool KeepAwake(const std::shared_ptr<TSoundServiceWinMMShared> &AShared, const std::shared_ptr<TSoundJob> &AJob,
               HWAVEOUT ADevice, HANDLE AEvent)
{
    const TWaveOutApi &api = AShared->Api;
    TSoundJob &job = *AJob;
    const DWORD half = DWORD(job.Pcm.size() / 2);
    WAVEHDR *const headers[2] = {&job.Header, &job.Spare};
    for (int i = 0; i < 2; ++i) {
        headers[i]->lpData = const_cast<LPSTR>(job.Pcm.constData()) + i * half;
        headers[i]->dwBufferLength = half;
    }
    bool prepared[2] = {false, false};
    // Only a buffer the device took is waited for, and given back.
    bool queued[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        prepared[i] = api.PrepareHeader(ADevice, headers[i], sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
        queued[i] = prepared[i] && api.Write(ADevice, headers[i], sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
    }
    bool playing = queued[0] && queued[1];
    const HANDLE events[2] = {AEvent, job.Stop};
    // Ends when it is stopped (the alert has sounded, or closing), or when
    // the device takes no more; a buffer it gives back goes in again.
    while (playing && WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) {
        for (int i = 0; i < 2 && playing; ++i)
            if (HeaderDone(*headers[i])) {
                headers[i]->dwFlags &= ~DWORD(WHDR_DONE);
                queued[i] = api.Write(ADevice, headers[i], sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
                playing = queued[i];
            }
    }
    api.Reset(ADevice);
    const auto allBack = [&] {
        return (!queued[0] || HeaderDone(*headers[0])) && (!queued[1] || HeaderDone(*headers[1]));
    };
    if (!WaitGivenBack(*AShared, AEvent, allBack)) {
        KeepForDriver(AJob);
        return true;
    }
    for (int i = 0; i < 2; ++i)
        if (prepared[i])
            api.UnprepareHeader(ADevice, headers[i], sizeof(WAVEHDR));
    api.Close(ADevice);
    CloseHandle(AEvent);
    return false;
}

// Plays one sound on the default output, from opening the device to closing
// it. Every wait for the sound is bounded; a driver that keeps it after it
// was stopped keeps this thread until it gives it back, and a call into the
// driver that never returns keeps this thread, and only this thread, for
// good. Gives true when the driver still had the sound as the service
// closed: it is left inside the device.
bool PlayJob(const std::shared_ptr<TSoundServiceWinMMShared> &AShared, const std::shared_ptr<TSoundJob> &AJob)
{
    const TWaveOutApi &api = AShared->Api;
    TSoundJob &job = *AJob;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) {
        Finish(job, false);
        return false;
    }
    const WAVEFORMATEX format = Format(job.Format);
    HWAVEOUT device = nullptr;
    const TTime opening = TSteadyClock::now();
    // WAVE_MAPPER: the output that is the default now.
    const MMRESULT opened = api.Open(&device, WAVE_MAPPER, &format, DWORD_PTR(event), 0, CALLBACK_EVENT);
    if (opened != MMSYSERR_NOERROR) {
        // No output to open (none at all, or one just pulled out): nothing
        // to wait for, and the contract hears of it now, not at the next sound.
        CloseHandle(event);
        NoteOpenFailed(AShared, opening);
        Finish(job, false);
        return false;
    }
    NoteAnswered(AShared);
    if (job.Wake)
        return KeepAwake(AShared, AJob, device, event);
    const TTime openedAt = TSteadyClock::now();
    const bool inTime = job.Wait ? job.Wait->Opened(openedAt) : openedAt <= job.StartBy;
    const bool wanted = inTime && !job.Pcm.isEmpty() && WaitForSingleObject(job.Stop, 0) == WAIT_TIMEOUT;
    bool played = false;
    job.Header.lpData = const_cast<LPSTR>(job.Pcm.constData());
    job.Header.dwBufferLength = DWORD(job.Pcm.size());
    if (wanted && api.PrepareHeader(device, &job.Header, sizeof job.Header) == MMSYSERR_NOERROR) {
        const TTime started = TSteadyClock::now();
        if (job.Fanfare)
            job.StopAt = TSoundContract::FanfareStopAt(started, int(WaveLengthMs(job.Pcm.size(), job.Format)));
        // WinMM says nothing of when a buffer starts to sound: the tone is
        // taken to start as it is handed to the device.
        if (job.Wait)
            job.Wait->Handed(started);
        if (api.Write(device, &job.Header, sizeof job.Header) == MMSYSERR_NOERROR) {
            played = WaitDone(job, event, job.StopAt);
            if (played) {
                // The caller goes now, before the device is closed.
                Finish(job, true);
                NoteAnswered(AShared, job.Deadline);
            } else {
                api.Reset(device);
                // A driver that still holds the buffer lets the caller go,
                // and the sound waits for the driver.
                if (!WaitGivenBack(
                        *AShared, event, [&] { return HeaderDone(job.Header); }, [&] { Finish(job, false); })) {
                    KeepForDriver(AJob);
                    return true;
                }
            }
        }
        api.UnprepareHeader(device, &job.Header, sizeof job.Header);
    }
    Finish(job, played);
    api.Close(device);
    CloseHandle(event);
    return false;
}

void RunJob(std::shared_ptr<TSoundServiceWinMMShared> AShared, std::shared_ptr<TSoundJob> AJob)
{
    const bool kept = PlayJob(AShared, AJob);
    std::lock_guard<std::mutex> lock(AShared->Mutex);
    --AShared->InDevice;
    // A sound the driver kept as the service closed stays counted as inside:
    // its device and its event are held for good.
    if (!kept)
        AShared->Core.Contract().Left(AJob->Entry);
    AShared->Live.erase(std::remove(AShared->Live.begin(), AShared->Live.end(), AJob), AShared->Live.end());
    AShared->ThreadEnded.notify_all();
}

// The system timer ticks every 15.6 ms unless asked otherwise: while a beep
// waits, it ticks every millisecond, so that the beep returns on time.
class TFineTimer
{
public:
    TFineTimer() : FRaised(timeBeginPeriod(1) == TIMERR_NOERROR) {}
    ~TFineTimer()
    {
        if (FRaised)
            timeEndPeriod(1);
    }
    Q_DISABLE_COPY_MOVE(TFineTimer)

private:
    bool FRaised;
};

} // namespace

const TWaveOutApi &SystemWaveOut()
{
    static const TWaveOutApi api{waveOutOpen,  waveOutPrepareHeader,   waveOutWrite,
                                 waveOutReset, waveOutUnprepareHeader, waveOutClose};
    return api;
}

std::unique_ptr<TSoundService> MakeSoundService()
{
    return std::make_unique<TSoundServiceWinMM>();
}

TSoundServiceWinMM::TSoundServiceWinMM(const TWaveOutApi &AApi)
    : FShared(std::make_shared<TSoundServiceWinMMShared>(AApi))
{
}

TSoundServiceWinMM::~TSoundServiceWinMM()
{
    std::unique_lock<std::mutex> lock(FShared->Mutex);
    FShared->Closing = true;
    for (const std::shared_ptr<TSoundJob> &job : FShared->Live)
        SetEvent(job->Stop);
    // Threads that a stuck device holds end with the process.
    FShared->ThreadEnded.wait_for(lock, ThreadStopWait, [this] { return FShared->InDevice == 0; });
}

void TSoundServiceWinMM::Prepare()
{
    std::lock_guard<std::mutex> lock(FShared->Mutex);
    if (FShared->Prepared)
        return;
    FShared->Prepared = true;
    Launch(FShared, std::make_shared<TSoundJob>());
}

bool TSoundServiceWinMM::DeviceAnswers() const
{
    std::lock_guard<std::mutex> lock(FShared->Mutex);
    return FShared->Core.Contract().Answers();
}

TSoundContract::THealth TSoundServiceWinMM::Health() const
{
    std::lock_guard<std::mutex> lock(FShared->Mutex);
    return FShared->Core.Contract().Health();
}

int TSoundServiceWinMM::ThreadsInDevice() const
{
    std::lock_guard<std::mutex> lock(FShared->Mutex);
    return FShared->InDevice;
}

void TSoundServiceWinMM::Beep(int AFrequencyHz, int ADurationMs)
{
    if (ADurationMs <= 0)
        return;
    const TFineTimer fineTimer;
    FShared->Core.Beep(AFrequencyHz, ADurationMs);
}

bool TSoundServiceWinMMShared::SendTone(const std::shared_ptr<TBeepWait> &AWait)
{
    auto job = std::make_shared<TSoundJob>();
    job->Pcm = ToneSamples(AWait->FrequencyHz(), AWait->DurationMs(), ToneFormat.SampleRate, ToneFormat.Channels);
    if (job->Pcm.isEmpty())
        return false;
    job->StartBy = AWait->StartBy();
    job->StopAt = AWait->StopAt();
    job->Deadline = AWait->Deadline();
    job->Wait = AWait;
    return Launch(shared_from_this(), job);
}

bool TSoundServiceWinMMShared::Ask()
{
    return Launch(shared_from_this(), std::make_shared<TSoundJob>());
}

void TSoundServiceWinMMShared::StartFanfare(TTime AStartBy)
{
    LaunchFanfare(shared_from_this(), AStartBy);
}

void TSoundServiceWinMM::KeepOutputAwake(bool AValue)
{
    std::lock_guard<std::mutex> lock(FShared->Mutex);
    const std::shared_ptr<TSoundJob> playing = FShared->WakePlaying.lock();
    if (!AValue) {
        if (playing)
            SetEvent(playing->Stop);
        FShared->WakePlaying.reset();
        return;
    }
    if (playing)
        return;
    auto job = std::make_shared<TSoundJob>();
    job->Wake = true;
    job->Pcm = QByteArray(qsizetype(ToneFormat.SampleRate) * ToneFormat.Channels * 2 * 2 * WakeBufferMs / 1000, '\0');
    if (Launch(FShared, job))
        FShared->WakePlaying = job;
}

void TSoundServiceWinMM::PlaySound(const QString &AName)
{
    // Resource names are without regard to case, as Windows looks them up.
    HRSRC found = FindResourceW(nullptr, reinterpret_cast<LPCWSTR>(AName.toUpper().utf16()), WaveResourceType);
    HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
    const void *data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        qCWarning(lcSound) << "no sound resource" << AName;
        return;
    }
    TWaveFormat format;
    QByteArrayView pcm;
    if (!ParseWave(QByteArrayView(static_cast<const char *>(data), qsizetype(SizeofResource(nullptr, found))), format,
                   pcm)) {
        qCWarning(lcSound) << "the sound resource" << AName << "is no 16-bit PCM WAVE";
        return;
    }
    std::lock_guard<std::mutex> lock(FShared->Mutex);
    // The resource stays mapped for the life of the process: no copy.
    FShared->FanfarePcm = QByteArray::fromRawData(pcm.data(), pcm.size());
    FShared->FanfareFormat = format;
    FShared->Core.FanfareAsked();
}
