// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "rules/SoundSchedule.h"

#include "rules/Tone.h"

#include <QtEndian>

#include <algorithm>
#include <utility>

namespace {

using TNs = std::chrono::nanoseconds;
constexpr qint64 NsPerSecond = 1000000000;

TNs Ms(int AMs)
{
    return std::chrono::milliseconds(AMs);
}

} // namespace

TSoundSchedule::TSoundSchedule(TSoundStreamOutput &AOutput, int ASampleRate, int AChannels, QString AOutputName,
                               TSoundClock &AClock)
    : FOutput(AOutput), FClock(AClock), FSampleRate(std::max(1, ASampleRate)),
      FChannels(std::clamp(AChannels, 1, MaxChannels)), FOutputName(std::move(AOutputName))
{
}

// --- The clock's side ---

void TSoundSchedule::Beep(int AFrequencyHz, int ADurationMs)
{
    if (ADurationMs <= 0)
        return;
    std::unique_lock<std::mutex> lock(FMutex);
    const TTime called = FClock.Now();
    DropLate(called);
    ForgetEnded(called);
    TSound tone;
    tone.Serial = ++FLastSerial;
    tone.FrequencyHz = AFrequencyHz;
    tone.Pcm = ToneSamples(AFrequencyHz, ADurationMs, FSampleRate, FChannels);
    tone.Frames = tone.Pcm.size() / (2 * FChannels);
    tone.Due = std::max(called, TonesEnd());
    tone.StartBy = TSoundContract::ToneStartBy(called, ADurationMs);
    const TTime startBy = tone.StartBy;
    const TTime deadline = TSoundContract::BeepDeadline(called, ADurationMs);
    const TSerial serial = tone.Serial;
    RewriteFrom(tone.Due);
    FSounds.push_back(std::move(tone));
    // The tones ahead of it end too late for it to start in time.
    if (FSounds.back().Due > FSounds.back().StartBy) {
        Drop(FSounds.back(), "the tones before it end too late");
        return;
    }
    lock.unlock();
    FOutput.Nudge();
    lock.lock();
    const auto decided = [this, serial] {
        const TSound *sound = Find(serial);
        return sound == nullptr || sound->Started || sound->Dropped;
    };
    FClock.WaitUntil(lock, FChanged, startBy, decided);
    DropLate(FClock.Now());
    const TSound *sound = Find(serial);
    if (sound == nullptr || !sound->Started)
        return;
    const TTime ended = std::min(sound->End, deadline);
    lock.unlock();
    FClock.SleepUntil(ended);
}

void TSoundSchedule::PlayFanfare(const QByteArray &APcm)
{
    const qint64 frames = APcm.size() / (2 * FChannels);
    if (frames <= 0)
        return;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        const TTime asked = FClock.Now();
        DropLate(asked);
        ForgetEnded(asked);
        for (TSound &sound : FSounds)
            if (sound.Fanfare && !sound.Started && !sound.Dropped)
                sound.Dropped = true;
        TSound fanfare;
        fanfare.Serial = ++FLastSerial;
        fanfare.Fanfare = true;
        fanfare.Pcm = APcm;
        fanfare.Frames = frames;
        fanfare.Due = std::max(asked, TonesEnd());
        fanfare.StartBy = TSoundContract::FanfareStartBy(asked);
        RewriteFrom(fanfare.Due);
        FSounds.push_back(std::move(fanfare));
        if (FSounds.back().Due > FSounds.back().StartBy)
            Drop(FSounds.back(), "the tones before it end too late");
    }
    FOutput.Nudge();
}

void TSoundSchedule::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        for (TSound &sound : FSounds)
            if (!sound.Started)
                sound.Dropped = true;
        FChanged.notify_all();
    }
    FOutput.Nudge();
}

void TSoundSchedule::KeepAwake(bool AValue)
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FAwake = AValue;
    }
    FOutput.Nudge();
}

int TSoundSchedule::Misses()
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FMisses;
}

// --- The output's side ---

bool TSoundSchedule::MayOpen()
{
    std::lock_guard<std::mutex> lock(FMutex);
    const TTime now = FClock.Now();
    DropLate(now);
    if (FStream != TStream::None || !Wanted(now) || FStuck >= MaxStuckStreams)
        return false;
    if (FFailed && now < FFailedAt + Ms(OpenRetryMs))
        return false;
    FStream = TStream::Opening;
    return true;
}

void TSoundSchedule::Opened()
{
    std::lock_guard<std::mutex> lock(FMutex);
    FStream = TStream::Running;
    FFailed = false;
    FWritten = false;
    FLastAnswer = FClock.Now();
}

void TSoundSchedule::OpenFailed()
{
    std::lock_guard<std::mutex> lock(FMutex);
    FStream = TStream::None;
    FFailed = true;
    FFailedAt = FClock.Now();
}

bool TSoundSchedule::ShouldClose()
{
    std::lock_guard<std::mutex> lock(FMutex);
    const TTime now = FClock.Now();
    DropLate(now);
    ForgetEnded(now);
    if (FStream != TStream::Running || Wanted(now))
        return false;
    FStream = TStream::None;
    FWritten = false;
    ++FStuck;
    return true;
}

