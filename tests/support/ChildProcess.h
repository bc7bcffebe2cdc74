// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

// A child process that gets SIGKILL when the test's thread that started it ends.
inline void DiesWithUs(QProcess &AProcess)
{
    AProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
