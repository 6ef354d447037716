// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/vcl/TextFileHost.h"

#include <QByteArray>

// Where a text file's host name leads: the folder that holds the file, open
// for the calls relative to it, and the file's own name there, which is no
// link. The text file services open that name without following a link, so
// that a link put in its place after the look is not followed either.
//
// Links on the way are followed as the kernel's rule for sticky folders
// allows, whatever the system's own setting says: in a sticky folder that
// everyone may write, only a link of the user's own or of the folder's
// owner is followed. A link that another user planted in such a folder
// (in /tmp, say) thus never leads the program into the user's own files.
// Every link on the way counts, also one that names a folder.
struct TextFilePlace {
    TextFileHandle folder; // a path descriptor of the holding folder
    QByteArray name;       // may not exist yet
};

// False when the name leads to no place the program may use: a link the
// rule refuses, a chain of more than 40 links, a folder on the way that is
// missing or is no folder, a name that ends in "..".
bool FindTextFilePlace(const QByteArray& hostName, TextFilePlace& place);
