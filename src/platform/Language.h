// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QLocale;
class QTranslator;

// Fills ATranslator with Qt's own texts (its dialogs' and context menus'
// captions) in the language of ALocale, from the translations installed with
// Qt or shipped in the program folder. The program's own texts are Swedish
// and stay as they are. Returns false where no translation for any of the
// locale's languages is installed: Qt's texts then stay English.
bool LoadQtTranslations(QTranslator &ATranslator, const QLocale &ALocale);
