// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <cstdint>

class QWidget;

// Lets the window system close the clock window while a modal dialog is open.
// Qt drops a close request to a window that a modal dialog blocks, so a clock
// whose settings are open could not be closed at all; this filter sees the
// request first, closes the dialog as cancelled and then the window, as X11
// window managers expect of a window that offers to be closed. It acts on
// X11 only; under Wayland it does nothing.
class TModalCloseX11 : public QAbstractNativeEventFilter
{
public:
    explicit TModalCloseX11(QWidget *AWindow);
    Q_DISABLE_COPY_MOVE(TModalCloseX11)

    bool nativeEventFilter(const QByteArray &AEventType, void *AMessage, qintptr *AResult) override;

private:
    QPointer<QWidget> FWindow;
    std::uint32_t FProtocolsAtom = 0;
    std::uint32_t FDeleteWindowAtom = 0;
};
