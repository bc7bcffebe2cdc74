#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The screen kept awake on a bare X server where the desktop portal and its
# GTK back-end are installed: run_screen_x11.sh --gtk-portal.
#
# Usage: run_screen_gtk_portal.sh BLINDVAKTEN CLOSE-WINDOW SCREEN-SAVER-STATE OUTPUT-DIR
set -euo pipefail
exec bash "$(dirname "${BASH_SOURCE[0]}")/run_screen_x11.sh" --gtk-portal "$@"
