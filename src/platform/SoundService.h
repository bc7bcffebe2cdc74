// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <memory>

// The clock's two sounds: a plain tone that holds the caller until it has
// sounded, and a named sound of the program's own that plays on by itself.
class TSoundService
{
public:
    virtual ~TSoundService() = default;

    // Sounds a sine tone and returns once it has played.
    virtual void Beep(int AFrequencyHz, int ADurationMs) = 0;
    // Starts the named sound and returns at once.
    virtual void PlaySound(const QString &AName) = 0;
    // Reaches the sound system ahead of the first sound, which does it
    // otherwise.
    virtual void Prepare() {}
    // Keeps the output awake with silence while AValue holds: an output that
    // sleeps when idle (a projector's HDMI sound, a Bluetooth speaker) drops
    // the first second of sound after it wakes. Returns at once; nothing is
    // heard, and an output that does not answer costs no wait.
    virtual void KeepOutputAwake(bool AValue) { (void)AValue; }
};

// The platform's sound service.
std::unique_ptr<TSoundService> MakeSoundService();
