// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/SoundService.h"
#include "rules/SoundCore.h"
#include "rules/Wave.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <chrono>
#include <list>
#include <memory>

struct pa_context;
struct pa_mainloop_api;
struct pa_operation;
struct pa_server_info;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;
struct TClip;

// The sounds, sent straight to the desktop's sound server through libpulse,
// which PulseAudio and PipeWire's pulse server both speak. libpulse runs its
// own thread; every sound is a stream of its own on the server's default
// output at the moment it starts, so sound follows whatever output the person
// picks or plugs in.
//
// Nothing the server does can hold the clock: a beep waits for the server's
// word that its tone has played, but never more than its length and
// BeepGraceMs, and the tone plays on past that. When to wait, skip or ask
// again is TSoundCore's: this only plays, and reports what the server did. A lost server is connected to again by
// itself, every ReconnectMs.
class TSoundServicePulse : public QObject, public TSoundService, private TSoundOutput
{
    Q_OBJECT

public:
    static constexpr int BeepGraceMs = TSoundContract::BeepGraceMs;
    static constexpr int ReconnectMs = 500;

    explicit TSoundServicePulse(QObject *AParent = nullptr);
    ~TSoundServicePulse() override;
    Q_DISABLE_COPY_MOVE(TSoundServicePulse)

    void Beep(int AFrequencyHz, int ADurationMs) override;
    void PlaySound(const QString &AName) override;

    // Starts the connection to the sound server, once; the first sound does
    // it if nothing did before.
    void Prepare() override;
    // Plays silence on the default output while AValue holds, so that an
    // output that sleeps when idle is awake for the next alert.
    void KeepOutputAwake(bool AValue) override;
    // Whether a sound asked for now would be sent to a server.
    bool HasAudioOutput();
    TSoundContract::THealth Health();
    // How many sounds the service still has a stream for: neither played,
    // cut nor failed yet. One given up on before the server made its stream
    // counts until the server makes it and it is taken down.
    int SoundStreams();
    // How many times reaching the server has failed so far.
    int FailedConnects() const { return FFailedConnects; }

private:
    // All of these run on libpulse's thread, or with its lock held.
    void Connect();
    void DropContext();
    void ScheduleReconnect();
    void DropProbe();
    // What the core asks of the output.
    void Lock() override;
    void Unlock() override;
    bool SendTone(const std::shared_ptr<TBeepWait> &AWait) override;
    bool Ask() override;
    void StartFanfare(TSoundContract::TTime AStartBy) override;
    void NoOutput() override;
    TClip *StartClip(const TWaveFormat &AFormat, const QByteArray &APcm, bool AFanfare,
                     std::shared_ptr<TBeepWait> AWait, std::chrono::steady_clock::time_point AStartBy,
                     std::chrono::steady_clock::time_point ADeadline);
    void CutAt(TClip *AClip);
    void StartWake();
    void DropWake();
    void RetryWake();
    void DropWakeRetry();
    void Feed(TClip *AClip);
    void FinishClip(TClip *AClip);

    static void OnContextState(pa_context *AContext, void *AService);
    static void OnReconnect(pa_mainloop_api *AApi, pa_time_event *AEvent, const struct timeval *ATime, void *AService);
    static void OnServerAnswer(pa_context *AContext, const pa_server_info *AInfo, void *AService);

    void WarnNoServerOnce();

    pa_threaded_mainloop *FLoop = nullptr;
    pa_context *FContext = nullptr;
    pa_time_event *FReconnect = nullptr;
    pa_operation *FProbe = nullptr;
    pa_stream *FWake = nullptr;
    pa_time_event *FWakeRetry = nullptr;
    bool FWantAwake = false;
    std::list<std::unique_ptr<TClip>> FClips;
    TSoundCore FCore{*this, QStringLiteral("the sound server"), TSoundContract::THealth::Gone};
    std::atomic<int> FFailedConnects{0};
    bool FWasLost = false;
    // The GUI thread's own.
    bool FWarned = false;
    TWaveFormat FFanfareFormat;
    QByteArray FFanfare;
};
