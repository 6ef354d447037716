#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "support/ModalCatcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class PlainForm : public TForm {
public:
    PlainForm()
    {
        SetClientSize(200, 100);
        FormConstructed();
    }
};

TEST(ApplicationTitle, FollowsTheProgramFileName)
{
    const struct {
        const char* module;
        const char* title;
    } cases[] = {
        {"C:\\QUENDRIX.EXE", "Quendrix"},
        {"c:\\usr\\bin\\quendrix", "quendrix"},
        {"d:\\tools\\My.Prog.exe", "My.prog"},
        {"e:Quendrix", "Quendrix"},
        {"c:\\x\\.hidden", ".hidden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TApplication::TitleFromModuleName(QString::fromLatin1(c.module)), QString::fromLatin1(c.title))
            << c.module;
}

TEST(Dispatch, AnEscapingExceptionGivesOneStandardErrorBoxAndTheProgramGoesOn)
{
    ModalCatcher catcher;
    bool after = false;
    Application->Dispatch([] { throw Exception(QStringLiteral("Kann Datei Quendrix.txt nicht öffnen")); });
    after = true;
    ASSERT_EQ(catcher.boxes.size(), 1);
    EXPECT_EQ(catcher.boxes[0].text, QStringLiteral("Kann Datei Quendrix.txt nicht öffnen."));
    EXPECT_EQ(catcher.boxes[0].caption, Application->Title());
    EXPECT_EQ(catcher.boxes[0].icon, int(QMessageBox::Critical));
    EXPECT_EQ(catcher.boxes[0].buttons, QStringList{QStringLiteral("&OK")});
    EXPECT_TRUE(after);
}

TEST(Dispatch, HandlerWithoutFailureShowsNothing)
{
    ModalCatcher catcher;
    int ran = 0;
    Application->Fire([&](QObject*) { ++ran; }, nullptr);
    Application->Fire(TNotifyEvent(), nullptr);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(catcher.boxes.isEmpty());
}

TEST(ProcessMessages, HandlesEverythingQueuedAndNeverWaits)
{
    int handled = 0;
    QObject context;
    for (int i = 0; i < 3; ++i)
        QMetaObject::invokeMethod(&context, [&] { ++handled; }, Qt::QueuedConnection);
    Application->ProcessMessages();
    EXPECT_EQ(handled, 3);

    // With nothing queued it returns at once; a timer due later is not waited for.
    bool fired = false;
    QTimer::singleShot(2000, &context, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    Application->ProcessMessages();
    EXPECT_FALSE(fired);
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST(QuitRequest, IsTakenUpOnlyBackInTheMainLoop)
{
    PlainForm* form = nullptr;
    Application->CreateForm(form);
    QStringList steps;
    // A long handler: the quit request arrives in one of its message turns.
    QTimer::singleShot(0, [&] {
        Application->Dispatch([&] {
            steps << QStringLiteral("long operation starts");
            QTimer::singleShot(0, [&] {
                Application->Dispatch([&] {
                    Application->MainForm()->Close();
                    steps << QStringLiteral("close requested");
                });
            });
            for (int i = 0; i < 20; ++i)
                Application->ProcessMessages();
            EXPECT_TRUE(Application->MainForm()->isVisible());
            steps << QStringLiteral("long operation ends");
        });
    });
    Application->Run();
    steps << QStringLiteral("loop ended");
    EXPECT_EQ(steps, (QStringList{QStringLiteral("long operation starts"), QStringLiteral("close requested"),
                                  QStringLiteral("long operation ends"), QStringLiteral("loop ended")}));
    EXPECT_EQ(Application->MainForm(), nullptr);
}

}
