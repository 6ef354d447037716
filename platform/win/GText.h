// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <glib.h>

#include <memory>

// A string GLib hands over, freed with g_free.
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;
