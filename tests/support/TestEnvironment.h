// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME at a fresh
// temporary folder (removed at exit), unsets the platform settings
// (QUENDRIX_DRIVES, WINDIR, WINEPREFIX) and writes the offscreen screen
// configuration that QX_TEST_SCREEN ("WxH", default 800x600) and QX_TEST_DPR
// (its device pixel ratio, default 1) ask for; first
// the settings of QX_TEST_SETTINGS ("NAME=VALUE|NAME=VALUE"), which the
// test's CMake file gives it.
// Returns the arguments to hand to the Qt application.
void SetUpTestEnvironment();
QString TestHome();
QByteArray OffscreenPlatformArgument();
