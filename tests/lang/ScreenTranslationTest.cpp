/*
 * Checks how whole windows are translated. TranslateScreen walks a window's title, menus, actions,
 * buttons, group boxes, button groups, combo items, tab texts and table headers. Each text found
 * in the session dictionary is replaced, texts not found are registered, and hints are cleared.
 * ScreenTranslationFilter does this when windows are shown, and it lets a Ctrl+Shift+click correct
 * one caption. SampleWindow supplies a control of each kind with a hint, and the helpers read back
 * combo items, hints and headers.
 */
#include "lang/ScreenTranslation.h"
#include "SessionLanguage.h"
#include "access/Rights.h"
#include "access/Session.h"
#include "app/TFDM.h"
#include "app/TFMain.h"
#include "data/ParamStore.h"
#include "data/TDDSet.h"
#include "lang/ScreenTranslationFilter.h"
#include "lang/SessionTranslation.h"
#include "ui/FormOpening.h"
#include "ui/TFConfig.h"
#include "ui/TFConfirmMsgForm.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The registration statement expected for a missing caption, given its folded text. It matches
// RegisterKayit in the dictionary tests.
QString registered(const QString& folded) {
    return QStringLiteral("IF NOT (EXISTS(SELECT TOP 1 TR FROM [LANGDICT] WHERE [APPNAME] = '' "
                          "AND [TYPE]=0 AND [TR] = '%1')) INSERT INTO [LANGDICT] "
                          "(APPNAME,[TYPE],TR,[EN]) VALUES ('',0,'%1','')")
        .arg(folded);
}

// A dialog with one control of every kind the translation knows, each with a hint.
struct SampleWindow {
    // Every widget ends with a tooltip naming its class, the print action has a status tip and the
    // first tab has a tab tooltip. hintsOf then finds hints in all three places. The tool button
    // takes the print action, so its text follows the action's.
    SampleWindow() {
        window.setWindowTitle(QStringLiteral("Kullanıcı Tanımları"));
        auto* layout = new QVBoxLayout(&window);
        auto* menus = new QMenuBar(&window);
        menu = menus->addMenu(QStringLiteral("İşlemler"));
        print = menu->addAction(QStringLiteral("Yazdır"));
        print->setStatusTip(QStringLiteral("Listeyi yazdırır"));
        layout->setMenuBar(menus);
        label = add<QLabel>(layout, QStringLiteral("Kayıt"));
        ok = add<QPushButton>(layout, QStringLiteral("&Tamam"));
        active = add<QCheckBox>(layout, QStringLiteral("Aktif"));
        choices = new QGroupBox(QStringLiteral("Seçenekler"), &window);
        auto* inside = new QVBoxLayout(choices);
        yes = new QRadioButton(QStringLiteral("Evet"), choices);
        no = new QRadioButton(QStringLiteral("Hayır"), choices);
        inside->addWidget(yes);
        inside->addWidget(no);
        group.addButton(yes);
        group.addButton(no);
        layout->addWidget(choices);
        payment = new QComboBox(&window);
        payment->addItems({QStringLiteral("Nakit"), QStringLiteral("Kredi Kartı")});
        layout->addWidget(payment);
        counts = new QComboBox(&window);
        // Three items, while the seeded list BIR,IKI,UC has only two English items, so one item
        // must stay untranslated.
        counts->addItems({QStringLiteral("Bir"), QStringLiteral("İki"), QStringLiteral("Üç")});
        layout->addWidget(counts);
        tabs = new QTabWidget(&window);
        tabs->addTab(new QWidget, QStringLiteral("Genel"));
        tabs->addTab(new QWidget, QStringLiteral("Detay"));
        tabs->setTabToolTip(0, QStringLiteral("Genel bilgiler"));
        layout->addWidget(tabs);
        table = new QTableWidget(1, 2, &window);
        table->setHorizontalHeaderLabels({QStringLiteral("Kodu"), QStringLiteral("Adı")});
        layout->addWidget(table);
        tool = new QToolButton(&window);
        tool->setDefaultAction(print);
        layout->addWidget(tool);
        // Runs after all children exist, so widgets created inside the tab widget and the table
        // also get a hint.
        for (QWidget* widget : window.findChildren<QWidget*>())
            widget->setToolTip(QStringLiteral("ipucu ") + widget->metaObject()->className());
    }

