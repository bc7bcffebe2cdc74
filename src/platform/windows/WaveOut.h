// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on
// mmsystem.h names its own function so; the sound service's is meant in
// every file that includes this one.
#undef PlaySound

// The calls into WinMM's waveOut that the sound service makes, and nothing
// else: a test gives the service a driver of its own here, one that blocks
// in opening or closing, never hands a buffer back, or fails, which no real
// driver can be made to do on cue.
struct TWaveOutApi
{
    MMRESULT(WINAPI *Open)(LPHWAVEOUT, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD);
    MMRESULT(WINAPI *PrepareHeader)(HWAVEOUT, LPWAVEHDR, UINT);
    MMRESULT(WINAPI *Write)(HWAVEOUT, LPWAVEHDR, UINT);
    MMRESULT(WINAPI *Reset)(HWAVEOUT);
    MMRESULT(WINAPI *UnprepareHeader)(HWAVEOUT, LPWAVEHDR, UINT);
    MMRESULT(WINAPI *Close)(HWAVEOUT);
};

// WinMM's own.
const TWaveOutApi &SystemWaveOut();
