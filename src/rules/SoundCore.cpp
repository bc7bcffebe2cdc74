// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "rules/SoundCore.h"

#include <optional>
#include <thread>
#include <utility>

namespace {

class TSteadySoundClock final : public TSoundClock
{
public:
    TTime Now() override { return TSoundContract::TClock::now(); }
    bool WaitUntil(std::unique_lock<std::mutex> &ALock, std::condition_variable &AChanged, TTime AUntil,
                   const std::function<bool()> &AReady) override
    {
        return AChanged.wait_until(ALock, AUntil, AReady);
    }
    void SleepUntil(TTime AWhen) override { std::this_thread::sleep_until(AWhen); }
};

} // namespace

TSoundClock &SteadySoundClock()
{
    static TSteadySoundClock clock;
    return clock;
}

// --- One beep ---

TBeepWait::TBeepWait(TTime ACalled, int AFrequencyHz, int ADurationMs)
    : FCalled(ACalled), FFrequencyHz(AFrequencyHz), FDurationMs(ADurationMs)
{
}

TBeepWait::TTime TBeepWait::Deadline() const
{
    return TSoundContract::BeepDeadline(FCalled, FDurationMs);
}

TBeepWait::TTime TBeepWait::StartBy() const
{
    return TSoundContract::ToneStartBy(FCalled, FDurationMs);
}

TBeepWait::TTime TBeepWait::StopAt() const
{
    return TSoundContract::ToneStopAt(FCalled, FDurationMs);
}

bool TBeepWait::Opened(TTime ANow)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FOpened = true;
    return !FGivenUp && !FEnded && ANow <= StartBy();
}

void TBeepWait::Handed(TTime ANow)
{
    std::lock_guard<std::mutex> lock(FMutex);
    if (FHanded)
        return;
    FHanded = true;
    FHandedAt = ANow;
    FChanged.notify_all();
}

void TBeepWait::Started(TTime ANow)
{
    std::lock_guard<std::mutex> lock(FMutex);
    if (FStarted)
        return;
    FStarted = true;
    FStartedAt = ANow;
}

void TBeepWait::Ended(bool APlayed)
{
    std::lock_guard<std::mutex> lock(FMutex);
    if (FEnded)
        return;
    FEnded = true;
    FPlayed = APlayed;
    FChanged.notify_all();
}

// --- The core ---

class TSoundCore::TLocked
{
public:
    explicit TLocked(TSoundOutput &AOutput) : FOutput(AOutput) { FOutput.Lock(); }
    ~TLocked() { FOutput.Unlock(); }
    TLocked(const TLocked &) = delete;
    TLocked &operator=(const TLocked &) = delete;

private:
    TSoundOutput &FOutput;
};

TSoundCore::TSoundCore(TSoundOutput &AOutput, QString AOutputName, TSoundContract::THealth AHealth, TSoundClock &AClock)
    : FOutput(AOutput), FClock(AClock), FContract(std::move(AOutputName), AHealth)
{
}

