// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs one test of this test program again in a child process, with
// `environment`, started through `launcher` (a program and its arguments
// that then start the test program, e.g. setpriv; empty: none). Records a
// failure here unless the child ran the test and it passed.
void RunTestInChild(const QString& test, const QProcessEnvironment& environment,
                    const QStringList& launcher = {});
