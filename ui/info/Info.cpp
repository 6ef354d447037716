#include "ui/info/Info.h"

#include "platform/vcl/Controls.h"

TInfoForm* InfoForm = nullptr;

TInfoForm::TInfoForm()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption(QStringLiteral("Info"));
    OKButton = new QPushButton(QStringLiteral("OK"), Client());
    SetBounds(OKButton, 155, 238, 67, 27);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] {
        Application->Fire([this](QObject* sender) { OKButtonClick(sender); }, OKButton);
    });
    SetClientSize(381, 269);
    setFixedSize(size());
    KeyPreview = true;
    OnKeyDown = [this](QObject* sender, quint16& key, int shift) { FormKeyDown(sender, key, shift); };
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    SetActiveControl(OKButton);
    FormConstructed();
}

void TInfoForm::FormCreate(QObject*) {}

void TInfoForm::OKButtonClick(QObject*)
{
    ModalResult = mrOk;
}

void TInfoForm::FormKeyDown(QObject*, quint16& Key, int)
{
    if (Key == 27)
        Close();
}
