// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QMessageBox;

// Watches for message boxes while a test runs: records each box's caption,
// text and icon and answers it with the button of the given text (or the
// default button), so that modal boxes do not hold the test.
class ModalCatcher : public QObject {
    Q_OBJECT
public:
    struct Box {
        QString caption;
        QString text;
        int icon;
        QStringList buttons;
    };
    // answer: the button's text to press ("" presses the default button,
    // "<escape>" presses Escape, "<close>" closes the box).
    explicit ModalCatcher(QString answer = QString());
    ~ModalCatcher() override;
    QList<Box> boxes;
    // Called with each box before it is answered.
    std::function<void(QMessageBox*)> onBox;

private:
    void poll();
    QString answer_;
    QTimer timer_;
};
