// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Timing a real sound service from a test: how long a call held its caller,
// and waiting for a condition with a deadline.

#include "platform/SoundService.h"
#include "rules/Alert.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

// Polls ACondition every 10 ms until it holds or ATimeoutMs have passed.
inline bool WaitUntil(const std::function<bool()> &ACondition, int ATimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!ACondition()) {
        if (clock.elapsed() > ATimeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Reads AState every 50 ms until AClock reaches AUntilMs, and gives every
// reading other than AExpected with its time ("SUSPENDED at 830 ms").
inline QStringList ReadingsOtherThan(const std::function<QString()> &AState, const QString &AExpected,
                                     const QElapsedTimer &AClock, qint64 AUntilMs)
{
    QStringList otherwise;
    while (AClock.elapsed() < AUntilMs) {
        const QString now = AState();
        if (now != AExpected)
            otherwise << QStringLiteral("%1 at %2 ms").arg(now).arg(AClock.elapsed());
        QThread::msleep(50);
    }
    return otherwise;
}

inline qint64 HeldMs(TSoundService &ASound, int AFrequencyHz, int ADurationMs)
{
    QElapsedTimer clock;
    clock.start();
    ASound.Beep(AFrequencyHz, ADurationMs);
    return clock.elapsed();
}

inline qint64 HeldMs(TSoundService &ASound, const TAlertTone &ATone)
{
    return HeldMs(ASound, ATone.FrequencyHz, ATone.DurationMs);
}

// The fanfare's name, as the alert asks for it.
inline QString AlertFanfareName()
{
    return QString::fromLatin1(AlertFanfare);
}

// How long each part of a level end's alert held the clock.
struct TAlertHeld
{
    qint64 First = 0;
    qint64 Second = 0;
    qint64 Fanfare = 0;
};

// The alert as the clock sounds it at a level end: two beeps, then the fanfare.
inline TAlertHeld SoundAlert(TSoundService &ASound)
{
    TAlertHeld held;
    held.First = HeldMs(ASound, AlertFirstTone);
    held.Second = HeldMs(ASound, AlertSecondTone);
    QElapsedTimer clock;
    clock.start();
    ASound.PlaySound(AlertFanfareName());
    held.Fanfare = clock.elapsed();
    return held;
}
