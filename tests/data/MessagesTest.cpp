/*
 * Checks the message functions against a headless UI host, which records each shown item as a kind
 * (`what`) and a text. The fixture installs that host before each test. Afterwards it uninstalls
 * the host, clears the translator and resets `ForeignLanguage`, so translation state cannot leak
 * into the next test. The tests cover how `RunEvent` treats error boxes, `Abort` and other
 * exceptions, and which answers questions get with no user. They also cover the cap on kept items,
 * translation in foreign sessions, and the wait window's life cycle.
 */
#include "data/Messages.h"
#include "data/Abort.h"
#include "data/Globals.h"
#include "data/HeadlessUiHost.h"
#include "data/Translate.h"

#include <gtest/gtest.h>

namespace {

class MessagesTest : public ::testing::Test {
protected:
    // Installed before the test body runs, so every message call in the test is recorded by `host`
    // rather than shown.
    void SetUp() override { UiHost::install(&host); }
    void TearDown() override {
        // The host is uninstalled before the member `host` is destroyed, so no global pointer is
        // left to a dead object.
        UiHost::install(nullptr);
        SetTranslator({});
        ForeignLanguage = false;
    }
    HeadlessUiHost host;
};

// Three events: an error box that abandons its event, an `Abort` that ends its event with no item,
// and a `std::runtime_error` that is shown as "Exception" with its `what()` text. That gives
// exactly two recorded items.
TEST_F(MessagesTest, AbortEndsAnEventSilentlyWhileOtherErrorsAreShown) {
    bool afterError = false;
    RunEvent([&] {
        ShowErrorMessage(QStringLiteral("Query Calismadi : bozuk"));
        afterError = true;
    });
    RunEvent([] { throw Abort(); });
    RunEvent([] { throw std::runtime_error("disk dolu"); });
    EXPECT_FALSE(afterError) << "the error box abandons the event";
    ASSERT_EQ(host.shown().size(), 2);
    EXPECT_EQ(host.shown()[0].what, QStringLiteral("Error"));
    EXPECT_EQ(host.shown()[0].text, QStringLiteral("Query Calismadi : bozuk"));
    EXPECT_EQ(host.shown()[1].what, QStringLiteral("Exception"));
    EXPECT_EQ(host.shown()[1].text, QStringLiteral("disk dolu"));
}

// With no user, both questions answer false. The questions are recorded too, at indices 0 and 1,
// which is why the info and warning items are checked at 2 and 3.
TEST_F(MessagesTest, HeadlessAnswersAreTheSafeDefaults) {
    EXPECT_FALSE(ConfirmMessage(QStringLiteral("Silinsin mi?")));
    EXPECT_FALSE(AskYesNoCancel(QStringLiteral("Kaydedilsin mi?")));
    ShowInfoMessage(QStringLiteral("<plcommpro.dll> Bulunamadı."));
    ShowWarningMessage(QStringLiteral("uyarı"));
    ASSERT_EQ(host.shown().size(), 4);
    EXPECT_EQ(host.shown()[2].what, QStringLiteral("Information"));
    EXPECT_EQ(host.shown()[2].text, QStringLiteral("<plcommpro.dll> Bulunamadı."));
    EXPECT_EQ(host.shown()[3].what, QStringLiteral("Warning"));
}

// A service without windows shows a status or a wait window now and then for as long as it
// runs: only the newest items are kept.
TEST_F(MessagesTest, HeadlessKeepsOnlyTheNewestItemsShown) {
    // Each pass adds two items, a status and then a progress, so 6 × `MaxKept` items are added.
    // With a `MaxKept` of 4, `shown` is 12 and the kept items are status 10, progress 10, status
    // 11 and progress 11. The first kept item is then status "1:10", where 10 = 12 − 4/2.
    const qsizetype shown = 3 * HeadlessUiHost::MaxKept;
    for (qsizetype i = 0; i < shown; ++i) {
        ShowStatus(QString::number(i), 1);
        ShowProgress(QString::number(i));
    }
    ASSERT_EQ(host.shown().size(), HeadlessUiHost::MaxKept);
    EXPECT_EQ(host.shown().first().what, QStringLiteral("Status"));
    EXPECT_EQ(host.shown().first().text,
              QStringLiteral("1:") + QString::number(shown - HeadlessUiHost::MaxKept / 2));
    EXPECT_EQ(host.shown().last().what, QStringLiteral("Progress"));
    EXPECT_EQ(host.shown().last().text, QString::number(shown - 1));
}

// The translator returns an empty string for unknown text, and the test expects the original text
// to be shown then. Before `ForeignLanguage` is set, no translation happens. In a foreign session,
// panel 0 is shown blank ("0:") while panel 1 keeps its text.
TEST_F(MessagesTest, ForeignSessionsTranslateMessagesAndBlankStatusPanelZero) {
    SetTranslator([](const QString& text, TextKind) {
        return text == QStringLiteral("Kayıt yok") ? QStringLiteral("No record") : QString();
    });
    ShowInfoMessage(QStringLiteral("Kayıt yok"));
    ShowStatus(QStringLiteral("durum"), 0);
    ForeignLanguage = true;
    ShowInfoMessage(QStringLiteral("Kayıt yok"));
    ShowInfoMessage(QStringLiteral("Sözlükte olmayan"));
    ShowStatus(QStringLiteral("durum"), 0);
    ShowStatus(QStringLiteral("durum"), 1);
    QStringList texts;
    for (const auto& shown : host.shown())
        texts << shown.text;
    EXPECT_EQ(texts, QStringList({"Kayıt yok", "0:durum", "No record", "Sözlükte olmayan",
                                  "0:", "1:durum"}));
}

TEST_F(MessagesTest, WaitWindowShowsUpdatesAndHides) {
    // Before `ShowProgress`, an update has no window to change, so the text stays null; after
    // `HideProgress`, it is null again.
    UpdateProgress(QStringLiteral("ignored while hidden"));
    EXPECT_TRUE(host.progressText().isNull());
    ShowProgress(QStringLiteral("1. Cihaz Bağlanıyor.."));
    EXPECT_EQ(host.progressText(), QStringLiteral("1. Cihaz Bağlanıyor.."));
    UpdateProgress(QStringLiteral("2. Cihaz Bağlanıyor.."));
    EXPECT_EQ(host.progressText(), QStringLiteral("2. Cihaz Bağlanıyor.."));
    HideProgress();
    EXPECT_TRUE(host.progressText().isNull());
}

} // namespace
