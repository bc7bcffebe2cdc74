#include "rules/SoundContract.h"

#include <utility>

Q_LOGGING_CATEGORY(lcSound, "blindvakten.sound")

TSoundContract::TSoundContract(QString AOutput, THealth AHealth) : FOutput(std::move(AOutput)), FHealth(AHealth) {}

TSoundContract::TTime TSoundContract::BeepDeadline(TTime ACalled, int ADurationMs)
{
    return ACalled + std::chrono::milliseconds(ADurationMs + BeepGraceMs);
}

TSoundContract::TTime TSoundContract::FanfareStartBy(TTime AAsked)
{
    return AAsked + std::chrono::milliseconds(FanfareLateMs);
}

TSoundContract::TBeep TSoundContract::BeepAsked(TTime ANow)
{
    switch (FHealth) {
    case THealth::Gone:
    case THealth::Stalled:
        return TBeep::Skip;
    case THealth::Doubtful:
        // Its second chance is a beep that comes while the question is
        // fresh; one long after finds it silent still.
        if (QuestionOverdue(ANow)) {
            SetHealth(THealth::Stalled);
            return TBeep::Skip;
        }
        return TBeep::AwaitAnswer;
    case THealth::Answering:
        break;
    }
    // A late tone whose question has gone unanswered: the output may hang
    // after all, and this beep gives it its second chance.
    if (FUnsure && QuestionOverdue(ANow)) {
        SetHealth(THealth::Doubtful);
        return TBeep::AwaitAnswer;
    }
    return TBeep::Play;
}

void TSoundContract::BeepMissed(TTime ANow, bool AOpened)
{
    switch (FHealth) {
    case THealth::Gone:
    case THealth::Stalled:
        return;
    case THealth::Doubtful:
        // The second deadline in a row.
        if (!AOpened)
            SetHealth(THealth::Stalled);
        return;
    case THealth::Answering:
        if (AOpened)
            FUnsure = true;
        else if (FUnsure && QuestionOverdue(ANow))
            // Asked already, after a tone that came late, and still silent:
            // this was its second chance.
            SetHealth(THealth::Stalled);
        else
            SetHealth(THealth::Doubtful);
        return;
    }
}

bool TSoundContract::FanfareAsked(TTime ANow)
{
    if (FHealth == THealth::Answering && !(FUnsure && QuestionOverdue(ANow))) {
        FFanfareHeld = false;
        return true;
    }
    FFanfareHeld = true;
    FFanfareAsked = ANow;
    return false;
}

std::optional<TSoundContract::TTime> TSoundContract::Answered(TTime ANow)
{
    FAsking = false;
    FUnsure = false;
    SetHealth(THealth::Answering);
    if (!FFanfareHeld)
        return std::nullopt;
    FFanfareHeld = false;
    const TTime startBy = FanfareStartBy(FFanfareAsked);
    if (ANow > startBy)
        return std::nullopt;
    return startBy;
}

void TSoundContract::NoAnswer(TTime)
{
    FAsking = false;
    if (FHealth != THealth::Gone)
        SetHealth(THealth::Stalled);
}

void TSoundContract::Lost()
{
    FAsking = false;
    FUnsure = false;
    SetHealth(THealth::Gone);
}

bool TSoundContract::ShouldAsk(TTime ANow) const
{
    const bool wanted = FHealth == THealth::Doubtful || FHealth == THealth::Stalled
        || (FHealth == THealth::Answering && FUnsure);
    return wanted && (!FAsking || QuestionOverdue(ANow));
}

void TSoundContract::Asked(TTime ANow)
{
    FAsking = true;
    FAskedAt = ANow;
}

bool TSoundContract::QuestionOverdue(TTime ANow) const
{
    return FAsking && ANow - FAskedAt > std::chrono::milliseconds(AnswerMs);
}

void TSoundContract::SetHealth(THealth AHealth)
{
    if (AHealth == FHealth)
        return;
    const THealth before = FHealth;
    FHealth = AHealth;
    switch (AHealth) {
    case THealth::Doubtful:
        qCInfo(lcSound, "%s has not answered in time; asking it again", qPrintable(FOutput));
        break;
    case THealth::Stalled:
        qCInfo(lcSound, "%s does not answer; sounds are skipped until it does", qPrintable(FOutput));
        break;
    case THealth::Answering:
        if (before == THealth::Stalled)
            qCInfo(lcSound, "%s answers again", qPrintable(FOutput));
        else if (before == THealth::Doubtful)
            qCInfo(lcSound, "%s answered after all", qPrintable(FOutput));
        break;
    case THealth::Gone:
        break;
    }
}
