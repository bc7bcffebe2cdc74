// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A sound driver of the test's own behind the WinMM sound service. It plays
// nothing: it hands a buffer back once the buffer's length has passed, as a
// driver that keeps time does, and it can be told to block in opening or in
// closing, to fail every opening, or to keep every buffer it is given, even
// after a reset, which no real driver (and not Wine's) can be made to do on
// cue. One driver for the process, as WinMM is.
#include "platform/windows/WaveOut.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TFakeWaveOut
{
public:
    using TClock = std::chrono::steady_clock;

    enum class TOpen {
        Works,
        // Fails at once, as with no output at all.
        Fails,
        // Returns only when released (or reset), and then fails.
        Blocks
    };

    // A buffer the driver was given.
    struct TWritten
    {
        TClock::time_point At;
        int LengthMs;
    };

    static TFakeWaveOut &Driver()
    {
        static auto *driver = new TFakeWaveOut; // used by threads to the process's end
        return *driver;
    }

    static const TWaveOutApi &Api()
    {
        static const TWaveOutApi api{DoOpen, DoPrepareHeader, DoWrite, DoReset, DoUnprepareHeader, DoClose};
        return api;
    }

    void SetOpen(TOpen AOpen)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FOpen = AOpen;
    }
    // Every buffer is kept: never reported done, not even after a reset.
    void SetKeepsBuffers(bool AValue)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FKeepsBuffers = AValue;
    }
    void SetBlocksInClose(bool AValue)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FBlocksInClose = AValue;
    }
    // Every buffer kept so far is handed back, and later ones are played,
    // as by a driver that recovers.
    void GiveBackAll()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FKeepsBuffers = false;
        for (TDevice *device : FDevices)
            while (!device->Queued.empty())
                GiveBack(*device, device->Queued.front());
    }
    // Every call blocked now returns (an opening fails); later ones block
    // again while told to.
    void Release()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        ++FReleases;
        FReleased.notify_all();
    }
    // Back to a driver that works, with nothing written yet; calls still
    // blocked return, and fail.
    void Reset()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FOpen = TOpen::Works;
        FKeepsBuffers = false;
        FBlocksInClose = false;
        FWritten.clear();
        ++FReleases;
        FReleased.notify_all();
    }

    std::vector<TWritten> Written() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FWritten;
    }
    // Devices opened and not closed.
    int Open() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FOpened;
    }
    // Calls waiting inside the driver.
    int Blocked() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FBlocked;
    }

private:
    struct TDevice
    {
        HANDLE Event = nullptr;
        WAVEFORMATEX Format{};
        // Buffers the driver holds, not yet handed back.
        std::vector<LPWAVEHDR> Queued;
    };

    TFakeWaveOut() = default;

    static TDevice *Device(HWAVEOUT AHandle) { return reinterpret_cast<TDevice *>(AHandle); }

    // Waits for the next Release or Reset (FMutex held by ALock).
    void WaitForRelease(std::unique_lock<std::mutex> &ALock)
    {
        const unsigned releases = FReleases;
        ++FBlocked;
        FReleased.wait(ALock, [&] { return FReleases != releases; });
        --FBlocked;
    }

    // Hands the buffer back (FMutex held): done, and the device's event set.
    static void GiveBack(TDevice &ADevice, LPWAVEHDR AHeader)
    {
        ADevice.Queued.erase(std::remove(ADevice.Queued.begin(), ADevice.Queued.end(), AHeader), ADevice.Queued.end());
        AHeader->dwFlags |= WHDR_DONE;
        SetEvent(ADevice.Event);
    }

    static MMRESULT WINAPI DoOpen(LPHWAVEOUT AHandle, UINT, LPCWAVEFORMATEX AFormat, DWORD_PTR AEvent, DWORD_PTR, DWORD)
    {
        TFakeWaveOut &driver = Driver();
        std::unique_lock<std::mutex> lock(driver.FMutex);
        if (driver.FOpen == TOpen::Blocks) {
            // A driver that hung fails once it lets go, whatever the test
            // has told the driver since.
            driver.WaitForRelease(lock);
            return MMSYSERR_NODRIVER;
        }
        if (driver.FOpen != TOpen::Works)
            return MMSYSERR_NODRIVER;
        // Devices live as long as the process: a thread given up on may
        // still hold one.
        auto *device = new TDevice;
        driver.FDevices.push_back(device);
        device->Event = reinterpret_cast<HANDLE>(AEvent);
        device->Format = *AFormat;
        *AHandle = reinterpret_cast<HWAVEOUT>(device);
        ++driver.FOpened;
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI DoPrepareHeader(HWAVEOUT, LPWAVEHDR AHeader, UINT)
    {
        AHeader->dwFlags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI DoWrite(HWAVEOUT AHandle, LPWAVEHDR AHeader, UINT)
    {
        TFakeWaveOut &driver = Driver();
        TDevice &device = *Device(AHandle);
        std::lock_guard<std::mutex> lock(driver.FMutex);
        AHeader->dwFlags &= ~DWORD(WHDR_DONE);
        device.Queued.push_back(AHeader);
        const int lengthMs = int((long long)(AHeader->dwBufferLength) * 1000 / device.Format.nAvgBytesPerSec);
        driver.FWritten.push_back({TClock::now(), lengthMs});
        if (driver.FKeepsBuffers)
            return MMSYSERR_NOERROR;
        // Played in real time: handed back once its length has passed,
        // unless a reset gave it back first.
        std::thread([&driver, &device, AHeader, lengthMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(lengthMs));
            std::lock_guard<std::mutex> playedLock(driver.FMutex);
            if (std::find(device.Queued.begin(), device.Queued.end(), AHeader) != device.Queued.end())
                GiveBack(device, AHeader);
        }).detach();
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI DoReset(HWAVEOUT AHandle)
    {
        TFakeWaveOut &driver = Driver();
        TDevice &device = *Device(AHandle);
        std::lock_guard<std::mutex> lock(driver.FMutex);
        if (driver.FKeepsBuffers)
            return MMSYSERR_NOERROR;
        while (!device.Queued.empty())
            GiveBack(device, device.Queued.front());
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI DoUnprepareHeader(HWAVEOUT AHandle, LPWAVEHDR AHeader, UINT)
    {
        TFakeWaveOut &driver = Driver();
        const TDevice &device = *Device(AHandle);
        std::lock_guard<std::mutex> lock(driver.FMutex);
        if (std::find(device.Queued.begin(), device.Queued.end(), AHeader) != device.Queued.end())
            return WAVERR_STILLPLAYING;
        AHeader->dwFlags &= ~DWORD(WHDR_PREPARED);
        return MMSYSERR_NOERROR;
    }

    static MMRESULT WINAPI DoClose(HWAVEOUT AHandle)
    {
        TFakeWaveOut &driver = Driver();
        const TDevice &device = *Device(AHandle);
        std::unique_lock<std::mutex> lock(driver.FMutex);
        if (driver.FBlocksInClose)
            driver.WaitForRelease(lock);
        if (!device.Queued.empty())
            return WAVERR_STILLPLAYING;
        --driver.FOpened;
        return MMSYSERR_NOERROR;
    }

    mutable std::mutex FMutex;
    std::condition_variable FReleased;
    unsigned FReleases = 0;
    TOpen FOpen = TOpen::Works;
    bool FKeepsBuffers = false;
    bool FBlocksInClose = false;
    int FOpened = 0;
    int FBlocked = 0;
    std::vector<TWritten> FWritten;
    std::vector<TDevice *> FDevices;
};
