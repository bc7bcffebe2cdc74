#pragma once

#include "platform/ScreenAwake.h"

// Keeps the display on through the thread's execution state, which Windows
// holds for the thread until it is cleared or the thread ends: set on the GUI
// thread while the clock runs or waits, cleared on pause, reset and exit.
class TExecutionState : public TScreenAwake
{
    Q_OBJECT

public:
    explicit TExecutionState(QObject *AParent = nullptr);
    ~TExecutionState() override;
    Q_DISABLE_COPY_MOVE(TExecutionState)

    bool Held() const { return FHeld; }

public slots:
    void SetInhibited(bool AValue) override;

private:
    bool FHeld = false;
};
