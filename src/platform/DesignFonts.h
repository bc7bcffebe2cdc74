// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The family that draws the designed font family ADesigned on this system:
// the designed one itself, or where the system has it only in a form that
// cannot be drawn as designed, the system's own twin of it.
QString DrawnFamily(const QString &ADesigned);
