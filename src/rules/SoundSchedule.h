// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The sound schedule and its mixer: the sounds to play, each due at a moment
// of the clock, and the samples of one running stream, given for the moment
// they will be heard.
//
// Words, each meaning one thing:
// - moment: a point on the clock the schedule is given (the steady clock, or
//   in tests the test's own).
// - stream: the one playback stream an output keeps running on the default
//   device from the wake-up until SleepAfterMs after the last sound played.
// - wake-up: the stream running before an alert, so that an output that sleeps
//   when idle is awake when the first tone is due.
// - sound: a tone or the fanfare, in the stream's format, with its due moment
//   and its start-by. It starts at its due moment or as soon after as the
//   stream can be heard, never before the tone ahead of it has ended.
// - start-by: the latest moment a sound may start; one that cannot is
//   dropped, and the drop is a miss, said in the log.
// - heard moment: when a frame written now will sound, from the stream's
//   queued frames and its latency, as the output reports them.
// - stale: a frame heard more than StaleMs after its moment. The mixer never
//   writes one: the part of a sound whose moment has passed is skipped, and
//   frames the output still queues when its stream fell behind are flushed.
// - dither: what the stream carries where no sound plays: one least
//   significant bit of noise, never digital zero, which some receivers take
//   for the end of sound and sleep on.
// - answer: the output asking for samples; its stream moves.
// - stuck: a stream the output has begun to close and whose closing has not
//   come back (a hung driver); at most MaxStuckStreams, then nothing opens.
//
// Every decision is taken here, on the clock the schedule is given: when a
// stream is wanted and when it may sleep, when a failed opening is tried
// again, whether a sound is too late to start, when it ends, and how long a
// beep holds its caller. An output only opens, feeds what Mix gives it,
// reports where its stream stands, and closes.

#include "rules/SoundCore.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// What an output does for the schedule.
class TSoundStreamOutput
{
public:
    virtual ~TSoundStreamOutput() = default;
    // What the schedule wants of the stream may have changed: the output looks
    // at MayOpen, ShouldClose and LookAgainAt soon, on its own thread. Called
    // without the schedule's lock.
    virtual void Nudge() = 0;
};

class TSoundSchedule
{
public:
    using TTime = TSoundContract::TTime;
    using TSerial = std::uint32_t;

    // A frame heard later than this after its moment is stale.
    static constexpr int StaleMs = 20;
    // A failed opening is tried again after this while a stream is wanted.
    static constexpr int OpenRetryMs = 250;
    // A running stream that has not asked for samples for this long stands still.
    static constexpr int AnswerMs = TSoundContract::AnswerMs;
    static constexpr int MaxStuckStreams = TSoundContract::MaxSoundsInside;
    // The stream sleeps this long after the last sound has ended, so that an
    // alert's tones and its fanfare, each asked for when the one before has
    // ended, share it.
    static constexpr int SleepAfterMs = 1000;
    // The most channels a stream may have; more are taken as this many.
    static constexpr int MaxChannels = 8;

    enum class TMix {
        // AFrames frames were written.
        Written,
        // What the stream still queues is not to be heard: it would be heard
        // stale, or a sound is now due within it. The output drops it (a
        // flush) and asks again with nothing queued. Nothing was written.
        FlushFirst
    };

    // What one frame that Mix wrote holds, for the tests and the log. Sounds
    // are numbered from 1 in the order they were asked for; 0 is none.
    struct TFrame
    {
        TTime Moment{};
        TSerial Tone = 0;
        qint64 ToneFrame = 0;
        TSerial Fanfare = 0;
    };

    // ASampleRate and AChannels: the stream's format, which the fanfare's
    // samples must be in. AOutputName names the output in the log.
    TSoundSchedule(TSoundStreamOutput &AOutput, int ASampleRate, int AChannels, QString AOutputName,
                   TSoundClock &AClock = SteadySoundClock());

    // --- The clock's side (any thread but the output's) ---