    // Builds a control that takes its text and parent, as QLabel, QPushButton and QCheckBox do,
    // and appends it to layout.
    template <typename Control> Control* add(QVBoxLayout* layout, const QString& text) {
        auto* control = new Control(text, &window);
        layout->addWidget(control);
        return control;
    }

    QDialog window;
    QMenu* menu;
    QAction* print;
    QLabel* label;
    QPushButton* ok;
    QCheckBox* active;
    QGroupBox* choices;
    QRadioButton* yes;
    QRadioButton* no;
    // Grouping yes and no makes their texts one joined entry, EVET,HAYIR, rather than two separate
    // captions.
    QButtonGroup group;
    QComboBox* payment;
    QComboBox* counts;
    QTabWidget* tabs;
    QTableWidget* table;
    QToolButton* tool;
};

QStringList comboItems(const QComboBox* combo) {
    QStringList items;
    for (int index = 0; index < combo->count(); ++index)
        items << combo->itemText(index);
    return items;
}

// Collects every non-empty hint from widget tooltips and status tips, action status tips and
// per-tab tooltips. An empty list means all hints were cleared.
QStringList hintsOf(const QWidget& window) {
    QStringList hints;
    for (const QWidget* widget : window.findChildren<QWidget*>())
        if (!widget->toolTip().isEmpty() || !widget->statusTip().isEmpty())
            hints << widget->toolTip() + widget->statusTip();
    for (const QAction* action : window.findChildren<QAction*>())
        if (!action->statusTip().isEmpty())
            hints << action->statusTip();
    for (const QTabBar* bar : window.findChildren<QTabBar*>())
        for (int index = 0; index < bar->count(); ++index)
            if (!bar->tabToolTip(index).isEmpty())
                hints << bar->tabToolTip(index);
    return hints;
}

// Sends a synthetic tooltip event at (2,2) and reports whether a tooltip became visible. Any
// tooltip is hidden before and after, so a leftover cannot count.
bool showsToolTip(QWidget* widget) {
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(widget, &help);
    const bool visible = QToolTip::isVisible();
    QToolTip::hideText();
    return visible;
}

// Every test runs as program TURNIKE with an EN column and seeds only the texts it needs.
class ScreenTranslationTest : public ::testing::Test {
protected:
    ScreenTranslationTest() {
        ProgramCode = QStringLiteral("TURNIKE");
        session.addColumn(QStringLiteral("EN"));
    }
    void seed(std::initializer_list<std::pair<const char*, const char*>> entries) {
        for (const auto& [source, english] : entries)
            session.seed(QString::fromUtf8(source), QString::fromUtf8(english));
    }
    // Comma-joined keys are the entries for a button group, a combo box and a tab widget, whose
    // texts are looked up as one list. BIR,IKI,UC has one English item fewer than the combo it
    // serves.
    void seedSampleTranslations() {
        seed({{"KULLANICI TANIMLARI", "User Definitions"},
              {"TAMAM", "&OK"},
              {"AKTIF", "Active"},
              {"SECENEKLER", "Options"},
              {"EVET,HAYIR", "Yes,No"},
              {"NAKIT,KREDI KARTI", "Cash,Credit Card"},
              {"BIR,IKI,UC", "One,Two"},
              {"GENEL,DETAY", "General,Details"},
              {"KODU", "Code"},
              {"ADI", "Name"},
              {"ISLEMLER", "Operations"},
              {"YAZDIR", "Print"}});
    }

    SessionLanguage session;
};

