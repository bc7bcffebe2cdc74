// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/windows/RunningMarkWin.h"

#include <windows.h>

std::unique_ptr<TRunningMark> MarkRunning()
{
    return std::make_unique<TRunningMarkWin>();
}

// Only the names matter: a second clock opens the same mutexes, and the
// installer asks only whether they exist. One that cannot be made leaves the
// other; no mark at all leaves the clock running as it would without one.
TRunningMarkWin::TRunningMarkWin()
    : FSession(CreateMutexW(nullptr, FALSE, Name)), FGlobal(CreateMutexW(nullptr, FALSE, GlobalName))
{
}

TRunningMarkWin::~TRunningMarkWin()
{
    if (FGlobal != nullptr)
        CloseHandle(FGlobal);
    if (FSession != nullptr)
        CloseHandle(FSession);
}
