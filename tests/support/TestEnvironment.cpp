// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {
// Gives a test process a throwaway home and a made-up display, and has to run before the Qt
// application is constructed, which reads the platform variable. The set-up fills these two
// variables and the getters hand them out, so both getters return empty values until it has run.
// The folder lasts as long as `home` does.
std::unique_ptr<QTemporaryDir> home;
QByteArray platformArgument;
}

void SetUpTestEnvironment()
{
    // Comes first so that an entry can set QX_TEST_SCREEN or QX_TEST_DPR, which are read further
    // down. An unset variable splits into one empty entry, which the check on `equals` skips.
    // "A=b=c" gives A the value "b=c".
    for (const QByteArray& setting : qgetenv("QX_TEST_SETTINGS").split('|')) {
        const qsizetype equals = setting.indexOf('=');
        if (equals > 0)
            setenv(setting.left(equals).constData(), setting.mid(equals + 1).constData(), 1);
    }
    home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quendrix-test-XXXXXX"));
    const QByteArray root = QFile::encodeName(home->path());
    for (const char* sub : {"data", "config", "cache", "runtime"})
        QDir().mkpath(home->path() + QLatin1Char('/') + QLatin1String(sub));
    setenv("HOME", root.constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    unsetenv("QUENDRIX_DRIVES");
    unsetenv("WINDIR");
    unsetenv("WINEPREFIX");
    setenv("LC_ALL", "C.UTF-8", 1);

    QByteArray screen = qgetenv("QX_TEST_SCREEN");
    if (screen.isEmpty())
        screen = "800x600";
    // A missing part falls back on its own: "1024" gives 1024 by 600.
    const QList<QByteArray> wh = screen.split('x');
    const QByteArray w = wh.value(0, "800"), h = wh.value(1, "600");
    // QX_TEST_DPR: the display's own scale, as Xft.dpi or a Wayland output
    // scale gives it.
    QByteArray dpr = qgetenv("QX_TEST_DPR");
    if (dpr.isEmpty())
        dpr = "1";
    const QString config = home->path() + QStringLiteral("/screen.json");
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("{\"screens\":[{\"name\":\"screen\",\"x\":0,\"y\":0,\"width\":" + w + ",\"height\":" + h
                   + ",\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":" + dpr + "}]}");
        file.close();
    }
    platformArgument = "offscreen:configfile=" + QFile::encodeName(config);
    setenv("QT_QPA_PLATFORM", platformArgument.constData(), 1);
}

QString TestHome() { return home ? home->path() : QString(); }

QByteArray OffscreenPlatformArgument() { return platformArgument; }
