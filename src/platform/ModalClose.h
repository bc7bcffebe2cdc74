// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <memory>

class QAbstractNativeEventFilter;
class QWidget;

// What the window system may do to AWindow while a modal dialog it owns is
// open: where the platform lets such a window be closed, a filter for the
// application that makes Qt do so; where it does not, none.
std::unique_ptr<QAbstractNativeEventFilter> MakeModalCloseFilter(QWidget *AWindow);
