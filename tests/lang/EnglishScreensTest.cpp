// The login dialog and the configuration editor of an English session with a small
// dictionary, as the operator sees them: every text the dictionary knows is shown in English.
// With TURNIKE_SCREENSHOTS naming a folder, their pictures are saved there.
#include "SessionLanguage.h"
#include "access/LoginServices.h"
#include "access/Rights.h"
#include "access/Session.h"
#include "lang/ScreenTranslationFilter.h"
#include "ui/FormOpening.h"
#include "ui/GridFilterRow.h"
#include "ui/TFConfig.h"
#include "ui/TFLogin.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Seeds twenty source texts with English captions and signs user S in at level 4 in EN. The
// fixture holds a ScreenTranslationFilter for its whole lifetime, so the windows the tests show
// are translated. The system language name is set to a Turkish one here and cleared in the
// destructor.
class EnglishScreensTest : public ::testing::Test {
protected:
    EnglishScreensTest() {
        ProgramCode = QStringLiteral("TURNIKE");
        SetSystemLanguageName(QStringLiteral("Turkish (Turkey) Türkçe (Türkiye)"));
        session.addColumn(QStringLiteral("EN"));
        for (const auto& [source, english] : dictionary)
            session.seed(QString::fromUtf8(source), QString::fromUtf8(english));
        FSDM->User = FSDM->UserG = QStringLiteral("S");
        Session().UserLevel = 4;
        session.signIn(QStringLiteral("EN"));
    }
    // Resets the system language name, the session values and the rights cache so none of them
    // carry over into other tests in the same process.
    ~EnglishScreensTest() override {
        SetSystemLanguageName(QString());
        Session() = SessionValues();
        ClearRightsCache();
    }

    //! The picture of `window`, saved as `name` when asked for.
    static void picture(QWidget& window, const QString& name) {
        // Posted events are delivered before the grab so the picture matches what the checks saw.
        // The image must be non-null even when no folder is given.
        QCoreApplication::sendPostedEvents();
        const QImage image = window.grab().toImage();
        EXPECT_FALSE(image.isNull());
        if (const QString folder = qEnvironmentVariable("TURNIKE_SCREENSHOTS"); !folder.isEmpty()) {
            EXPECT_TRUE(image.save(QDir(folder).filePath(name)));
        }
    }

    // Keys are written in the dictionary's folded form: uppercase, without Turkish letters. The
    // "&" in the English side is a mnemonic marker, and the tests expect it to stay in button and
    // action texts.
    static constexpr std::pair<const char*, const char*> dictionary[] = {
        {"KODU", "Code"},
        {"SIFRE", "Password"},
        {"DIL", "Language"},
        {"TAMAM", "&OK"},
        {"VAZGEC", "&Cancel"},
        {"KONFIGURASYON TABLOSU", "Configuration Table"},
        {"PROGRAM ADI", "Program"},
        {"BOLUM", "Section"},
        {"PARAMETRE ADI", "Parameter"},
        {"DEGERI", "Value"},
        {"EKLE", "&Add"},
        {"YENILE", "&Edit"},
        {"SIL", "&Delete"},
        {"KAPAT", "Clo&se"},
        {"LISTE", "List"},
        {"FILTRELEMEK ICIN BURAYI KULLANINIZ", "Type here to filter"},
        {"ILK KAYIT", "First"},
        {"ONCEKI", "Previous"},
        {"SONRAKI", "Next"},
        {"SON KAYIT", "Last"},
    };
    SessionLanguage session;
    ScreenTranslationFilter filter;
};

TEST_F(EnglishScreensTest, TheLoginDialogShowsItsCaptionsInEnglish) {
    // The language table gets two rows before the dialog is built. The dialog's DBLLang is then
    // expected to list three entries.
    FSDM->DB->Execute(QStringLiteral(
        "INSERT INTO LangCode (LANGCODE,LANGNAME) VALUES ('TR','TURKCE'),('EN','ENGLISH')"));
    TFLogin dialog;
    dialog.show();
    // Captions are checked only after the window is exposed, because the filter translates a
    // window when it is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.lblKodu->text(), QStringLiteral("Code"));
    EXPECT_EQ(dialog.lblPwd->text(), QStringLiteral("Password"));
    EXPECT_EQ(dialog.lblDil->text(), QStringLiteral("Language"));
    EXPECT_EQ(dialog.BtnOk->text(), QStringLiteral("&OK"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(dialog.DBLLang->count(), 3);
    picture(dialog, QStringLiteral("login_en.png"));
}

// Two settings are stored under the Turnike section, and the form's filter on program and section
// lists exactly those two rows.
TEST_F(EnglishScreensTest, TheConfigurationEditorShowsItsCaptionsInEnglish) {
    session.facility.storeSetting(QStringLiteral("Turnike Port"), QStringLiteral("9100"));
    session.facility.storeSetting(QStringLiteral("Turnike Oda No"), QStringLiteral("TURNIKE"));
    TFConfig* opened = nullptr;
    OpenForm(opened, 0, 0, false, QStringLiteral("PROGNAME='TURNIKE' AND SECTIONSTR='Turnike'"));
    const std::unique_ptr<TFConfig> editor(opened);
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Configuration Table"));
    QStringList headers;
    for (int column = 0; column < editor->DBG->model()->columnCount(); ++column)
        headers << editor->DBG->model()->headerData(column, Qt::Horizontal).toString();
    // Config ID has no dictionary entry and is expected as it stands, while the other four headers
    // come from the seeded texts.
    EXPECT_EQ(headers, QStringList({"Config ID", "Program", "Section", "Parameter", "Value"}));
    EXPECT_EQ(editor->DBG->model()->rowCount(), 2);
    EXPECT_EQ(editor->AEkle->text(), QStringLiteral("&Add"));
    EXPECT_EQ(editor->AYenile->text(), QStringLiteral("&Edit"));
    EXPECT_EQ(editor->ASil->text(), QStringLiteral("&Delete"));
    EXPECT_EQ(editor->Kapat->text(), QStringLiteral("Clo&se"));
    EXPECT_EQ(editor->mnuFormCaption->text(), QStringLiteral("Configuration Table"));
    // The placeholder being translated shows that the filter row was built along with the list's
    // columns, after the window itself had been translated.
    EXPECT_EQ(editor->FilterRow->box(0)->placeholderText(), QStringLiteral("Type here to filter"))
        << "the filter row comes with the list's columns, after the window was translated";
    EXPECT_EQ(editor->AIlkKayit->text(), QStringLiteral("First"));
    picture(*editor, QStringLiteral("configuration_en.png"));
}

} // namespace