    // Schedules a tone after every tone already scheduled and returns when
    // the schedule says it has ended: never later than its length and
    // BeepGraceMs, and at its start-by if it could not start.
    void Beep(int AFrequencyHz, int ADurationMs);
    // Schedules the fanfare (interleaved 16-bit samples in the stream's
    // format) after the tones already scheduled; it replaces one still
    // playing when it starts, and one not yet started at once. Returns at once.
    void PlayFanfare(const QByteArray &APcm);
    // Removes every sound not started yet; what plays already plays on.
    void Cancel();
    // Keeps a stream running while AValue holds, sounds or none.
    void KeepAwake(bool AValue);
    // Sounds dropped because they could not start by their start-by.
    int Misses();

    // --- The output's side ---

    // Whether the output is to open a stream now: one is wanted, none is open
    // or opening, a failed opening is OpenRetryMs behind, and fewer than
    // MaxStuckStreams are stuck. Gives true once: the stream is then opening.
    bool MayOpen();
    // The stream opening is running; its first Mix comes next.
    void Opened();
    // The opening failed; tried again after OpenRetryMs while wanted.
    void OpenFailed();
    // Whether the output is to close its running stream now: nothing is
    // wanted of it any more. Gives true once: the stream is then closing,
    // stuck until Closed.
    bool ShouldClose();
    void Closed();
    // The stream was taken down (by the server, by the device): gone, and
    // opened again while wanted.
    void StreamLost();
    // The next moment at which MayOpen or ShouldClose may change by time
    // alone; TTime::max() for none.
    TTime LookAgainAt();
    // Writes AFrames frames into AOut (interleaved, the stream's channels): at
    // ANow the stream queues AQueuedFrames frames not heard yet, and sounds
    // ALatency after those. ATrace, if given, gets what each frame holds.
    TMix Mix(TTime ANow, qint64 AQueuedFrames, std::chrono::nanoseconds ALatency, qint16 *AOut, int AFrames,
             TFrame *ATrace = nullptr);
    // Whether the running stream has not answered for AnswerMs.
    bool StandsStill();

    TSoundClock &Clock() { return FClock; }

private:
    struct TSound
    {
        TSerial Serial = 0;
        bool Fanfare = false;
        int FrequencyHz = 0;
        QByteArray Pcm;
        qint64 Frames = 0;
        TTime Due{};
        TTime StartBy{};
        bool Started = false;
        TTime Start{};
        // A fanfare replaced by a newer one ends when the newer one starts.
        TTime End{};
        // Its frames written so far (a flush takes the unheard ones back).
        qint64 Written = 0;
        bool Dropped = false;
    };
    enum class TStream { None, Opening, Running };

    std::chrono::nanoseconds FramesLength(qint64 AFrames) const;
    qint64 FramesWithin(std::chrono::nanoseconds ALength) const;
    TSound *Find(TSerial ASerial);
    // The end of the last tone still to sound, as far as it is known.
    TTime TonesEnd() const;
    bool Wanted(TTime ANow) const;
    // Drops the sounds that can no longer start by their start-by at ANow.
    void DropLate(TTime ANow);
    // A sound due at ADue was asked for: what the stream queues from then on
    // is written again.
    void RewriteFrom(TTime ADue);
    void Drop(TSound &ASound, const char *AWhy);
    // Decides which sounds start within the frames of [AFrom, ATo).
    void StartWithin(TTime AFrom, TTime ATo);
    void ForgetEnded(TTime ANow);
    qint16 Sample(const TSound &ASound, qint64 AFrame, int AChannel) const;
    qint16 Dither();

    TSoundStreamOutput &FOutput;
    TSoundClock &FClock;
    const int FSampleRate;
    const int FChannels;
    const QString FOutputName;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<TSound> FSounds;
    TSerial FLastSerial = 0;
    bool FAwake = false;
    // The end of the last sound that started.
    TTime FLastEnd{};
    int FMisses = 0;
    TStream FStream = TStream::None;
    bool FFailed = false;
    TTime FFailedAt{};
    int FStuck = 0;
    TTime FLastAnswer{};
    bool FSaidStill = false;
    // The moment the last frame written is to be heard at, while the stream runs.
    bool FWritten = false;
    TTime FWrittenUntil{};
    bool FRewrite = false;
    std::uint32_t FNoise = 0x9e3779b9u;
};
