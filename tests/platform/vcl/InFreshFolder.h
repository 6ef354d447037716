// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/dos/CurrentDir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Runs a test inside a fresh folder as the process's current directory, as
// the program opens its files by bare name.
class InFreshFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
        ResetCurrentDirectories();
    }
    void TearDown() override
    {
        QDir::setCurrent(previous_);
        ResetCurrentDirectories();
    }

    static void Write(const QString& name, const QByteArray& bytes)
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray Read(const QString& name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
private:
    QTemporaryDir dir_;
    QString previous_;
};
