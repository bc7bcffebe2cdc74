// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/RunningMark.h"

// The named mutexes that the installer and the uninstaller look for
// (res/windows/installer.nsi): one in the person's session, one seen from
// every session, so that an installer run by another user on the same
// machine knows too. Windows drops them when the program ends in any way.
class TRunningMarkWin : public TRunningMark
{
public:
    static constexpr const wchar_t *Name = L"se.blindvakten.Blindvakten";
    static constexpr const wchar_t *GlobalName = L"Global\\se.blindvakten.Blindvakten";

    TRunningMarkWin();
    ~TRunningMarkWin() override;

private:
    void *FSession = nullptr;
    void *FGlobal = nullptr;
};
