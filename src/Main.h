// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Settings.h"
#include "rules/Duration.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QTimer;
class TSoundService;

namespace Ui {
class TfrmMain;
}

// The blind level table in use; filled when the clock window is created and
// refilled by an accepted settings dialog.
extern TDynamicIntegerArray BlindLevels;

enum class TClockState { Idle = 0, Running = 1, Paused = 2, Waiting = 3 };

class TfrmMain : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmMain(TSoundService &ASound, QWidget *AParent = nullptr);
    ~TfrmMain() override;
    Q_DISABLE_COPY_MOVE(TfrmMain)

    TClockState ClockState() const { return FClockState; }
    std::int32_t Level() const { return FLevel; }
    std::int32_t BlindRaise() const { return FBlindRaise; }
    TDuration LevelTime() const { return FLevelTime; }
    TDuration TimeLeft() const { return FTimeLeft; }
    bool AutoRestart() const { return FAutoRestart; }
    int SecondsWaited() const { return FSecondsWaited; }
    int FlashStep() const { return FFlashStep; }

signals:
    // Whether the screen must stay on: while the countdown runs and while the
    // clock waits after a raise. Sent when that changes.
    void KeepScreenAwake(bool AValue);

public slots:
    void lblBigBlindDblClick(Qt::MouseButtons AHeld);
    void lblBigBlindMouseDown(Qt::MouseButton AButton);
    void lblBigBlindMouseUp(Qt::MouseButton AButton);
    void btnStartClick();
    void btnResetClick();
    void btnSettingsClick();
    void tmTimeLeftTimer();
    void tmWaitTimer();
    void tmFlashTimer();

private:
    void FormCreate();
    void LoadBlindLevels(const QString &AText);
    void SetLevel(std::int32_t AIndex);
    void SetClockState(TClockState AState);
    void ShowTimeLeft(TDuration AValue);
    void SetClockRunning(bool AValue);
    void SetTimeLeft(TDuration AValue);
    void BeginLevel(bool ASameLevel);
    void StartClock();
    void SetWaiting(bool AValue);
    void Alert();
    void PlayRaiseSound();
    void UpdateOutputAwake();
    void ResetClock();
    void ShowSettings();

    std::unique_ptr<Ui::TfrmMain> FUi;
    TSoundService &FSound;
    QTimer *FTimeLeftTimer;
    QTimer *FWaitTimer;
    QTimer *FFlashTimer;

    TDuration FLevelTime = 0;
    TDuration FTimeLeft = 0;
    std::int32_t FLevel = 0;
    std::int32_t FBlindRaise = StandardRaise;
    bool FAutoRestart = false;
    TClockState FClockState = TClockState::Idle;
    // Set while the right button is held down over the big blind figure.
    bool FStepDown = false;
    bool FKeepScreenAwake = false;
    bool FOutputAwake = false;
    int FSecondsWaited = 0;
    int FFlashStep = 0;
};

// The clock window, for as long as the program runs; empty until created.
extern TfrmMain *frmMain;
