// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Application.h"
#include "platform/vcl/Display.h"
#include "ui/compunit/Compunit.h"
#include "ui/info/Info.h"

int main(int argc, char** argv)
{
    const auto qt = OpenDisplay(argc, argv);
    TApplication application;
    Application->CreateForm(FileSuchForm);
    Application->CreateForm(InfoForm);
    Application->Run();
    return 0;
}