void TSoundCore::Beep(int AFrequencyHz, int ADurationMs)
{
    using TBeep = TSoundContract::TBeep;
    const TTime called = FClock.Now();
    const auto wait = std::make_shared<TBeepWait>(called, AFrequencyHz, ADurationMs);
    const TTime deadline = wait->Deadline();
    TBeep decision;
    bool toneOnly = false;
    {
        TLocked lock(FOutput);
        decision = FContract.BeepAsked(called);
        toneOnly = FContract.HoldsForToneOnly();
        const bool gone = FContract.Health() == TSoundContract::THealth::Gone;
        // A skipped beep sounds nothing; the question goes on its own.
        AskIfDue();
        if (decision == TBeep::Skip) {
            if (gone)
                FOutput.NoOutput();
            return;
        }
        if (decision == TBeep::AwaitAnswer)
            FAwaitingAnswer = wait;
        else if (!FOutput.SendTone(wait))
            return;
    }
    if (decision == TBeep::AwaitAnswer) {
        // The output missed the last deadline and has been asked again: its
        // answer is waited for within this beep's own deadline.
        {
            std::unique_lock<std::mutex> waitLock(wait->FMutex);
            FClock.WaitUntil(waitLock, wait->FChanged, deadline, [&] { return wait->FAnswered; });
        }
        TLocked lock(FOutput);
        if (FAwaitingAnswer == wait)
            FAwaitingAnswer.reset();
        const TTime now = FClock.Now();
        if (!FContract.Answers()) {
            FContract.BeepMissed(now, false);
            AskIfDue();
            return;
        }
        // An answer too late for the tone to end by the deadline counts, but
        // the beep is not played.
        if (now > wait->StartBy())
            return;
        toneOnly = FContract.HoldsForToneOnly();
        if (!FOutput.SendTone(wait))
            return;
    }

    std::unique_lock<std::mutex> waitLock(wait->FMutex);
    TTime until = deadline;
    if (toneOnly) {
        // An output that reports late holds the caller for the tone alone,
        // from when it had all of it (it says when it started only later, if
        // at all); one that does not even open is waited for until the deadline.
        FClock.WaitUntil(waitLock, wait->FChanged, deadline, [&] { return wait->FEnded || wait->FHanded; });
        if (wait->FHanded)
            until = TSoundContract::LateToneHeardBy(called, wait->FHandedAt, ADurationMs);
    }
    const bool ended = FClock.WaitUntil(waitLock, wait->FChanged, until, [&] { return wait->FEnded; });
    // Its tone has sounded; the output plays it on, and reports it late.
    if (!ended && until < deadline)
        return;
    if (!ended) {
        // The caller goes whatever happens to the tone. A tone the output had
        // opened for plays on (until its stop-at): an output with a deep
        // buffer reports it played only seconds later. One it had not even
        // opened for is not played late.
        wait->FGivenUp = true;
        const bool opened = wait->FOpened;
        waitLock.unlock();
        TLocked lock(FOutput);
        // Reported ended after all, while the output's lock was being taken:
        // no deadline was missed.
        waitLock.lock();
        if (wait->FEnded)
            return;
        waitLock.unlock();
        FContract.BeepMissed(FClock.Now(), opened);
        AskIfDue();
        return;
    }
    if (!wait->FPlayed)
        return;
    const bool reportedStart = wait->FStarted;
    // The output reports a tone played once it has handed all of it on, and
    // may still be sounding its last few milliseconds: the caller is held for
    // the tone's whole length from when it started.
    const TTime started = wait->FStarted ? wait->FStartedAt : wait->FHanded ? wait->FHandedAt : called;
    const TTime heard = TSoundContract::ToneHeardBy(called, started, ADurationMs);
    waitLock.unlock();
    if (reportedStart)
        qCDebug(
            lcSound, "a tone started %lld ms after it was asked for",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(started - called).count()));
    FClock.SleepUntil(heard);
}

void TSoundCore::AskIfDue()
{
    const TTime now = FClock.Now();
    if (FContract.ShouldAsk(now) && FOutput.Ask()) {
        FContract.Asked(now);
        FLastAsked = now;
    }
}

bool TSoundCore::FanfareAsked()
{
    const TTime now = FClock.Now();
    if (FContract.FanfareAsked(now)) {
        FOutput.StartFanfare(TSoundContract::FanfareStartBy(now));
        return false;
    }
    // Held until the output answers, if it does in time.
    AskIfDue();
    return FContract.Health() == TSoundContract::THealth::Gone;
}

void TSoundCore::Answered(TTime AToneDeadline)
{
    const TTime now = FClock.Now();
    const std::optional<TTime> startBy =
        AToneDeadline == TTime::max() ? FContract.Answered(now) : FContract.TonePlayed(now, AToneDeadline);
    FAskedAfterHang.reset();
    if (startBy)
        FOutput.StartFanfare(*startBy);
    Told();
}

void TSoundCore::NoAnswer()
{
    FContract.NoAnswer(FClock.Now());
    Told();
    AskIfDue();
}

void TSoundCore::OpenFailed(TTime AOpening)
{
    const TTime now = FClock.Now();
    FContract.OpenFailed(now);
    // A beep waiting for an answer has its answer, no, if this opening was
    // its question or came after it; an older one's failure says nothing of
    // what the question will find.
    if (AOpening >= FLastAsked)
        Told();
    // An opening that failed only after it hung (a driver that let go at the
    // end of a stall) is a question given up on: asked again at once, once,
    // so that an output that came back is known before the next alert. One
    // that failed at once, or that question itself failing, is asked again
    // only by the next sound: an output with no device at all, or one that
    // fails every opening slowly, would be asked without end.
    const bool hung = now - AOpening > std::chrono::milliseconds(TSoundContract::AnswerMs);
    if (hung && !(FAskedAfterHang && AOpening >= *FAskedAfterHang)) {
        FAskedAfterHang = now;
        AskIfDue();
    }
}

void TSoundCore::Told()
{
    if (const std::shared_ptr<TBeepWait> waiting = std::exchange(FAwaitingAnswer, nullptr)) {
        std::lock_guard<std::mutex> waitLock(waiting->FMutex);
        waiting->FAnswered = true;
        waiting->FChanged.notify_all();
    }
}

void TSoundCore::Lost()
{
    FContract.Lost();
    Told();
}