void TSoundSchedule::Closed()
{
    std::lock_guard<std::mutex> lock(FMutex);
    if (FStuck > 0)
        --FStuck;
}

void TSoundSchedule::StreamLost()
{
    std::lock_guard<std::mutex> lock(FMutex);
    FStream = TStream::None;
    FWritten = false;
}

TSoundSchedule::TTime TSoundSchedule::LookAgainAt()
{
    std::lock_guard<std::mutex> lock(FMutex);
    const TTime now = FClock.Now();
    DropLate(now);
    TTime at = TTime::max();
    for (const TSound &sound : FSounds) {
        if (sound.Dropped)
            continue;
        // A sound not started is dropped after its start-by; one playing
        // lets the stream sleep once it has ended.
        at = std::min(at, sound.Started ? sound.End : sound.StartBy + TNs(1));
    }
    if (FStream == TStream::Running && now < FLastEnd + Ms(SleepAfterMs))
        at = std::min(at, FLastEnd + Ms(SleepAfterMs));
    if (FStream == TStream::None && FFailed && Wanted(now))
        at = std::min(at, FFailedAt + Ms(OpenRetryMs));
    return at;
}

TSoundSchedule::TMix TSoundSchedule::Mix(TTime ANow, qint64 AQueuedFrames, TNs ALatency, qint16 *AOut, int AFrames,
                                         TFrame *ATrace)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FLastAnswer = ANow;
    if (FSaidStill)
        qCInfo(lcSound, "%s plays again", qPrintable(FOutputName));
    FSaidStill = false;
    const TTime heard = ANow + std::max(TNs(0), ALatency) + FramesLength(std::max<qint64>(0, AQueuedFrames));
    // The stream fell behind what was written, so that what it queues would
    // be heard stale, or a sound was asked for within what it queues: flushed,
    // and written afresh for the moment it will be heard.
    const bool rewrite = std::exchange(FRewrite, false);
    if (FWritten && AQueuedFrames > 0 && (rewrite || heard > FWrittenUntil + Ms(StaleMs))) {
        // What was flushed was never heard: a sound's frames from there on may
        // be written again, for their own moments.
        const TTime flushedFrom = FWrittenUntil - FramesLength(AQueuedFrames);
        for (TSound &sound : FSounds)
            if (sound.Started)
                sound.Written = std::min(sound.Written, std::max<qint64>(0, FramesWithin(flushedFrom - sound.Start)));
        FWritten = false;
        return TMix::FlushFirst;
    }
    if (AFrames <= 0)
        return TMix::Written;
    // Within StaleMs of where the last frames end, the stream goes on from
    // there, so that a stream's own small drift does not cut a sound into
    // pieces; otherwise from where it will be heard.
    const bool goesOn = FWritten && heard <= FWrittenUntil + Ms(StaleMs) && heard >= FWrittenUntil - Ms(StaleMs);
    const TTime from = goesOn ? FWrittenUntil : heard;
    const TTime to = from + FramesLength(std::max(0, AFrames));
    DropLate(ANow);
    StartWithin(from, to);
    for (int i = 0; i < AFrames; ++i) {
        const TTime moment = from + FramesLength(i);
        TFrame frame;
        frame.Moment = moment;
        qint32 mixed[MaxChannels] = {};
        bool sounding = false;
        for (TSound &sound : FSounds) {
            if (!sound.Started || sound.Dropped || moment < sound.Start || moment >= sound.End)
                continue;
            // A frame of a sound is written once: a stream reported ahead
            // of where it stands gets dither, not a sound's part again.
            const qint64 at = FramesWithin(moment - sound.Start);
            if (at < sound.Written || at >= sound.Frames)
                continue;
            sound.Written = at + 1;
            sounding = true;
            if (sound.Fanfare) {
                frame.Fanfare = sound.Serial;
            } else {
                frame.Tone = sound.Serial;
                frame.ToneFrame = at;
            }
            for (int c = 0; c < FChannels; ++c)
                mixed[c] += Sample(sound, at, c);
        }
        for (int c = 0; c < FChannels; ++c) {
            const qint32 value = sounding ? mixed[c] : Dither();
            AOut[qint64(i) * FChannels + c] = qint16(std::clamp<qint32>(value, -32768, 32767));
        }
        if (ATrace != nullptr)
            ATrace[i] = frame;
    }
    FWritten = true;
    FWrittenUntil = to;
    ForgetEnded(ANow);
    FChanged.notify_all();
    return TMix::Written;
}

bool TSoundSchedule::StandsStill()
{
    std::lock_guard<std::mutex> lock(FMutex);
    const TTime now = FClock.Now();
    const bool still = FStream == TStream::Running && Wanted(now) && now - FLastAnswer > Ms(AnswerMs);
    if (still && !FSaidStill)
        qCInfo(lcSound, "%s has not played for %d ms; its sounds are dropped until it does", qPrintable(FOutputName),
               AnswerMs);
    FSaidStill = FSaidStill || still;
    return still;
}

