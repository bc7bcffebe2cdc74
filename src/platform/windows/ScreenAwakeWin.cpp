// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/windows/ScreenAwakeWin.h"

#include <QGuiApplication>

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

std::unique_ptr<TScreenAwake> MakeScreenAwake(const QString &, QWidget *)
{
    return std::make_unique<TScreenAwakeWin>();
}

namespace {

// Tells this program's window procedure apart from others on the same window.
constexpr UINT_PTR RefusalId = 0x426c696e;

// Answers WM_SYSCOMMAND's SC_SCREENSAVE and SC_MONITORPOWER itself while the
// state is held: not passed on to DefWindowProc, they are refused.
LRESULT CALLBACK RefuseScreenSaver(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam, UINT_PTR,
                                   DWORD_PTR AState)
{
    if (AMessage == WM_NCDESTROY) {
        RemoveWindowSubclass(AWindow, RefuseScreenSaver, RefusalId);
    } else if (AMessage == WM_SYSCOMMAND && reinterpret_cast<const TScreenAwakeWin *>(AState)->Held()) {
        // The low four bits of the command are Windows' own.
        const WPARAM command = AWParam & 0xFFF0;
        if (command == SC_SCREENSAVE || command == SC_MONITORPOWER)
            return 0;
    }
    return DefSubclassProc(AWindow, AMessage, AWParam, ALParam);
}

} // namespace

TScreenAwakeWin::TScreenAwakeWin(QObject *AParent) : TScreenAwake(AParent)
{
    // The settings dialog may be the window in front.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *AWindow) {
            if (FHeld)
                Refuse(AWindow);
        });
}

TScreenAwakeWin::~TScreenAwakeWin()
{
    SetInhibited(false);
    for (const WId window : qAsConst(FRefusing)) {
        const HWND handle = reinterpret_cast<HWND>(window);
        if (IsWindow(handle))
            RemoveWindowSubclass(handle, RefuseScreenSaver, RefusalId);
    }
}

unsigned long TScreenAwakeWin::HeldFlags()
{
    // ES_CONTINUOUS: the state lasts until the next call, not one moment.
    // The display alone would still let the system sleep and the screen
    // saver start.
    return ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
}

void TScreenAwakeWin::SetInhibited(bool AValue)
{
    if (AValue == FHeld)
        return;
    SetThreadExecutionState(AValue ? HeldFlags() : ES_CONTINUOUS);
    FHeld = AValue;
    if (FHeld && qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr) {
        const auto windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows)
            Refuse(window);
    }
}

void TScreenAwakeWin::Refuse(QWindow *AWindow)
{
    if (AWindow == nullptr || AWindow->handle() == nullptr)
        return;
    // Again for a window already refusing changes nothing; a new window that
    // Windows gave a handle of an ended one needs it anew.
    const WId window = AWindow->winId();
    if (SetWindowSubclass(reinterpret_cast<HWND>(window), RefuseScreenSaver, RefusalId,
                          reinterpret_cast<DWORD_PTR>(this)))
        FRefusing.insert(window);
}
