// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dos/DescriptorBudget.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Display.h"
#include "ui/compunit/Compunit.h"
#include "ui/info/Info.h"

int main(int argc, char** argv)
{
    // A deep walk holds a descriptor per level where it can; set up before
    // Qt starts its threads.
    RaiseDescriptorLimit();
    const auto qt = OpenDisplay(argc, argv);
    TApplication application;
    Application->CreateForm(FileSuchForm);
    Application->CreateForm(InfoForm);
    Application->Run();
    return 0;
}
