// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcSound)

// What a beep and the fanfare promise, the same on every platform, and the
// decisions that keep the promise:
// - a beep returns when its tone has played, and never later than its length
//   and BeepGraceMs; a tone that could only start too late to end by then is
//   not played, so that two beeps never sound at once;
// - an output (a sound server, a sound device) that has not answered by a
//   beep's deadline is asked again, and the next beep waits for that answer
//   within its own deadline: a hiccup of half a second costs nothing but the
//   first tone;
// - one still silent after that second deadline is stalled: later beeps
//   return at once, and it is asked again and again until it answers;
// - one that plays but reports its tones played late (an output that buffers
//   deeply) is late: a beep then holds the caller for its tone's length only,
//   and the tone plays on, for at most PlayOnMs past its deadline;
// - a fanfare asked for while the output is in doubt plays if the output
//   answers within FanfareLateMs, and is dropped after that, so that it is
//   never taken for a new level end; one that stalls part-way is cut at its
//   length and PlayOnMs from when it started, never resumed seconds later;
// - at most MaxSoundsInside sounds may be inside an output that has not
//   answered since they went in; once it answers, every sound goes in again.
//
// It is driven by what a platform's output reports (a stream made, a device
// opened or not, a tone played, a question answered or not, a deadline
// reached) and talks to no sound system itself; it reads no clock either, so
// that a table can drive it. Not thread-safe: each service calls it under its
// own lock.
class TSoundContract
{
public:
    using TClock = std::chrono::steady_clock;
    using TTime = TClock::time_point;

    static constexpr int BeepGraceMs = 250;
    // How long the output may take to answer a question that needs no playback.
    static constexpr int AnswerMs = 250;
    // How late a fanfare may start.
    static constexpr int FanfareLateMs = 2000;
    // How long a sound may play on past the moment it was due to end: an
    // output that buffers deeply reports a tone played about 2 s late, and
    // keeps both tones of an alert with this.
    static constexpr int PlayOnMs = 2500;
    // Sounds that may be inside an output that has not answered since they
    // went in (on Windows, each is a thread that a hung driver may keep).
    static constexpr int MaxSoundsInside = 8;
    // Past that, one more sound tries the output this often, so that an
    // output the person picks meanwhile is found.
    static constexpr int RetryInsideMs = 60000;
    // Sounds that may be inside the output at all, answered or not: an
    // output that opens but then hangs (in closing, say) keeps each sound
    // for good, and an answer does not write those off.
    static constexpr int MaxSoundsInsideInAll = 4 * MaxSoundsInside;
    // A late output that does not say when a tone started: it is taken to
    // start this long after the output had it (its stream's buffer and the
    // output's own).
    static constexpr int LateStartMs = 80;

    enum class THealth {
        // Sounds are sent as they come.
        Answering,
        // It plays what it is sent but reports tones played past their
        // deadlines: a beep holds the caller for its tone only.
        Late,
        // It has missed a deadline and has been asked again; the next beep
        // waits for the answer.
        Doubtful,
        // It missed two deadlines in a row: beeps return at once until it answers.
        Stalled,
        // There is none, or the connection to it is lost; the service connects
        // again by itself.
        Gone
    };

    enum class TBeep {
        // Send the tone and wait for its report, until BeepHoldUntil.
        Play,
        // Wait, until the deadline, for the output to answer; play if it does.
        AwaitAnswer,
        // Return at once; nothing sounds.
        Skip
    };

    // Which sounds went in since the output last answered.
    using TEntry = std::uint64_t;

    // AOutput names the output in the log: "the sound server".
    explicit TSoundContract(QString AOutput, THealth AHealth = THealth::Answering);

    // The latest a beep asked for at ACalled returns.
    static TTime BeepDeadline(TTime ACalled, int ADurationMs);
    // The latest its tone may start: one that started later would still
    // sound when the next beep starts.
    static TTime ToneStartBy(TTime ACalled, int ADurationMs);
    // When a tone still playing is cut.
    static TTime ToneStopAt(TTime ACalled, int ADurationMs);
    // The latest a fanfare asked for at AAsked may start.
    static TTime FanfareStartBy(TTime AAsked);
    // When a fanfare of ALengthMs that started at AStarted and still plays is cut.
    static TTime FanfareStopAt(TTime AStarted, int ALengthMs);

    THealth Health() const { return FHealth; }
    // Whether sounds are sent to the output as they come.
    bool Answers() const { return FHealth == THealth::Answering || FHealth == THealth::Late; }

    TBeep BeepAsked(TTime ANow);
    // Whether a beep that plays holds its caller only for its tone's length
    // from when the output reported the tone started (a late output), rather
    // than until the tone is reported played.
    bool HoldsForToneOnly() const { return FHealth == THealth::Late; }
    // How long a beep holds its caller once its tone started at AStarted:
    // for the tone's length, never past the beep's deadline.
    static TTime ToneHeardBy(TTime ACalled, TTime AStarted, int ADurationMs);
    // The same for a late output that had the tone at AHanded.
    static TTime LateToneHeardBy(TTime ACalled, TTime AHanded, int ADurationMs);
    // A beep's deadline came without its tone reported played. AOpened: the
    // output had made its stream or opened for it, so it answers, only late
    // (an output that buffers deeply reports a tone played seconds later).
    // A beep that awaited an answer and got none reports here too.
    void BeepMissed(TTime ANow, bool AOpened);
    // A tone was reported played; ADeadline was its beep's. Gives what
    // Answered gives.
    std::optional<TTime> TonePlayed(TTime ANow, TTime ADeadline);
    // Whether the fanfare asked for now starts at once; otherwise it is held
    // until the output answers, for FanfareLateMs.
    bool FanfareAsked(TTime ANow);
    // The output showed that it answers: a stream made, the device opened, a
    // tone reported played, a question answered, a connection made. Gives,
    // when a held fanfare is to start now, the latest it may start.
    std::optional<TTime> Answered(TTime ANow);
    // A question came back without an answer (given up on by the sound
    // library, or it failed).
    void NoAnswer(TTime ANow);
    // The output could not be opened: in doubt, and asked again, at once;
    // the second time in a row, stalled.
    void OpenFailed(TTime ANow);
    // The connection to the output is gone.
    void Lost();

    // Whether the output is to be asked now whether it answers: it is in
    // doubt and no question asked within AnswerMs is on its way.
    bool ShouldAsk(TTime ANow) const;
    void Asked(TTime ANow);

    // Whether one more sound may go into the output now; says so in the log,
    // once, when it may not.
    bool MayEnter(TTime ANow);
    // A sound went in; give its entry back to Left when it comes out.
    TEntry Entered(TTime ANow);
    void Left(TEntry AEntry);
    // The sounds inside that went in since the output last answered.
    int Inside() const { return FInside; }

private:
    bool QuestionOverdue(TTime ANow) const;
    void SetHealth(THealth AHealth);

    QString FOutput;
    THealth FHealth;
    bool FAsking = false;
    TTime FAskedAt{};
    // A beep's tone is late though its stream was made: asked whether the
    // output answers at all.
    bool FUnsure = false;
    bool FFanfareHeld = false;
    TTime FFanfareAsked{};
    TEntry FGeneration = 1;
    int FInside = 0;
    int FInsideInAll = 0;
    TTime FLastEntered{};
    bool FWarnedInside = false;
};
