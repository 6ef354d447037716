// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

// A FAT file system in an image file, mounted through FUSE (fusefat, as a
// desktop mounts a USB stick) at a folder for the lifetime of the object.
// Every file on it carries the execute bit.
class FatVolume {
public:
    FatVolume(const QByteArray& image, const QByteArray& mountPoint);
    ~FatVolume();
    FatVolume(const FatVolume&) = delete;
    FatVolume& operator=(const FatVolume&) = delete;

    // Empty once mounted; otherwise why it could not be.
    QString Problem() const { return problem_; }

private:
    QByteArray mountPoint_;
    QString problem_;
};