// After signing in, one TranslateScreen call replaces every seeded text. It leaves Kayıt
// unchanged, sends only its registration, removes every hint and marks the window translated.
TEST_F(ScreenTranslationTest, EveryKindOfTextIsTranslatedAndEveryHintCleared) {
    seedSampleTranslations();
    session.signIn(QStringLiteral("EN"));
    SampleWindow sample;
    TranslateScreen(&sample.window);

    EXPECT_EQ(sample.window.windowTitle(), QStringLiteral("User Definitions"));
    EXPECT_EQ(sample.menu->title(), QStringLiteral("Operations"));
    EXPECT_EQ(sample.print->text(), QStringLiteral("Print"));
    EXPECT_EQ(sample.tool->text(), QStringLiteral("Print"));
    EXPECT_EQ(sample.label->text(), QStringLiteral("Kayıt")) << "no translation yet";
    EXPECT_EQ(sample.ok->text(), QStringLiteral("&OK"));
    EXPECT_EQ(sample.active->text(), QStringLiteral("Active"));
    EXPECT_EQ(sample.choices->title(), QStringLiteral("Options"));
    EXPECT_EQ(sample.yes->text(), QStringLiteral("Yes"));
    EXPECT_EQ(sample.no->text(), QStringLiteral("No"));
    EXPECT_EQ(comboItems(sample.payment), QStringList({"Cash", "Credit Card"}));
    // Items are paired by position, so Üç keeps its text because the English list ends after Two.
    EXPECT_EQ(comboItems(sample.counts), QStringList({"One", "Two", "Üç"}))
        << "as far as both lists reach";
    EXPECT_EQ(sample.tabs->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(sample.tabs->tabText(1), QStringLiteral("Details"));
    EXPECT_EQ(sample.table->horizontalHeaderItem(0)->text(), QStringLiteral("Code"));
    EXPECT_EQ(sample.table->horizontalHeaderItem(1)->text(), QStringLiteral("Name"));

    EXPECT_EQ(session.statements, QStringList({registered(QStringLiteral("KAYIT"))}))
        << "only the one missing text reaches the database";
    EXPECT_EQ(hintsOf(sample.window), QStringList()) << "a translated window shows no hints";
    EXPECT_TRUE(IsTranslatedScreen(&sample.window));
}

// An unknown button group keeps its texts. It is registered as one joined, folded entry, not once
// per button.
TEST_F(ScreenTranslationTest, AButtonGroupWithoutEntryStaysAndIsRegisteredJoined) {
    session.signIn(QStringLiteral("EN"));
    QGroupBox box;
    QButtonGroup group;
    for (const QString& text : {QStringLiteral("Evet"), QStringLiteral("Hayır")})
        group.addButton(new QRadioButton(text, &box));
    TranslateScreen(&box);
    EXPECT_EQ(group.buttons().at(0)->text(), QStringLiteral("Evet"));
    EXPECT_EQ(group.buttons().at(1)->text(), QStringLiteral("Hayır"));
    EXPECT_EQ(session.statements, QStringList({registered(QStringLiteral("EVET,HAYIR"))}));
    EXPECT_EQ(session.rows(), QStringList({"|0|EVET,HAYIR|"}));
}

// For "tr" and "Tr" alike, windows keep their texts and hints, are not marked translated, and
// reach the database with no statement.
TEST_F(ScreenTranslationTest, ATurkishSessionLeavesWindowsAsWritten) {
    seedSampleTranslations();
    for (const char* turkish : {"tr", "Tr"}) {
        session.signIn(QString::fromUtf8(turkish));
        SampleWindow sample;
        const QStringList hints = hintsOf(sample.window);
        TranslateScreen(&sample.window);
        EXPECT_EQ(sample.window.windowTitle(), QStringLiteral("Kullanıcı Tanımları"));
        EXPECT_EQ(sample.ok->text(), QStringLiteral("&Tamam"));
        EXPECT_EQ(sample.yes->text(), QStringLiteral("Evet"));
        EXPECT_EQ(comboItems(sample.payment), QStringList({"Nakit", "Kredi Kartı"}));
        EXPECT_EQ(hintsOf(sample.window), hints);
        EXPECT_FALSE(IsTranslatedScreen(&sample.window));
        EXPECT_TRUE(session.statements.isEmpty()) << turkish;
    }
}

// The filter translates windows when they are shown after sign-in. A window shown before sign-in
// keeps its Turkish texts and its tooltips. The window shown afterwards is translated with one
// statement, the KAYIT registration. Hiding and showing it again and popping up its menu add no
// statement.
TEST_F(ScreenTranslationTest, EveryWindowIsTranslatedOnceWhenShownAndShowsNoToolTips) {
    seedSampleTranslations();
    ScreenTranslationFilter filter;
    SampleWindow before;
    before.window.show();
    EXPECT_EQ(before.print->text(), QStringLiteral("Yazdır")) << "shown before the sign-in";
    EXPECT_TRUE(showsToolTip(before.tool));

    session.signIn(QStringLiteral("EN"));
    SampleWindow sample;
    sample.window.show();
    EXPECT_EQ(sample.window.windowTitle(), QStringLiteral("User Definitions"));
    EXPECT_EQ(sample.print->text(), QStringLiteral("Print"));
    EXPECT_EQ(session.statements.size(), 1);
    // The tool button's tooltip could come from its default action, and even that one is
    // suppressed.
    EXPECT_FALSE(showsToolTip(sample.tool)) << "not even the one the action gives its button";

    sample.window.hide();
    sample.window.show();
    sample.menu->popup(QPoint(0, 0));
    sample.menu->hide();
    EXPECT_EQ(session.statements.size(), 1) << "translated texts are not looked up again";
    EXPECT_EQ(sample.print->text(), QStringLiteral("Print"));
}

// A message window built with a text that is already translated keeps that text and its title. It
// sends no statement and shows no hints.
TEST_F(ScreenTranslationTest, TheMessageWindowKeepsItsAlreadyTranslatedTexts) {
    ScreenTranslationFilter filter;
    session.signIn(QStringLiteral("EN"));
    TFConfirmMsgForm box(MessageKind::Information, QStringLiteral("KAYIT BULUNAMADI"));
    box.show();
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("lblMessage"))->text(),
              QStringLiteral("KAYIT BULUNAMADI"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("TURNIKE Message"));
    EXPECT_TRUE(session.statements.isEmpty());
    EXPECT_EQ(hintsOf(box), QStringList());
}

