// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Main.h"

#include "rules/Alert.h"
#include "ui/DesignLook.h"
#include "ui/LeftFollowsPointer.h"
#include "platform/SoundService.h"
#include "ui_Main.h"

#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QTimer>

#include <limits>

TDynamicIntegerArray BlindLevels;
TfrmMain *frmMain = nullptr;

namespace {

constexpr int DesignedLeft = 192;
constexpr int DesignedTop = 114;
constexpr int CountdownIntervalMs = 1000;
constexpr int WaitIntervalMs = 1000;
constexpr int FlashIntervalMs = 100;
// A flash is this many colour changes, lime first, ending on the normal green.
constexpr int FlashChanges = 12;
// The window icon's sizes, all drawn from res/blindvakten.svg (tools/make_icons.sh).
constexpr int WindowIconSizes[] = {16, 24, 32, 48, 256};
const QString RaiseSoundName = QLatin1String(AlertFanfare);

QTimer *MakeTimer(QObject *AParent, const QString &AName, int AIntervalMs)
{
    auto *timer = new QTimer(AParent);
    timer->setObjectName(AName);
    timer->setInterval(AIntervalMs);
    // Each tick is scheduled from the previous one's due time, so a countdown
    // does not drift by the lateness of its ticks.
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
}

// Enabling a running timer leaves its schedule alone; only a stopped timer
// starts, with its first tick one whole interval later.
void SetTimerEnabled(QTimer *ATimer, bool AEnabled)
{
    if (!AEnabled)
        ATimer->stop();
    else if (!ATimer->isActive())
        ATimer->start();
}

QString StartCaption(TClockState AState)
{
    switch (AState) {
    case TClockState::Running:
        return QStringLiteral("Pausa");
    case TClockState::Waiting:
        return QStringLiteral("Fortsätt");
    case TClockState::Idle:
    case TClockState::Paused:
        break;
    }
    return QStringLiteral("Starta");
}

// Shows a figure, and gives it to screen readers with its box's caption.
void ShowFigure(QLabel *AFigure, const QGroupBox *ABox, const QString &AText)
{
    AFigure->setText(AText);
    AFigure->setAccessibleName(ABox->title() + QLatin1Char(' ') + AText);
}

} // namespace

