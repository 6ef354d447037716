// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/QtGermanTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>

// Loads Qt's German texts before installing them, so a failed load leaves the application's
// translators unchanged.
std::unique_ptr<QTranslator> InstallQtGermanTexts()
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    // Qt takes no ownership; the returned pointer keeps the translator alive.
    QCoreApplication::installTranslator(translator.get());
    return translator;
}