// Ctrl+Shift+click opens an Input box whose prompt ends in the folded source text, and the answer
// replaces both the caption and the dictionary entry. On a grouped radio button, the prompt shows
// the joined key and the comma-separated answer is split across the buttons. The click itself is
// not delivered to the control.
TEST_F(ScreenTranslationTest, CtrlShiftClickCorrectsTheTranslationOfALabel) {
    seedSampleTranslations();
    session.seed(QStringLiteral("KAYIT"), QStringLiteral("Record"));
    ScreenTranslationFilter filter;
    session.signIn(QStringLiteral("EN"));
    SampleWindow sample;
    sample.window.show();
    ASSERT_EQ(sample.label->text(), QStringLiteral("Record"));
    HeadlessUiHost& ui = session.facility.ui;
    const auto ctrlShiftClick = [](QWidget* control) {
        QTest::mouseClick(control, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier,
                          QPoint(3, 3));
    };

    ui.clear();
    ui.setNextInput(QStringLiteral("Entry"));
    ctrlShiftClick(sample.label);
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().at(0).what, QStringLiteral("Input"));
    EXPECT_EQ(ui.shown().at(0).text, QStringLiteral("Yeni Etiket: KAYIT"));
    EXPECT_EQ(sample.label->text(), QStringLiteral("Entry"));
    EXPECT_EQ(Translate(QStringLiteral("Kayıt")), QStringLiteral("Entry"));

    ui.setNextInput(QStringLiteral("Yes please,No thanks"));
    ctrlShiftClick(sample.no);
    EXPECT_EQ(ui.shown().last().text, QStringLiteral("Yeni Etiket: EVET,HAYIR"));
    EXPECT_EQ(sample.yes->text(), QStringLiteral("Yes please"));
    EXPECT_EQ(sample.no->text(), QStringLiteral("No thanks"));
    EXPECT_FALSE(sample.no->isChecked()) << "the click went to the correction only";

    QSignalSpy clicks(sample.ok, &QPushButton::clicked);
    // No answer was prepared for this box, which the test treats as cancelled: the caption stays
    // as it was.
    ctrlShiftClick(sample.ok);
    EXPECT_EQ(sample.ok->text(), QStringLiteral("&OK")) << "cancelled: nothing changes";
    // Entering the source text itself is not taken as a translation, so &OK stays, and the TAMAM
    // row keeps &OK as the checks below show.
    ui.setNextInput(QStringLiteral("TAMAM"));
    ctrlShiftClick(sample.ok);
    EXPECT_EQ(sample.ok->text(), QStringLiteral("&OK"))
        << "the source text itself is no translation";
    EXPECT_EQ(clicks.size(), 0);

    // The corrections are stored as rows of the empty program, kind 0, with the entered texts.
    EXPECT_EQ(session.rows().filter(QStringLiteral("|0|EVET,HAYIR|")),
              QStringList({"|0|EVET,HAYIR|Yes please,No thanks"}));
    EXPECT_EQ(session.rows().filter(QStringLiteral("|0|KAYIT|")), QStringList({"|0|KAYIT|Entry"}));
    EXPECT_EQ(session.rows().filter(QStringLiteral("|0|TAMAM|")), QStringList({"|0|TAMAM|&OK"}));

    // Setting this Language parameter to 0 turns the correction off. The next Ctrl+Shift+click
    // asks nothing and reaches the button as an ordinary click.
    WriteParam(QStringLiteral("Language"), QStringLiteral("Etikete DblClick Ile Translation Gir"),
               QStringLiteral("0"));
    const qsizetype asked = ui.shown().size();
    ctrlShiftClick(sample.ok);
    EXPECT_EQ(ui.shown().size(), asked) << "switched off: no input box";
    EXPECT_EQ(clicks.size(), 1) << "and the click is the button's again";
}

