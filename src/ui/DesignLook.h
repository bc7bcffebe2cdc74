// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>

class QWidget;

inline const QColor ClockGreen{0, 128, 0};
inline const QColor ButtonGreen{0, 89, 0};
inline const QColor FlashLime{0, 255, 0};

// Gives a window loaded from its form its designed look: green with white text,
// and for each widget that the form marks, its font (bold, the family of the
// "fontFamily" property or Arial, "fontPixelSize" pixels high) and the button
// look ("buttonLook"). Forms hold pixel sizes in these properties because a
// form's own font property knows only point sizes.
void ApplyDesignLook(QWidget *AWindow);

// Sets the window's background colour; every child that has no colour of its
// own shows it.
void SetWindowColor(QWidget *AWindow, const QColor &AColor);
