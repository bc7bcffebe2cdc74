// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Prints the X server's own screen saver state, as the MIT-SCREEN-SAVER
// extension reports it: "on", "off", "cycle" or "disabled".
// Usage: e2e_screen_saver_state (on $DISPLAY)
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

int main()
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot open display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    xcb_screensaver_query_info_reply_t *info = xcb_screensaver_query_info_reply(
        connection, xcb_screensaver_query_info(connection, screens.data->root), nullptr);
    if (info == nullptr) {
        std::fprintf(stderr, "the server has no MIT-SCREEN-SAVER extension\n");
        xcb_disconnect(connection);
        return 2;
    }
    static const char *const names[] = {"off", "on", "cycle", "disabled"};
    std::printf("%s\n", info->state < 4 ? names[info->state] : "unknown");
    std::free(info);
    xcb_disconnect(connection);
    return 0;
}