TfrmMain::TfrmMain(TSoundService &ASound, QWidget *AParent)
    : QWidget(AParent), FUi(std::make_unique<Ui::TfrmMain>()), FSound(ASound),
      FTimeLeftTimer(MakeTimer(this, QStringLiteral("tmTimeLeft"), CountdownIntervalMs)),
      FWaitTimer(MakeTimer(this, QStringLiteral("tmWait"), WaitIntervalMs)),
      FFlashTimer(MakeTimer(this, QStringLiteral("tmFlash"), FlashIntervalMs))
{
    FUi->setupUi(this);
    ApplyDesignLook(this);
    // Square images for the square places a window's icon is shown in; the
    // designed 26 x 32 image would be stretched there.
    QIcon icon;
    for (const int size : WindowIconSizes)
        icon.addFile(QStringLiteral(":/icons/blindvakten-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    move(DesignedLeft, DesignedTop);

    connect(FUi->lblBigBlind, &TPanel::doubleClicked, this, &TfrmMain::lblBigBlindDblClick);
    connect(FUi->lblBigBlind, &TPanel::mousePressed, this, &TfrmMain::lblBigBlindMouseDown);
    connect(FUi->lblBigBlind, &TPanel::mouseReleased, this, &TfrmMain::lblBigBlindMouseUp);
    connect(FUi->btnStart, &TPanel::clicked, this, &TfrmMain::btnStartClick);
    connect(FUi->btnReset, &TPanel::clicked, this, &TfrmMain::btnResetClick);
    connect(FUi->btnSettings, &TPanel::clicked, this, &TfrmMain::btnSettingsClick);
    connect(FUi->lblTimeLeft, &TPanel::doubleClicked, this, &TfrmMain::btnSettingsClick);
    connect(FTimeLeftTimer, &QTimer::timeout, this, &TfrmMain::tmTimeLeftTimer);
    connect(FWaitTimer, &QTimer::timeout, this, &TfrmMain::tmWaitTimer);
    connect(FFlashTimer, &QTimer::timeout, this, &TfrmMain::tmFlashTimer);
    // The controls capture no right button.
    qApp->installEventFilter(new TLeftFollowsPointer(this));

    FormCreate();
}

TfrmMain::~TfrmMain()
{
    if (FOutputAwake)
        FSound.KeepOutputAwake(false);
}

void TfrmMain::FormCreate()
{
    // The designed time display holds the level length that the clock starts with.
    const bool parsed = TryParseTimeText(FUi->lblTimeLeft->text(), FLevelTime);
    Q_ASSERT(parsed && FLevelTime > 0);
    Q_UNUSED(parsed);
    LoadBlindLevels(QString::fromLatin1(StandardLevels));
    FBlindRaise = StandardRaise;
    // Widgets are double-buffered by Qt already: the time display can change
    // every second without flicker. Painting their own background (the
    // window's colour, which they inherit) makes the displays that change
    // every second opaque, so that a tick repaints them alone and not the
    // group box behind them, whose frame the style draws from a scaled pixmap
    // on Qt's worker threads.
    FUi->lblTimeLeft->setAutoFillBackground(true);
    FUi->pnMsg->setAutoFillBackground(true);
    FUi->lblTimer->setAutoFillBackground(true);
    ResetClock();
}

void TfrmMain::LoadBlindLevels(const QString &AText)
{
    TfrmSettings::SplitToIntegers(AText, QStringLiteral(","), BlindLevels);
}

void TfrmMain::SetLevel(std::int32_t AIndex)
{
    FLevel = AIndex < 0 ? 0 : AIndex;
    const std::int64_t bigBlind = BigBlindOfLevel(BlindLevels, FBlindRaise, FLevel);
    ShowFigure(FUi->lblBigBlind, FUi->grpBigBlind, QString::number(bigBlind));
    ShowFigure(FUi->lblSmallBlind, FUi->grpSmallBlind, QString::number(SmallBlindOf(bigBlind)));
}

void TfrmMain::lblBigBlindMouseDown(Qt::MouseButton AButton)
{
    if (AButton == Qt::RightButton)
        FStepDown = true;
}

void TfrmMain::lblBigBlindMouseUp(Qt::MouseButton AButton)
{
    if (AButton == Qt::RightButton)
        FStepDown = false;
}

void TfrmMain::lblBigBlindDblClick(Qt::MouseButtons AHeld)
{
    // The buttons held at the double-click are the truth: a right button
    // released where the figure could not see it does not leave the clock
    // stepping down.
    FStepDown = AHeld.testFlag(Qt::RightButton);
    SetLevel(FStepDown ? FLevel - 1 : NextLevel(FLevel));
}

void TfrmMain::SetClockState(TClockState AState)
{
    FClockState = AState;
    FUi->btnStart->setText(StartCaption(AState));
    const bool keepAwake = AState == TClockState::Running || AState == TClockState::Waiting;
    if (keepAwake != FKeepScreenAwake) {
        FKeepScreenAwake = keepAwake;
        emit KeepScreenAwake(keepAwake);
    }
}

void TfrmMain::ShowTimeLeft(TDuration AValue)
{
    ShowFigure(FUi->lblTimeLeft, FUi->grpTimeLeft, TimeText(AValue));
}

void TfrmMain::SetClockRunning(bool AValue)
{
    SetTimerEnabled(FTimeLeftTimer, AValue);
}

void TfrmMain::btnStartClick()
{
    switch (FClockState) {
    case TClockState::Idle:
        SetClockState(TClockState::Running);
        StartClock();
        break;
    case TClockState::Running:
        SetClockState(TClockState::Paused);
        SetClockRunning(false);
        break;
    case TClockState::Paused:
        SetClockState(TClockState::Running);
        SetClockRunning(true);
        break;
    case TClockState::Waiting:
        SetClockState(TClockState::Running);
        SetWaiting(false);
        SetClockRunning(true);
        break;
    }
    UpdateOutputAwake();
}

void TfrmMain::StartClock()
{
    BeginLevel(true);
    SetClockRunning(true);
}

void TfrmMain::BeginLevel(bool ASameLevel)
{
    // A level of no length would end again the moment it began.
    Q_ASSERT(FLevelTime > 0);
    SetClockRunning(false);
    SetTimeLeft(FLevelTime);
    if (!ASameLevel) {
        SetLevel(NextLevel(FLevel));
        SetWaiting(true);
    }
}

void TfrmMain::tmTimeLeftTimer()
{
    // Counted in ticks: each takes exactly one second off, however late it came.
    SetTimeLeft(FTimeLeft - 1);
    UpdateOutputAwake();
}

void TfrmMain::SetTimeLeft(TDuration AValue)
{
    FTimeLeft = AValue;
    ShowTimeLeft(AValue);
    if (AValue <= 0) {
        BeginLevel(false);
        if (FAutoRestart)
            btnStartClick();
    }
}

void TfrmMain::SetWaiting(bool AValue)
{
    SetTimerEnabled(FWaitTimer, AValue);
    if (AValue) {
        tmWaitTimer();
        SetClockState(TClockState::Waiting);
        PlayRaiseSound();
    } else {
        FSecondsWaited = 0;
    }
    FUi->lblTimeLeft->setVisible(!AValue);
    FUi->pnMsg->setVisible(AValue);
}

void TfrmMain::tmWaitTimer()
{
    const int waited = FSecondsWaited;
    if (AlertDue(waited))
        Alert();
    FUi->lblTimer->setText(WaitingText(waited));
    FSecondsWaited = waited + 1;
    // The first tick comes from the raise itself, before its fanfare: the
    // output stays awake for that.
    if (FClockState == TClockState::Waiting)
        UpdateOutputAwake();
}

// The sound output is kept awake from shortly before each alert (the level
// end, and each alert while the clock waits) until it has sounded, and
// never while the clock is stopped or paused.
void TfrmMain::UpdateOutputAwake()
{
    const bool awake = (FClockState == TClockState::Running && LevelEndSoon(FTimeLeft))
        || (FClockState == TClockState::Waiting && WaitingAlertSoon(FSecondsWaited));
    if (awake == FOutputAwake)
        return;
    FOutputAwake = awake;
    FSound.KeepOutputAwake(awake);
}

void TfrmMain::Alert()
{
    FSound.Beep(AlertFirstTone.FrequencyHz, AlertFirstTone.DurationMs);
    FSound.Beep(AlertSecondTone.FrequencyHz, AlertSecondTone.DurationMs);
    SetTimerEnabled(FFlashTimer, true);
}

void TfrmMain::tmFlashTimer()
{
    SetWindowColor(this, FFlashStep % 2 == 1 ? ClockGreen : FlashLime);
    ++FFlashStep;
    if (FFlashStep >= FlashChanges) {
        SetTimerEnabled(FFlashTimer, false);
        FFlashStep = 0;
    }
}

void TfrmMain::PlayRaiseSound()
{
    FSound.PlaySound(RaiseSoundName);
}

void TfrmMain::btnResetClick()
{
    FSound.Beep(AlertFirstTone.FrequencyHz, AlertFirstTone.DurationMs);
    ResetClock();
    UpdateOutputAwake();
}

void TfrmMain::ResetClock()
{
    SetClockRunning(false);
    SetLevel(0);
    SetWaiting(false);
    ShowTimeLeft(FLevelTime);
    SetClockState(TClockState::Idle);
}

void TfrmMain::btnSettingsClick()
{
    ShowSettings();
}

void TfrmMain::ShowSettings()
{
    if (frmSettings == nullptr)
        return;
    TDuration levelTime = FLevelTime;
    std::int32_t raise = 0;
    bool autoRestart = false;
    if (!frmSettings->Execute(levelTime, BlindLevels, raise, autoRestart))
        return;
    FLevelTime = levelTime;
    FBlindRaise = raise;
    ShowTimeLeft(levelTime);
    FAutoRestart = autoRestart;
}
