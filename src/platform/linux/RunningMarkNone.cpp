// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/RunningMark.h"

// A package manager replaces a running program's files as it likes: nothing
// needs to know that the clock runs.
std::unique_ptr<TRunningMark> MarkRunning()
{
    return nullptr;
}
