// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "support/ModalCatcher.h"
#include "support/TempTree.h"
#include "ui/compunit/Compunit.h"
#include "ui/info/Info.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

// A drive c: made of a temporary folder, the process started in its
// directory "Start", and the program's two windows created as the entry
// point creates them.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Application->CreateForm for both windows, with message boxes answered
    // by `catcher`.
    void CreateForms();
    // Shows the main window and handles messages until its first activation
    // (the start-up search) has run.
    void ShowAndActivate();
    // Handles messages until the condition holds (at most about 5 seconds).
    bool WaitFor(const std::function<bool()>& condition);

    // The list's entries, in order.
    QStringList Entries() const;
    // A search run as a click on "&Suchen" starts it, with this mask and
    // subdirectory option.
    void Search(const QString& mask, bool subdirectories);
    // Runs `action` in the message turn in which DirSetlabel first shows a
    // text ending in `specEnd`.
    void AtTurnOf(const QString& specEnd, std::function<void()> action);

    TempTree tree;
    std::unique_ptr<ModalCatcher> catcher;
};
