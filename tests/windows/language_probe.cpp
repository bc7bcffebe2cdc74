// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Qt's own texts as the program shows them to the person: loads Qt's
// translations for the system's language as the program does at start, and
// writes the texts of an edit field's context menu, one a line, to the file
// named by its argument, after a line with the languages Windows gave.
// Run from a copy of the shipped program folder by wine_languages.sh.
#include "platform/Language.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTranslator>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QTranslator qtTexts;
    if (LoadQtTranslations(qtTexts, QLocale()))
        QApplication::installTranslator(&qtTexts);

    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QFile report(QString::fromLocal8Bit(argv[1]));
    if (!report.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    report.write("languages: " + QLocale().uiLanguages().join(QLatin1Char(',')).toUtf8() + '\n');
    const auto actions = menu->actions();
    for (const QAction *action : actions) {
        // Without the shortcut, which follows a tab.
        if (!action->isSeparator())
            report.write(action->text().section(QLatin1Char('\t'), 0, 0).toUtf8() + '\n');
    }
    return 0;
}