// Correcting the message label stores a kind 1 row for the message's folded text and updates the
// message cache, so the next lookup sends no statement. A kind 0 row YENI ETIKET without a
// translation also appears.
TEST_F(ScreenTranslationTest, CtrlShiftClickOnTheMessageWindowCorrectsTheMessage) {
    ScreenTranslationFilter filter;
    session.signIn(QStringLiteral("EN"));
    // The message is first passed through Translate, so the box shows the folded text KAYIT
    // BULUNAMADI that the correction is keyed on.
    const QString shown = Translate(QStringLiteral("Kayıt bulunamadı"), TextKind::Message);
    TFConfirmMsgForm box(MessageKind::Information, shown);
    box.show();
    session.facility.ui.setNextInput(QStringLiteral("Record not found"));
    QTest::mouseClick(box.findChild<QLabel*>(QStringLiteral("lblMessage")), Qt::LeftButton,
                      Qt::ControlModifier | Qt::ShiftModifier, QPoint(3, 3));
    EXPECT_EQ(session.rows(),
              QStringList({"<null>|1|KAYIT BULUNAMADI|Record not found", "|0|YENI ETIKET|"}));
    session.statements.clear();
    EXPECT_EQ(Translate(QStringLiteral("Kayıt bulunamadı"), TextKind::Message),
              QStringLiteral("Record not found"));
    EXPECT_TRUE(session.statements.isEmpty());
}

// Reads the horizontal header text of each model column, in column order.
QStringList headersOf(const QTableView* grid) {
    QStringList headers;
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        headers << grid->model()->headerData(column, Qt::Horizontal).toString();
    return headers;
}

