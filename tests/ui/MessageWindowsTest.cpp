/*
 * Exercises the message box, its button texts, its copy button and its size limits. It also covers
 * the Qt host's error path, wait window, status bar routing and hidden-text prompt. Every test
 * builds its widgets directly or goes through a local `QtUiHost`. Modal windows are answered by
 * zero timers, which fire inside the modal's own event loop.
 */
#include "data/Abort.h"
#include "data/Globals.h"
#include "data/Messages.h"
#include "ui/QtUiHost.h"
#include "ui/StatusPanels.h"
#include "ui/TFBekle.h"
#include "ui/TFConfirmMsgForm.h"
#include "ui/TFSifreGir.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class MessageWindowsTest : public ::testing::Test {
protected:
    // `ProgramCode` supplies the caption "TURNIKE Message". The destructor resets
    // `ForeignLanguage`, which the first test switches.
    MessageWindowsTest() { ProgramCode = QStringLiteral("TURNIKE"); }
    ~MessageWindowsTest() override { ForeignLanguage = false; }

    static QStringList buttonTexts(const QDialog& box) {
        QStringList texts;
        // Buttons are looked up by object name in a fixed order and missing ones are skipped. A
        // question therefore lists Yes before No, and other kinds list only OK.
        for (const char* name : {"btnOk", "btnYes", "btnNo"}) {
            if (auto* button = box.findChild<QPushButton*>(QString::fromLatin1(name)))
                texts << button->text();
        }
        return texts;
    }
};

TEST_F(MessageWindowsTest, CaptionAndButtonsInTurkishAndEnglish) {
    struct Case {
        bool foreign;
        MessageKind kind;
        QStringList buttons;
    } cases[] = {
        {false, MessageKind::Information, {"&Tamam"}},
        {false, MessageKind::Warning, {"&Tamam"}},
        {false, MessageKind::Error, {"&Tamam"}},
        {false, MessageKind::Question, {"&Evet", "&Hayır"}},
        {true, MessageKind::Information, {"&OK"}},
        {true, MessageKind::Error, {"&OK"}},
        {true, MessageKind::Question, {"&Yes", "&No"}},
    };
    // `ForeignLanguage` picks the English or the Turkish button texts. The copy button's tooltip
    // is Turkish in both cases.
    for (const Case& c : cases) {
        ForeignLanguage = c.foreign;
        const TFConfirmMsgForm box(c.kind, QStringLiteral("Metin"));
        EXPECT_EQ(box.windowTitle(), QStringLiteral("TURNIKE Message"));
        EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(box.isModal());
        EXPECT_EQ(buttonTexts(box), c.buttons) << int(c.kind) << " foreign=" << c.foreign;
        const auto* copy = box.findChild<QToolButton*>(QStringLiteral("btnCopy"));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->toolTip(), QStringLiteral("Mesajı clipboarda kopyalar."));
    }
}

