#include "platform/vcl/Application.h"
#include "ui/compunit/Compunit.h"
#include "ui/info/Info.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    TApplication application;
    Application->CreateForm(FileSuchForm);
    Application->CreateForm(InfoForm);
    Application->Run();
    return 0;
}
