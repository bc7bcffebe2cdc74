// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ModalClose.h"

#include <QAbstractNativeEventFilter>

// Windows disables the owner of a modal dialog: its close button does
// nothing until the dialog is closed. Qt does the same, so nothing is added.
std::unique_ptr<QAbstractNativeEventFilter> MakeModalCloseFilter(QWidget *)
{
    return nullptr;
}
