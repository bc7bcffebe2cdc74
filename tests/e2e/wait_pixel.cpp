// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Waits until one pixel of a window has a colour, reading it straight from
// the X server every 5 ms, so that a colour shown for only 100 ms is seen.
// Exits 0 once it is seen, 1 when the deadline passes first.
// Usage: e2e_wait_pixel WINDOW-ID X Y R,G,B DEADLINE-MS
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv)
{
    unsigned red = 0, green = 0, blue = 0;
    if (argc != 6 || std::sscanf(argv[4], "%u,%u,%u", &red, &green, &blue) != 3) {
        std::fprintf(stderr, "usage: %s WINDOW-ID X Y R,G,B DEADLINE-MS\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display\n");
        return 2;
    }
    const Window window = Window(std::strtoul(argv[1], nullptr, 0));
    const int x = std::atoi(argv[2]);
    const int y = std::atoi(argv[3]);
    const unsigned long wanted = (red << 16) | (green << 8) | blue;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atol(argv[5]));
    unsigned long last = 0;
    for (;;) {
        if (XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap)) {
            last = XGetPixel(image, 0, 0) & 0xffffff;
            XDestroyImage(image);
            if (last == wanted) {
                XCloseDisplay(display);
                return 0;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fprintf(stderr, "pixel %d,%d stayed %lu,%lu,%lu\n", x, y, last >> 16, (last >> 8) & 0xff, last & 0xff);
    XCloseDisplay(display);
    return 1;
}
