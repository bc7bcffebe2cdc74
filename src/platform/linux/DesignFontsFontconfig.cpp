// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/DesignFonts.h"

// Font configuration substitutes for the Windows families itself.
QString DrawnFamily(const QString &ADesigned)
{
    return ADesigned;
}