// The configuration form is opened after sign-in with the filter active. Its title is English,
// while FormCaption and the FORMLAR row keep the Turkish caption, and rights are granted under
// that caption. Rebuilding the list keeps the English headers. Config ID is registered as missing,
// and none of the English captions is registered as if it were a Turkish source.
TEST_F(ScreenTranslationTest, AListFormsColumnHeadersFollowTheSessionLanguageAcrossReopening) {
    seed({{"KONFIGURASYON TABLOSU", "Configuration Table"},
          {"PROGRAM ADI", "Program"},
          {"BOLUM", "Section"},
          {"PARAMETRE ADI", "Parameter"},
          {"DEGERI", "Value"}});
    session.facility.storeSetting(QStringLiteral("Port"), QStringLiteral("9100"));
    FSDM->User = FSDM->UserG = QStringLiteral("S");
    Session().UserLevel = 4;
    session.signIn(QStringLiteral("EN"));
    ScreenTranslationFilter filter;
    TFConfig* opened = nullptr;
    OpenForm(opened, 0, 0, false, QStringLiteral("PROGNAME='TURNIKE'"));
    const std::unique_ptr<TFConfig> form(opened);
    ASSERT_NE(opened, nullptr);

    EXPECT_EQ(form->windowTitle(), QStringLiteral("Configuration Table"));
    EXPECT_EQ(form->FormCaption(), QStringLiteral("Konfigürasyon Tablosu"));
    const QStringList english = {"Config ID", "Program", "Section", "Parameter", "Value"};
    EXPECT_EQ(headersOf(form->DBG), english) << "the list opened after its window was translated";
    EXPECT_TRUE(form->AYenile->isEnabled()) << "the rights are those of the Turkish caption";
    EXPECT_EQ(session.facility
                  .query(QStringLiteral("SELECT CAPTION FROM FORMLAR WHERE FORMADI='FCONFIG'"))
                  .value(0, 0)
                  .toString(),
              QStringLiteral("Konfigürasyon Tablosu"));

    // Closing tDBG and calling Filitrele rebuilds the list, which is the reopening whose headers
    // must stay English.
    form->tDBG->Close();
    form->Filitrele();
    EXPECT_EQ(headersOf(form->DBG), english);
    const QStringList rows = session.rows();
    EXPECT_TRUE(rows.contains(QStringLiteral("|0|CONFIG ID|")))
        << "the header without a translation was registered";
    for (const char* translated : {"SECTION", "PARAMETER", "VALUE", "CONFIGURATION TABLE"})
        EXPECT_TRUE(rows.filter(QStringLiteral("|0|%1|").arg(QLatin1String(translated))).isEmpty())
            << translated << " was taken for a Turkish text";
    // This fixture's destructor does not reset the session, so the user level set above is reset
    // here.
    Session() = SessionValues();
    ClearRightsCache();
}

// The language is set before TFMain is built, and the sign-in callback runs only once the event
// loop starts after show. The callback loads the dictionary, after which the title, menu items,
// tab, panel caption and picture tooltip are expected in their translated or cleared form. TEST,
// which is absent from the dictionary, gets registered.
TEST_F(ScreenTranslationTest, TheMainWindowFollowsTheSessionLanguageAtSignIn) {
    seed({{"VESTARA TURNIKE SERVIS", "Vestara Turnstile Service"},
          {"SISTEM", "System"},
          {"KONFIGURASYON TABLOSU", "Configuration Table"},
          {"KART VER", "Issue Card"},
          {"BILGI AKISI", "Event Log"},
          {"VESTARA TURNIKE", "Vestara Turnstile"}});
    UserLang = QStringLiteral("EN");
    ForeignLanguage = true;
    ScreenTranslationFilter filter;
    TFDM dm;
    TurnstileService service(dm.mail());
    TFMain window(service);
    service.SessionScreens = {&window, FSDM};
    bool signedIn = false;
    // signedIn is the flag that qWaitFor polls. The callback returns true once it has loaded the
    // dictionary.
    window.setSignIn([&signedIn] { // the sign-in fixed the language and loads its dictionary
        LoadDictionary();
        return signedIn = true;
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&signedIn] { return signedIn; }))
        << "the start-up runs once the event loop does";

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vestara Turnstile Service"));
    auto* system = window.findChild<QMenu*>(QStringLiteral("Ayarlar1"));
    EXPECT_EQ(system->title(), QStringLiteral("System"));
    QStringList items;
    for (const QAction* action : system->actions())
        items << action->text();
    EXPECT_EQ(items, QStringList({"Configuration Table", "Issue Card"}));
    EXPECT_EQ(window.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->tabText(0),
              QStringLiteral("Event Log"));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("Panel0"))->text(),
              QStringLiteral("Vestara Turnstile"));
    EXPECT_TRUE(window.picture(1)->toolTip().isEmpty());
    EXPECT_EQ(session.rows().filter(QStringLiteral("|0|TEST|")), QStringList({"|0|TEST|"}))
        << "the test button's caption, not in the dictionary, was registered";

    // Posted events are delivered before the grab. The picture is saved only when
    // TURNIKE_SCREENSHOTS names a folder, but it must be non-null in any case.
    QCoreApplication::sendPostedEvents();
    const QImage picture = window.grab().toImage();
    EXPECT_FALSE(picture.isNull());
    if (const QString folder = qEnvironmentVariable("TURNIKE_SCREENSHOTS"); !folder.isEmpty())
        picture.save(QDir(folder).filePath(QStringLiteral("main_window_en.png")));
}

} // namespace
