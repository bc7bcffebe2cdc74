// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/DesignFonts.h"

// Windows has "MS Sans Serif" only as a raster font (sserife.fon), which Qt
// draws aliased, thin and narrower than designed, and never scaled. Windows'
// TrueType twin of it, "Microsoft Sans Serif" (on every Windows since 2000),
// draws the captions bold, smooth and at their size at every scaling.
QString DrawnFamily(const QString &ADesigned)
{
    if (ADesigned.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Microsoft Sans Serif");
    return ADesigned;
}
