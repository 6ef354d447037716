// SPDX-License-Identifier: GPL-3.0-or-later
// The program the launch benchmark opens: it takes the document's path as
// its one argument, as an associated program does, and sleeps 10 seconds.
#include <time.h>

int main()
{
    timespec rest{10, 0};
    while (nanosleep(&rest, &rest) != 0) {
    }
    return 0;
}
