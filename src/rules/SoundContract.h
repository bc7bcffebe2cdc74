#pragma once

#include <QLoggingCategory>
#include <QString>

#include <chrono>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcSound)

// What a beep and the fanfare promise, the same on every platform, and the
// decisions that keep the promise:
// - a beep returns when its tone has played, and never later than its length
//   and BeepGraceMs;
// - an output (a sound server, a sound device) that has not answered by a
//   beep's deadline is asked again, and the next beep waits for that answer
//   within its own deadline: a hiccup of half a second costs nothing but the
//   first tone;
// - one still silent after that second deadline is stalled: later beeps
//   return at once, and it is asked again and again until it answers;
// - a fanfare asked for while the output is in doubt plays if the output
//   answers within FanfareLateMs, and is dropped after that, so that it is
//   never taken for a new level end.
//
// It is driven by what a platform's service reports (a stream made, a device
// opened, a tone played, a question answered or not, a deadline reached) and
// talks to no sound system itself; it reads no clock either, so that a table
// can drive it. Not thread-safe: each service calls it under its own lock.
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

    enum class THealth {
        // Sounds are sent as they come.
        Answering,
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
        // Send the tone and wait for its report, until the deadline.
        Play,
        // Wait, until the deadline, for the output to answer; play if it does.
        AwaitAnswer,
        // Return at once.
        Skip
    };

    // AOutput names the output in the log: "the sound server".
    explicit TSoundContract(QString AOutput, THealth AHealth = THealth::Answering);

    // The latest a beep asked for at ACalled returns.
    static TTime BeepDeadline(TTime ACalled, int ADurationMs);
    // The latest a fanfare asked for at AAsked may start.
    static TTime FanfareStartBy(TTime AAsked);

    THealth Health() const { return FHealth; }
    TBeep BeepAsked(TTime ANow);
    // A beep's deadline came without its tone reported played. AOpened: the
    // output had made its stream or opened for it, so it answers, only late
    // (an output that buffers deeply reports a tone played seconds later).
    // A beep that awaited an answer and got none reports here too.
    void BeepMissed(TTime ANow, bool AOpened);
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
    // The connection to the output is gone.
    void Lost();

    // Whether the output is to be asked now whether it answers: it is in
    // doubt and no question asked within AnswerMs is on its way.
    bool ShouldAsk(TTime ANow) const;
    void Asked(TTime ANow);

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
};