// --- Inside, the lock held ---

TNs TSoundSchedule::FramesLength(qint64 AFrames) const
{
    return TNs(AFrames * NsPerSecond / FSampleRate);
}

qint64 TSoundSchedule::FramesWithin(TNs ALength) const
{
    // The nearest frame: moments of a stream that went on and of one written
    // afresh lie on different grids.
    const qint64 scaled = ALength.count() * FSampleRate;
    return scaled >= 0 ? (scaled + NsPerSecond / 2) / NsPerSecond : -((-scaled + NsPerSecond / 2) / NsPerSecond);
}

TSoundSchedule::TSound *TSoundSchedule::Find(TSerial ASerial)
{
    for (TSound &sound : FSounds)
        if (sound.Serial == ASerial)
            return &sound;
    return nullptr;
}

TSoundSchedule::TTime TSoundSchedule::TonesEnd() const
{
    TTime end{};
    for (const TSound &sound : FSounds)
        if (!sound.Fanfare && !sound.Dropped)
            end = std::max(end, sound.Started ? sound.End : sound.Due + FramesLength(sound.Frames));
    return end;
}

bool TSoundSchedule::Wanted(TTime ANow) const
{
    if (FAwake || ANow < FLastEnd + Ms(SleepAfterMs))
        return true;
    return std::any_of(FSounds.begin(), FSounds.end(), [ANow](const TSound &ASound) {
        return !ASound.Dropped && (!ASound.Started || ASound.End > ANow);
    });
}

void TSoundSchedule::RewriteFrom(TTime ADue)
{
    // The stream queues frames written before this sound was asked for, for
    // moments from its due moment on.
    if (FWritten && ADue < FWrittenUntil)
        FRewrite = true;
}

void TSoundSchedule::DropLate(TTime ANow)
{
    for (TSound &sound : FSounds)
        if (!sound.Started && !sound.Dropped && ANow > sound.StartBy)
            Drop(sound, FStream == TStream::Running ? "the stream was behind" : "no stream ran");
}

void TSoundSchedule::Drop(TSound &ASound, const char *AWhy)
{
    ASound.Dropped = true;
    ++FMisses;
    if (ASound.Fanfare)
        qCInfo(lcSound, "the fanfare could not start in time on %s (%s); it is not played", qPrintable(FOutputName),
               AWhy);
    else
        qCInfo(lcSound, "a %d Hz tone could not start in time on %s (%s); it is not played", ASound.FrequencyHz,
               qPrintable(FOutputName), AWhy);
    FChanged.notify_all();
}

void TSoundSchedule::StartWithin(TTime AFrom, TTime ATo)
{
    // The end of the tones ahead, in the order they were asked for: no tone
    // starts before the one ahead of it has ended, and a fanfare starts after
    // the tones asked for before it.
    TTime toneFree = AFrom;
    for (TSound &sound : FSounds) {
        if (sound.Dropped)
            continue;
        if (sound.Started) {
            if (!sound.Fanfare)
                toneFree = std::max(toneFree, sound.End);
            continue;
        }
        // The first frame at or after the moment it may start.
        const TNs offset = std::max(TNs(0), std::max(sound.Due, toneFree) - AFrom);
        const TTime earliest = AFrom + FramesLength((offset.count() * FSampleRate + NsPerSecond - 1) / NsPerSecond);
        if (earliest > sound.StartBy) {
            Drop(sound, FStream == TStream::Running ? "the stream was behind" : "no stream ran");
            continue;
        }
        if (earliest >= ATo) {
            // Not within these frames: no tone after it starts yet either.
            if (!sound.Fanfare)
                return;
            continue;
        }
        sound.Started = true;
        sound.Start = earliest;
        sound.End = earliest + FramesLength(sound.Frames);
        FLastEnd = std::max(FLastEnd, sound.End);
        if (sound.Fanfare) {
            // A new fanfare replaces the one still playing.
            for (TSound &other : FSounds)
                if (other.Fanfare && other.Started && other.Serial != sound.Serial)
                    other.End = std::min(other.End, sound.Start);
        } else {
            toneFree = sound.End;
        }
    }
}

void TSoundSchedule::ForgetEnded(TTime ANow)
{
    FSounds.erase(std::remove_if(FSounds.begin(), FSounds.end(),
                                 [ANow](const TSound &ASound) {
                                     return ASound.Dropped || (ASound.Started && ASound.End <= ANow);
                                 }),
                  FSounds.end());
}

qint16 TSoundSchedule::Sample(const TSound &ASound, qint64 AFrame, int AChannel) const
{
    const qint64 at = (AFrame * FChannels + AChannel) * 2;
    return qFromLittleEndian<qint16>(reinterpret_cast<const uchar *>(ASound.Pcm.constData()) + at);
}

qint16 TSoundSchedule::Dither()
{
    // A linear congruential generator is noise enough for one bit.
    FNoise = FNoise * 1664525u + 1013904223u;
    return (FNoise & 0x80000000u) != 0 ? 1 : -1;
}
