// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "rules/SoundContract.h"

#include <algorithm>
#include <utility>

// Its debug lines (when each tone started) are for tests and for finding a
// fault; only from info up by default.
Q_LOGGING_CATEGORY(lcSound, "blindvakten.sound", QtInfoMsg)

namespace {

std::chrono::milliseconds Ms(int AMs)
{
    return std::chrono::milliseconds(AMs);
}

} // namespace

TSoundContract::TSoundContract(QString AOutput, THealth AHealth) : FOutput(std::move(AOutput)), FHealth(AHealth) {}

TSoundContract::TTime TSoundContract::BeepDeadline(TTime ACalled, int ADurationMs)
{
    return ACalled + Ms(ADurationMs + BeepGraceMs);
}

TSoundContract::TTime TSoundContract::ToneStartBy(TTime ACalled, int ADurationMs)
{
    return BeepDeadline(ACalled, ADurationMs) - Ms(ADurationMs);
}

TSoundContract::TTime TSoundContract::ToneStopAt(TTime ACalled, int ADurationMs)
{
    return BeepDeadline(ACalled, ADurationMs) + Ms(PlayOnMs);
}

TSoundContract::TTime TSoundContract::LateToneHeardBy(TTime ACalled, TTime AHanded, int ADurationMs)
{
    return ToneHeardBy(ACalled, AHanded + Ms(LateStartMs), ADurationMs);
}

TSoundContract::TTime TSoundContract::FanfareStartBy(TTime AAsked)
{
    return AAsked + Ms(FanfareLateMs);
}

TSoundContract::TTime TSoundContract::FanfareStopAt(TTime AStarted, int ALengthMs)
{
    return AStarted + Ms(ALengthMs + PlayOnMs);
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
    case THealth::Late:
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

TSoundContract::TTime TSoundContract::ToneHeardBy(TTime ACalled, TTime AStarted, int ADurationMs)
{
    return std::min(BeepDeadline(ACalled, ADurationMs), AStarted + Ms(ADurationMs));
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
    case THealth::Late:
        if (AOpened) {
            // It took the tone: it plays, and reports late. Whether it
            // answers at all is asked once.
            FUnsure = true;
            SetHealth(THealth::Late);
        } else if (FUnsure && QuestionOverdue(ANow)) {
            // Asked already, after a tone that came late, and still silent:
            // this was its second chance.
            SetHealth(THealth::Stalled);
        } else {
            SetHealth(THealth::Doubtful);
        }
        return;
    }
}

std::optional<TSoundContract::TTime> TSoundContract::TonePlayed(TTime ANow, TTime ADeadline)
{
    if (FHealth == THealth::Late && ANow <= ADeadline)
        SetHealth(THealth::Answering);
    return Answered(ANow);
}

bool TSoundContract::FanfareAsked(TTime ANow)
{
    if (Answers() && !(FUnsure && QuestionOverdue(ANow))) {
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
    // An answer does not say that tones are reported in time: a late output
    // stays late until a tone is.
    if (FHealth != THealth::Late)
        SetHealth(THealth::Answering);
    // What went in before it answered is written off: a sound stuck in a
    // driver for good no longer holds back the sounds of an output that works.
    ++FGeneration;
    FInside = 0;
    FWarnedInside = false;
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

void TSoundContract::OpenFailed(TTime ANow)
{
    FAsking = false;
    switch (FHealth) {
    case THealth::Answering:
    case THealth::Late:
        // A default output changing under the clock can fail one opening:
        // asked again, and the next beep waits for that.
        SetHealth(THealth::Doubtful);
        return;
    case THealth::Doubtful:
        SetHealth(THealth::Stalled);
        return;
    case THealth::Stalled:
    case THealth::Gone:
        NoAnswer(ANow);
        return;
    }
}

void TSoundContract::Lost()
{
    FAsking = false;
    FUnsure = false;
    SetHealth(THealth::Gone);
}

bool TSoundContract::ShouldAsk(TTime ANow) const
{
    const bool wanted = FHealth == THealth::Doubtful || FHealth == THealth::Stalled || (Answers() && FUnsure);
    return wanted && (!FAsking || QuestionOverdue(ANow));
}

void TSoundContract::Asked(TTime ANow)
{
    FAsking = true;
    FAskedAt = ANow;
}

bool TSoundContract::MayEnter(TTime ANow)
{
    if ((FInside < MaxSoundsInside && FInsideInAll < MaxSoundsInsideInAll) || ANow - FLastEntered >= Ms(RetryInsideMs))
        return true;
    if (!FWarnedInside)
        qCWarning(lcSound, "%s holds %d of our sounds; sounds are skipped until it lets one go or answers",
                  qPrintable(FOutput), FInsideInAll);
    FWarnedInside = true;
    return false;
}

TSoundContract::TEntry TSoundContract::Entered(TTime ANow)
{
    ++FInside;
    ++FInsideInAll;
    FLastEntered = ANow;
    return FGeneration;
}

void TSoundContract::Left(TEntry AEntry)
{
    if (FInsideInAll > 0)
        --FInsideInAll;
    if (AEntry == FGeneration && FInside > 0)
        --FInside;
    if (FInside < MaxSoundsInside && FInsideInAll < MaxSoundsInsideInAll)
        FWarnedInside = false;
}

bool TSoundContract::QuestionOverdue(TTime ANow) const
{
    return FAsking && ANow - FAskedAt > Ms(AnswerMs);
}

void TSoundContract::SetHealth(THealth AHealth)
{
    if (AHealth == FHealth)
        return;
    const THealth before = FHealth;
    FHealth = AHealth;
    switch (AHealth) {
    case THealth::Late:
        qCInfo(lcSound, "%s reports sounds played late; a beep holds the clock for its tone only", qPrintable(FOutput));
        break;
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
        else if (before == THealth::Late)
            qCInfo(lcSound, "%s reports sounds in time again", qPrintable(FOutput));
        break;
    case THealth::Gone:
        break;
    }
}
