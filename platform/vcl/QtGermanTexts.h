// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QTranslator>

#include <memory>

// Qt's own texts (the context menus of the edit fields, standard tooltips)
// in German, whatever the locale says: every other text of the window is
// German too. Loads Qt's German translation from Qt's translations folder
// and installs it in the running Qt application until the translator
// returned is destroyed. Without that file the result is null and Qt's
// texts stay English.
std::unique_ptr<QTranslator> InstallQtGermanTexts();
