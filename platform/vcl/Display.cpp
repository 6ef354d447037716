// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Display.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <vector>

const char NoDisplayMessage[] = "Quendrix: Keine grafische Anzeige gefunden. / No graphical display found.";

namespace {

// What Qt says while it starts is held back: when the start fails, the one
// line replaces it; otherwise it is passed on as it came.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
std::vector<HeldMessage> held;

void HoldWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", NoDisplayMessage);
        std::fflush(stderr);
        std::_Exit(1);
    }
    held.push_back({type, context.file, context.function, context.category, context.line, text});
}

// A GTK platform theme starts GTK inside the program, and GTK its own bridge
// to the accessibility bus: a second, empty application there beside Qt's.
// GTK reads this switch once, while Qt loads the theme; programs the user
// opens later get the environment as it was.
class WithoutGtkAccessibilityBridge {
public:
    WithoutGtkAccessibilityBridge() : had_(qEnvironmentVariableIsSet(Name)), value_(qgetenv(Name))
    {
        qputenv(Name, "1");
    }
    ~WithoutGtkAccessibilityBridge()
    {
        if (had_)
            qputenv(Name, value_);
        else
            qunsetenv(Name);
    }
    WithoutGtkAccessibilityBridge(const WithoutGtkAccessibilityBridge&) = delete;
    WithoutGtkAccessibilityBridge& operator=(const WithoutGtkAccessibilityBridge&) = delete;

private:
    static constexpr char Name[] = "NO_AT_BRIDGE";
    bool had_;
    QByteArray value_;
};

} // namespace

std::unique_ptr<QApplication> OpenDisplay(int& argc, char** argv)
{
    const QtMessageHandler previous = qInstallMessageHandler(HoldWhileStarting);
    std::unique_ptr<QApplication> application;
    {
        const WithoutGtkAccessibilityBridge noSecondBridge;
        application = std::make_unique<QApplication>(argc, argv);
    }
    qInstallMessageHandler(previous);
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                         m.function.isNull() ? nullptr : m.function.constData(),
                                         m.category.isNull() ? nullptr : m.category.constData());
        if (previous)
            previous(m.type, context, m.text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(m.text));
    }
    held.clear();
    return application;
}
