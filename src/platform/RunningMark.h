// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <memory>

// Makes the running program known to the system for as long as the mark
// lives, where an installer needs to know: files of a running program cannot
// be replaced or removed there, so its installer and uninstaller wait until
// the clock is closed rather than leave a copy half changed.
class TRunningMark
{
public:
    TRunningMark() = default;
    virtual ~TRunningMark() = default;
    TRunningMark(const TRunningMark &) = delete;
    TRunningMark &operator=(const TRunningMark &) = delete;
};

// The platform's mark, or none where nothing needs one.
std::unique_ptr<TRunningMark> MarkRunning();
