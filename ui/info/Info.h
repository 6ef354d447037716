#pragma once
#include "platform/vcl/Forms.h"

#include <QPushButton>

// The information dialog: the program's title, path, date and size.
class TInfoForm : public TForm {
    Q_OBJECT
public:
    TInfoForm();
    QPushButton* OKButton;

    void FormCreate(QObject* Sender);
    void OKButtonClick(QObject* Sender);
    void FormKeyDown(QObject* Sender, quint16& Key, int Shift);
};

extern TInfoForm* InfoForm;
