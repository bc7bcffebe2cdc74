#include "platform/windows/ExecutionState.h"

#include <QCoreApplication>

#include <windows.h>

std::unique_ptr<TScreenAwake> MakeScreenAwake(const QString &)
{
    return std::make_unique<TExecutionState>();
}

// Every window of the program refuses while held: Windows asks the window in
// front, which may be the settings dialog.
TExecutionState::TExecutionState(QObject *AParent) : TScreenAwake(AParent)
{
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

TExecutionState::~TExecutionState()
{
    SetInhibited(false);
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

unsigned long TExecutionState::HeldFlags()
{
    // ES_CONTINUOUS: the state lasts until the next call, not one moment.
    // The display alone would still let the system sleep and the screen
    // saver start.
    return ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
}

void TExecutionState::SetInhibited(bool AValue)
{
    if (AValue == FHeld)
        return;
    SetThreadExecutionState(AValue ? HeldFlags() : ES_CONTINUOUS);
    FHeld = AValue;
}

bool TExecutionState::nativeEventFilter(const QByteArray &AEventType, void *AMessage, qintptr *AResult)
{
    if (!FHeld || AEventType != "windows_generic_MSG")
        return false;
    const MSG *message = static_cast<const MSG *>(AMessage);
    if (message->message != WM_SYSCOMMAND)
        return false;
    // The low four bits of the command are Windows' own.
    const WPARAM command = message->wParam & 0xFFF0;
    if (command != SC_SCREENSAVE && command != SC_MONITORPOWER)
        return false;
    // Answered here, never passed to DefWindowProc: refused.
    *AResult = 0;
    return true;
}