TEST_F(MessageWindowsTest, CopyButtonPutsTheTextOnTheClipboard) {
    TFConfirmMsgForm box(MessageKind::Error, QStringLiteral("Msg 208: Invalid object name"));
    box.findChild<QToolButton*>(QStringLiteral("btnCopy"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Msg 208: Invalid object name"));
}

TEST_F(MessageWindowsTest, WidthFollowsTheLongestLineWithinTheScreen) {
    // A short text gets exactly `MinimumWidth`. 120 "W"s widen the box but stay on screen. 2000
    // "W"s are capped at the screen width less `ScreenMargin`.
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    const TFConfirmMsgForm small(MessageKind::Information, QStringLiteral("kısa"));
    EXPECT_EQ(small.width(), TFConfirmMsgForm::MinimumWidth);

    const TFConfirmMsgForm wide(MessageKind::Information, QString(120, QLatin1Char('W')));
    EXPECT_GT(wide.width(), TFConfirmMsgForm::MinimumWidth);
    EXPECT_LE(wide.width(), screenWidth);

    const TFConfirmMsgForm huge(MessageKind::Information, QString(2000, QLatin1Char('W')));
    EXPECT_EQ(huge.width(), screenWidth - TFConfirmMsgForm::ScreenMargin);
}

TEST_F(MessageWindowsTest, HeightGrowsPerLineAndStopsAtTheScreen) {
    const int screenHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
    const TFConfirmMsgForm one(MessageKind::Information, QStringLiteral("bir"));
    const TFConfirmMsgForm five(MessageKind::Information, QStringLiteral("1\n2\n3\n4\n5"));
    const int lineHeight = QFontMetrics(one.font()).lineSpacing();
    // Five lines add four line spacings over one line; 2 pixels are allowed for rounding. 500
    // lines are capped at the screen height.
    EXPECT_GE(five.height() - one.height(), 4 * lineHeight - 2);
    const TFConfirmMsgForm tall(MessageKind::Information, QStringLiteral("x\n").repeated(500));
    EXPECT_LE(tall.height(), screenHeight);
}

TEST_F(MessageWindowsTest, QuestionAnswersYesOnlyForYes) {
    for (const char* pressed : {"btnYes", "btnNo"}) {
        TFConfirmMsgForm box(MessageKind::Question, QStringLiteral("Emin misiniz?"));
        // The timer is tied to `box` and clicks from inside the loop of `ask`. `ask` is true only
        // when Yes was pressed.
        QTimer::singleShot(0, &box, [&box, pressed] {
            box.findChild<QPushButton*>(QString::fromLatin1(pressed))->click();
        });
        EXPECT_EQ(box.ask(), QString::fromLatin1(pressed) == QStringLiteral("btnYes")) << pressed;
    }
}

TEST_F(MessageWindowsTest, ErrorBoxThroughTheHostAbandonsTheEvent) {
    QtUiHost host;
    // While the host is installed, `ShowErrorMessage` inside `RunEvent` shows a modal box. After
    // OK, the rest of the event does not run, so `ranOn` stays false. The host is uninstalled
    // while the local `host` still lives.
    UiHost::install(&host);
    bool ranOn = false;
    QString shownCaption;
    QTimer::singleShot(0, [&shownCaption] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownCaption = box->windowTitle();
        box->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    RunEvent([&] {
        ShowErrorMessage(QStringLiteral("bozuk sorgu"));
        ranOn = true;
    });
    UiHost::install(nullptr);
    EXPECT_EQ(shownCaption, QStringLiteral("TURNIKE Message"));
    EXPECT_FALSE(ranOn);
}

TEST_F(MessageWindowsTest, WaitWindowLivesFromShowToHide) {
    QtUiHost host;
    // The wait window exists only between `showProgress` and `hideProgress`. After the hide,
    // `updateProgress` finds no window and does nothing.
    host.showProgress(QStringLiteral("3. Cihaz Bağlanıyor.."));
    ASSERT_NE(host.waitWindow(), nullptr);
    EXPECT_EQ(host.waitWindow()->windowTitle(), QStringLiteral("Lütfen Bekleyiniz..."));
    EXPECT_EQ(host.waitWindow()->text(), QStringLiteral("3. Cihaz Bağlanıyor.."));
    EXPECT_TRUE(host.waitWindow()->isVisible());
    host.updateProgress(QStringLiteral("4. Cihaz Bağlanıyor.."));
    EXPECT_EQ(host.waitWindow()->text(), QStringLiteral("4. Cihaz Bağlanıyor.."));
    host.hideProgress();
    EXPECT_EQ(host.waitWindow(), nullptr);
    host.updateProgress(QStringLiteral("no window, no effect"));
    EXPECT_EQ(host.waitWindow(), nullptr);
}

TEST_F(MessageWindowsTest, StatusGoesOnlyToAMainWindowWithStatusBarSB) {
    QtUiHost host;
    QMainWindow framework;
    framework.setObjectName(QStringLiteral("FMain"));
    auto* bar = new QStatusBar(&framework);
    bar->setObjectName(QStringLiteral("SB"));
    // Two panels are added, so index 1 is the second. Status text reaches only the bar named "SB".
    // After it is renamed, the panel keeps its old text.
    AddStatusPanels(bar, {100, 0});
    framework.setStatusBar(bar);
    host.showStatus(QStringLiteral("Hazır"), 1);
    EXPECT_EQ(StatusPanelText(bar, 1), QStringLiteral("Hazır"));

    bar->setObjectName(QStringLiteral("sBar"));
    host.showStatus(QStringLiteral("görünmez"), 1);
    EXPECT_EQ(StatusPanelText(bar, 1), QStringLiteral("Hazır"));
}

TEST_F(MessageWindowsTest, PasswordDialogHidesWhatIsTypedAndAnswersOnlyWhenConfirmed) {
    QtUiHost host;
    for (const bool confirm : {true, false}) {
        // With `secret` true, the prompt hides typed text. Accepting returns the typed text;
        // rejecting returns `std::nullopt`.
        QTimer::singleShot(0, [confirm] {
            auto* dialog = qobject_cast<TFSifreGir*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Please Enter System Password"));
            EXPECT_EQ(dialog->entry()->echoMode(), QLineEdit::Password);
            QTest::keyClicks(dialog->entry(), QStringLiteral("gizli"));
            confirm ? dialog->accept() : dialog->reject();
        });
        const std::optional<QString> entered =
            host.inputBox(QStringLiteral("Please Enter System Password"), QStringLiteral("Şifre"),
                          QString(), true);
        EXPECT_EQ(entered,
                  confirm ? std::optional<QString>(QStringLiteral("gizli")) : std::nullopt);
    }
}

} // namespace
