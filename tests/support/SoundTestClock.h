// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "rules/SoundCore.h"

#include <algorithm>
#include <functional>
#include <map>

// Moments of a test night, in ms from its start.
inline TSoundContract::TTime At(qint64 AMs)
{
    return TSoundContract::TTime{} + std::chrono::hours(1) + std::chrono::milliseconds(AMs);
}

inline qint64 MsOf(TSoundContract::TTime ATime)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(ATime - At(0)).count();
}

// A clock that stands still until the test, or a wait, moves it; moving it
// runs what was due by then, in order.
class TTestClock : public TSoundClock
{
public:
    TTime Now() override { return FNow; }

    bool WaitUntil(std::unique_lock<std::mutex> &ALock, std::condition_variable &, TTime AUntil,
                   const std::function<bool()> &AReady) override
    {
        while (!AReady()) {
            if (FDue.empty() || FDue.begin()->first > AUntil) {
                FNow = std::max(FNow, AUntil);
                return AReady();
            }
            ALock.unlock();
            RunNext();
            ALock.lock();
        }
        return true;
    }

    void SleepUntil(TTime AWhen) override { RunUntil(AWhen); }

    void RunUntil(TTime AWhen)
    {
        while (!FDue.empty() && FDue.begin()->first <= AWhen)
            RunNext();
        FNow = std::max(FNow, AWhen);
    }

    // What happens at AWhen; things due at the same moment run in the order
    // they were said.
    void At(TTime AWhen, std::function<void()> AWhat) { FDue.emplace(std::max(AWhen, FNow), std::move(AWhat)); }

private:
    void RunNext()
    {
        auto next = FDue.begin();
        FNow = std::max(FNow, next->first);
        const std::function<void()> what = std::move(next->second);
        FDue.erase(next);
        what();
    }

    TTime FNow = ::At(0);
    std::multimap<TTime, std::function<void()>> FDue;
};
