// SPDX-License-Identifier: GPL-3.0-or-later
// Run once per language setting (LANG, see CMakeLists.txt): the window is
// German whatever the locale, Qt's own texts included.
#include "support/MainWindowFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <memory>

static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Every text a window shows: its caption, menu, labels, buttons, drop-down
// entries and memo lines, in the order of its widget tree. The widgets in
// `skip` are left out (values that follow the file system or the clock).
QStringList TextsOf(QWidget* window, const QList<QWidget*>& skip = {})
{
    QStringList texts{QStringLiteral("caption: ") + window->windowTitle()};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (skip.contains(w))
            continue;
        if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* action : bar->actions()) {
                texts << QStringLiteral("menu: ") + action->text();
                if (action->menu())
                    for (QAction* item : action->menu()->actions())
                        texts << QStringLiteral("menu item: ") + item->text();
            }
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // Our labels paint their newest caption only when the window
            // paints next: the caption is the text, whenever painting came.
            const auto* own = dynamic_cast<const TLabel*>(label);
            const QString text = own ? own->Caption() : label->text();
            if (!text.isEmpty())
                texts << QStringLiteral("label: ") + text;
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (!button->text().isEmpty())
                texts << QStringLiteral("button: ") + button->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (combo->isEditable()) {
                texts << QStringLiteral("edit: ") + combo->currentText();
                for (int i = 0; i < combo->count(); ++i)
                    texts << QStringLiteral("entry: ") + combo->itemText(i);
            }
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            texts << QStringLiteral("memo: ") + memo->toPlainText();
        }
    }
    return texts;
}

class LanguageTest : public MainWindowTest {};

TEST_F(LanguageTest, TheProgramsOwnTextsAreTheSameInEveryLanguageSetting)
{
    // No mask list file: the start-up box comes too.
    CreateForms();
    ShowAndActivate();
    ASSERT_EQ(catcher->boxes.size(), 1);
    EXPECT_EQ(catcher->boxes[0].text, QStringLiteral("Kann Datei Quendrix.txt nicht öffnen."));
    EXPECT_EQ(catcher->boxes[0].caption, Application->Title());
    EXPECT_EQ(catcher->boxes[0].buttons, QStringList{QStringLiteral("&OK")});

    // After the start-up search in the empty start directory.
    const QStringList main = {
        "caption: QUENDRIX 11/96",
        "button: Suchen",
        "button: STOP",
        "button: &Unterverzeichnisse durchsuchen",
        "label: Dateimaske ",
        "edit: *.txt",
        "entry: *.1st",
        "entry: *.doc",
        "entry: *.hlp",
        "entry: *.txt",
        "entry: *.wri",
        "entry: *.zip",
        "label: c:\\start\\*.txt",
        "label: Größe der markierten Dateien ...",
        "label: keine Dateien bisher gefunden ...",
        "memo: \n",
        "button: S&peichern",
        "label: Speichern",
        "button: &Abbruch",
        "label: Abbruch",
        "label: Label2",
        "menu: &Hilfe",
        "menu: &Info",
        "menu: &Verzeichniswechsel",
        "menu item: &Root",
        "menu item: &Windows",
        "menu item: &System",
        "menu: &Leeren",
        "menu: &Setup",
        "menu: &Ende",
    };
    EXPECT_EQ(TextsOf(FileSuchForm), main);
    // The value panels show the program file's path, date and size.
    const QStringList info = {
        "caption: Info",
        "label: QUENDRIX 11/96",
        "label:  ",
        "label: © 1996",
        "label: Softwarewerkstatt Quendel",
        "label: Am Lindenhang 7",
        "label: 99999 Musterstadt",
        "label: Tel. 0000 / 12 34 56",
        "label: quendel@post.example",
        "button: OK",
        "label:  Programmverzeichnis : ",
        "label:  Version vom :",
        "label:  Dateigröße:",
    };
    EXPECT_EQ(TextsOf(InfoForm, {InfoForm->PfadPanel, InfoForm->VersionPanel, InfoForm->SizePanel}), info);
}

TEST_F(LanguageTest, TheMaskFieldsContextMenuIsGerman)
{
    CreateForms();
    QLineEdit* edit = FileSuchForm->maskencombobox->lineEdit();
    ASSERT_NE(edit, nullptr);
    const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    const QStringList german = {"&Rückgängig", "Wieder&herstellen", "&Ausschneiden", "&Kopieren",
                                "Einf&ügen", "Löschen", "Alles auswählen"};
    EXPECT_EQ(texts, german);
}

} // namespace
