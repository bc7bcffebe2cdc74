// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "rules/SoundContract.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The clock a beep waits on: the steady clock, or in tests one the test moves.
class TSoundClock
{
public:
    using TTime = TSoundContract::TTime;

    virtual ~TSoundClock() = default;
    virtual TTime Now() = 0;
    // Waits, ALock held on entry and on return, until AReady holds or AUntil
    // has come; gives AReady() then. AChanged is notified with ALock's mutex
    // held whenever what AReady reads changes.
    virtual bool WaitUntil(std::unique_lock<std::mutex> &ALock, std::condition_variable &AChanged, TTime AUntil,
                           const std::function<bool()> &AReady) = 0;
    virtual void SleepUntil(TTime AWhen) = 0;
};

// The steady clock, shared.
TSoundClock &SteadySoundClock();

// One beep, from the moment it was asked for, shared by its caller and the
// output that plays its tone: the caller may have given up and gone by the
// time the output reports. The output reports what happened; what that means
// for the caller is decided here.
class TBeepWait
{
public:
    using TTime = TSoundContract::TTime;

    TBeepWait(TTime ACalled, int AFrequencyHz, int ADurationMs);

    TTime Called() const { return FCalled; }
    int FrequencyHz() const { return FFrequencyHz; }
    int DurationMs() const { return FDurationMs; }
    TTime Deadline() const;
    // The latest the tone may start.
    TTime StartBy() const;
    // A tone still playing then is cut.
    TTime StopAt() const;

    // The output has opened for the tone (made its stream, opened the
    // device) at ANow. Gives whether to hand it the tone now: not when it
    // could no longer end by the beep's deadline, so that two beeps never
    // sound at once, nor once the caller has gone without it.
    bool Opened(TTime ANow);
    // The whole tone is with the output.
    void Handed(TTime ANow);
    // The output says that the tone started to sound.
    void Started(TTime ANow);
    // The output is done with the tone: played, or not (cut, failed, taken
    // down). Only the first word counts.
    void Ended(bool APlayed);

private:
    friend class TSoundCore;

    const TTime FCalled;
    const int FFrequencyHz;
    const int FDurationMs;
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FOpened = false;
    // The caller went without the tone's stream or device opened.
    bool FGivenUp = false;
    // The question this beep waits for came back, answered or not.
    bool FAnswered = false;
    bool FHanded = false;
    TTime FHandedAt{};
    bool FStarted = false;
    TTime FStartedAt{};
    bool FEnded = false;
    bool FPlayed = false;
};

// What a platform's output does for the core: it plays, and says what
// happened; it decides nothing. Its lock guards the core's contract, which
// the output's own threads or callbacks report into.
class TSoundOutput
{
public:
    virtual ~TSoundOutput() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // With the lock held: sends AWait's tone to the output; gives whether it
    // went (an output that takes no more gives false).
    virtual bool SendTone(const std::shared_ptr<TBeepWait> &AWait) = 0;
    // With the lock held: asks the output a question about itself that needs
    // no playback; its answer, or none, comes back through the core. Gives
    // whether the question went.
    virtual bool Ask() = 0;
    // With the lock held: starts the fanfare, replacing one still playing;
    // one not started by AStartBy is not played.
    virtual void StartFanfare(TSoundContract::TTime AStartBy) = 0;
    // With the lock held: a beep found no output at all.
    virtual void NoOutput() {}
};

// Every decision of a beep, the same on every platform: whether it plays,
// waits for the output to answer, or returns at once; how long its caller is
// held (for its tone's length from when the output said it started, never
// past its deadline); and what a missed deadline, an answer and a failed
// opening tell the contract. The output it is given only plays and reports.
class TSoundCore
{
public:
    using TTime = TSoundContract::TTime;

    TSoundCore(TSoundOutput &AOutput, QString AOutputName,
               TSoundContract::THealth AHealth = TSoundContract::THealth::Answering,
               TSoundClock &AClock = SteadySoundClock());

    // Sounds a tone through the output and returns once it has sounded, or
    // at its deadline at the latest. Takes the output's lock itself; called
    // without it.
    void Beep(int AFrequencyHz, int ADurationMs);

    // The rest with the output's lock held.
    TSoundContract &Contract() { return FContract; }
    // Asks the output whether it answers, when the contract wants that.
    void AskIfDue();
    // The fanfare is asked for now: it starts, or it is held until the
    // output answers, if it does in time. Gives whether the output is gone.
    bool FanfareAsked();
    // The output has shown that it answers (AToneDeadline: a tone reported
    // played, whose beep's deadline that was): a beep waiting for that goes
    // on, and a fanfare held for it starts if it is not too late.
    void Answered(TTime AToneDeadline = TTime::max());
    // A question came back without an answer; a beep waiting for it goes on.
    void NoAnswer();
    // The output could not be opened, tried from AOpening on; a beep waiting
    // for an answer goes on.
    void OpenFailed(TTime AOpening);
    // The connection to the output is gone.
    void Lost();
    TSoundClock &Clock() { return FClock; }

private:
    class TLocked;
    // Wakes a beep that waits for the output's answer.
    void Told();

    TSoundOutput &FOutput;
    TSoundClock &FClock;
    TSoundContract FContract;
    // A beep that waits for the output to answer, told when it does.
    std::shared_ptr<TBeepWait> FAwaitingAnswer;
    // When the last question went.
    TTime FLastAsked{};
    // When the output was asked again after an opening that failed only
    // after it hung, until it answers.
    std::optional<TTime> FAskedAfterHang;
};
