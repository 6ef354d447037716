// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

#include <utility>

// How the text file services reach the host file system.

// The host name of a file name the program gives (a bare name lies in the
// process's current directory). Empty when no host file can carry it.
QByteArray TextFileHostName(const QString& fileName);

// An open file, closed with the object.
class TextFileHandle {
public:
    TextFileHandle() = default;
    explicit TextFileHandle(int fd) : fd_(fd) {}
    ~TextFileHandle();
    TextFileHandle(const TextFileHandle&) = delete;
    TextFileHandle& operator=(const TextFileHandle&) = delete;
    TextFileHandle(TextFileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TextFileHandle& operator=(TextFileHandle&& other) noexcept;
    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Closes now; false when the close reports an error.
    bool close();

private:
    int fd_ = -1;
};

// Opens a regular file for reading, following its links as TextFilePlace.h
// says; raises "Kann Datei %s nicht öffnen" with the name as given
// otherwise.
int OpenTextFileForReading(const QString& fileName);

// Reads up to size bytes, as many as the file still holds (short only at its
// end); raises "Kann Datei %s nicht lesen" on a read error.
qsizetype ReadTextFile(int fd, char* buffer, qsizetype size, const QString& fileName);
