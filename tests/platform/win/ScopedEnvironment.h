// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/Drives.h"
#include "platform/win/Regional.h"

#include <QByteArray>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

// Sets environment variables for one test and puts the old values back. The
// platform reads its settings (drive table, regional settings) once, so each
// change is followed by a new reading.
class Environment {
public:
    Environment() = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.constData(), it->second->constData(), 1);
            else
                unsetenv(it->first.constData());
        }
        ReloadDriveTable();
        ReloadRegionalSettings();
    }
    // A null value unsets the variable.
    void set(const char* name, const QByteArray& value)
    {
        const char* old = getenv(name);
        saved_.emplace_back(QByteArray(name), old ? std::optional<QByteArray>(QByteArray(old)) : std::nullopt);
        if (value.isNull())
            unsetenv(name);
        else
            setenv(name, value.constData(), 1);
        ReloadDriveTable();
    }

private:
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};
