// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Language.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool LoadQtTranslations(QTranslator &ATranslator, const QLocale &ALocale)
{
    // The program uses Qt's base modules alone, whose texts are in qtbase_XX.
    // Qt's qt_XX is only a list of module catalogues for most languages, and
    // loads nothing when one it lists (Qt Multimedia's) is not installed, as
    // in the Windows program folder; for a few languages, though, qt_XX is the
    // one whole catalogue Qt has. The person's languages are tried in their
    // order of preference, each from its full name to its bare language.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QStringList languages = ALocale.uiLanguages();
    for (QString language : languages) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        for (;;) {
            for (const QLatin1String catalogue : {QLatin1String("qtbase_"), QLatin1String("qt_")}) {
                // This file alone: QTranslator would go on to shorter names.
                const QString file = folder + QLatin1Char('/') + catalogue + language + QLatin1String(".qm");
                if (QFileInfo::exists(file) && ATranslator.load(file))
                    return true;
            }
            const qsizetype cut = language.lastIndexOf(QLatin1Char('_'));
            if (cut <= 0)
                break;
            language.truncate(cut);
        }
    }
    return false;
}
