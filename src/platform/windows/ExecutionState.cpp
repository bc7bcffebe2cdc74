#include "platform/windows/ExecutionState.h"

#include <windows.h>

std::unique_ptr<TScreenAwake> MakeScreenAwake(const QString &)
{
    return std::make_unique<TExecutionState>();
}

TExecutionState::TExecutionState(QObject *AParent) : TScreenAwake(AParent) {}

TExecutionState::~TExecutionState()
{
    SetInhibited(false);
}

void TExecutionState::SetInhibited(bool AValue)
{
    if (AValue == FHeld)
        return;
    // ES_CONTINUOUS: the state lasts until the next call, not one moment.
    SetThreadExecutionState(AValue ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED : ES_CONTINUOUS);
    FHeld = AValue;
}
