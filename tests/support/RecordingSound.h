// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/SoundService.h"
#include "rules/Alert.h"

#include <QString>
#include <QStringList>

#include <functional>

// How the log writes a tone of the alert, and its fanfare.
inline QString BeepEntry(TAlertTone ATone)
{
    return QStringLiteral("beep %1/%2").arg(ATone.FrequencyHz).arg(ATone.DurationMs);
}
inline QString FanfareEntry()
{
    return QStringLiteral("play %1").arg(QLatin1String(AlertFanfare));
}

// Stands in for the sound service in unit tests: sounds nothing and writes
// down, in order, every tone and sound asked for. When Snapshot is set, each
// entry also carries what it returned at that moment (what the window showed).
class TRecordingSound : public TSoundService
{
public:
    void Beep(int AFrequencyHz, int ADurationMs) override
    {
        Record(QStringLiteral("beep %1/%2").arg(AFrequencyHz).arg(ADurationMs));
    }

    void PlaySound(const QString &AName) override { Record(QStringLiteral("play %1").arg(AName)); }
    // Written down in a log of its own, so that the sounds' log reads as before.
    void KeepOutputAwake(bool AValue) override
    {
        Awake = AValue;
        AwakeLog << (AValue ? QStringLiteral("awake") : QStringLiteral("asleep"));
    }

    QStringList Log;
    std::function<QString()> Snapshot;
    bool Awake = false;
    QStringList AwakeLog;

private:
    void Record(const QString &AEntry)
    {
        Log << (Snapshot ? AEntry + QStringLiteral(" [") + Snapshot() + QLatin1Char(']') : AEntry);
    }
};
