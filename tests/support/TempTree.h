// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fixture directory tree under a fresh temporary folder, removed with the
// object. Paths are relative to its root and use "/".
class TempTree {
public:
    TempTree();
    QString root() const { return dir_.path(); }
    QByteArray rootBytes() const;
    // Creates the file (and its parent folders) with the given content.
    void file(const QString& relative, const QByteArray& content = QByteArray());
    // The same with a raw host name, for names that are not valid UTF-8.
    void rawFile(const QByteArray& relative, const QByteArray& content = QByteArray());
    void dir(const QString& relative);
    QString path(const QString& relative) const { return root() + QLatin1Char('/') + relative; }

private:
    QTemporaryDir dir_;
};
