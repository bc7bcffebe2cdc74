// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/ScreenAwake.h"

#include <QSet>
#include <QWindow>

// Keeps the screen on while the clock runs or waits, as a media player does:
// the thread's execution state asks Windows to keep the display on and the
// system awake (Windows holds it for the thread until it is cleared or the
// thread ends), and the program's windows refuse the screen saver and the
// display's power saving, which the display's own requirement does not stop.
// Set on the GUI thread; cleared on pause, reset and exit.
class TScreenAwakeWin : public TScreenAwake
{
    Q_OBJECT

public:
    explicit TScreenAwakeWin(QObject *AParent = nullptr);
    ~TScreenAwakeWin() override;
    Q_DISABLE_COPY_MOVE(TScreenAwakeWin)

    bool Held() const { return FHeld; }
    // The execution state while held.
    static unsigned long HeldFlags();

public slots:
    void SetInhibited(bool AValue) override;

private:
    // Windows asks the window in front, by a message that Qt hands to no
    // application-wide filter when it is sent: each of the program's windows
    // answers it in its own window procedure, from the first time it is in
    // front or shown while the state is held until this object goes.
    void Refuse(QWindow *AWindow);

    bool FHeld = false;
    QSet<WId> FRefusing;
};
