// The dictionary's editor: Ctrl+Alt+L opens it for the session language as a standard list
// form over this program's rows of LANGDICT, with its filter row, translations editable under
// the rights on the form and no rows added.
#include "SessionLanguage.h"
#include "access/Rights.h"
#include "access/Session.h"
#include "data/TDDSet.h"
#include "lang/ScreenTranslationFilter.h"
#include "ui/FormOpening.h"
#include "ui/GridFilterRow.h"
#include "ui/TFLangDict.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test starts signed in as user S at level 4, with an EN column and four seeded texts. Two of
// them have no translation, and DISK DOLU is seeded as kind 1. Two more rows are inserted
// directly: one with a NULL program name and one belonging to REZERVASYON. The listing is expected
// to include the first and leave out the second.
class DictionaryEditorTest : public ::testing::Test {
protected:
    DictionaryEditorTest() {
        ProgramCode = QStringLiteral("TURNIKE");
        FSDM->User = FSDM->UserG = QStringLiteral("S");
        Session().UserLevel = 4;
        session.addColumn(QStringLiteral("EN"));
        session.seed(QStringLiteral("KAYIT"), QStringLiteral("Record"));
        session.seed(QStringLiteral("YENI KAYIT"), QString());
        session.seed(QStringLiteral("DISK DOLU"), QString(), 1);
        session.seed(QStringLiteral("DIL SOZLUGU"), QStringLiteral("Dictionary"));
        // The NULL-APPNAME row (ORTAK) must be listed like the empty-APPNAME seeds, while REZ must
        // not be, as the first test checks.
        session.setup(QStringLiteral(
            "INSERT INTO LANGDICT (APPNAME,[TYPE],TR,EN) VALUES (NULL,0,'ORTAK','Common'),"
            "('REZERVASYON',0,'REZ','Booking')"));
    }
    // Restores the process-wide session values and clears cached rights. Without this, the level 4
    // set here, or the level 1 of the read-only test, would carry over into later tests.
    ~DictionaryEditorTest() override {
        Session() = SessionValues();
        ClearRightsCache();
    }

    //! The editor as Ctrl+Alt+L opens it, but not modal, so the test can drive it.
    TFLangDict& openEditor() {
        // The same filter on program name and the language EN that Ctrl+Alt+L uses are passed in.
        // editor takes the form over, so it is deleted when the fixture ends or when a later call
        // replaces it.
        TFLangDict* opened = nullptr;
        OpenForm(opened, 0, 0, false, QStringLiteral("(APPNAME = '' OR APPNAME IS NULL)"),
                 QStringLiteral("EN"));
        editor.reset(opened);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
        EXPECT_NE(opened, nullptr);
        return *editor;
    }
    // Reads every row of one model column as text, in the view's current order. The tests use
    // column 2 for the source text and column 3 for the translation.
    QStringList column(int index) const {
        QStringList values;
        const QAbstractItemModel* model = editor->DBG->model();
        for (int row = 0; row < model->rowCount(); ++row)
            values << model->index(row, index).data().toString();
        return values;
    }

    SessionLanguage session;
    std::unique_ptr<TFLangDict> editor;
};

// The editor callback schedules a zero-delay timer before calling OpenLanguageDictionary. The
// timer therefore fires inside the editor's modal loop, where it reads the shown editor, edits one
// translation, posts it and rejects the dialog so the call can return.
TEST_F(DictionaryEditorTest, CtrlAltLOpensTheEditorOfTheSessionLanguageOverThisProgramsRows) {
    session.signIn(QStringLiteral("EN"));
    ScreenTranslationFilter filter;
    QWidget* openedOver = nullptr;
    QString title;
    QStringList sources;
    filter.setDictionaryEditor([&](QWidget* window, const QString& language) {
        QTimer::singleShot(0, [&] {
            // The editor is reached as the active modal widget, which only exists while
            // OpenLanguageDictionary is running. That is why every check on it runs from the
            // timer.
            auto* shown = qobject_cast<TFLangDict*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            title = shown->windowTitle();
            for (int row = 0; row < shown->DBG->model()->rowCount(); ++row)
                sources << shown->DBG->model()->index(row, 2).data().toString();
            EXPECT_EQ(shown->Language(), QStringLiteral("EN"));
            QAbstractItemModel* model = shown->DBG->model();
            // The row is located by its source text rather than by a fixed position, because the
            // order of rows is checked separately below.
            const QModelIndex newRecord =
                model->index(sources.indexOf(QStringLiteral("YENI KAYIT")), 3);
            shown->DBG->setCurrentIndex(newRecord);
            EXPECT_TRUE(model->setData(newRecord, QStringLiteral("New Record")));
            shown->PostList();
            shown->reject();
        });
        openedOver = window;
        OpenLanguageDictionary(window, language);
    });
    QDialog window;
    window.show();
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    // sources is filled only inside the timer, so waiting for it to be non-empty waits for the
    // whole scripted session in the editor.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sources.isEmpty(); }));
    EXPECT_EQ(openedOver, &window);
    EXPECT_EQ(title, QStringLiteral("Dictionary")) << "translated like every window";
    // Only the seeded texts are compared for order. The editor also lists texts registered while
    // it was being translated, such as its own EKLE caption, and these would otherwise break the
    // comparison.
    const QStringList seeded = {"DIL SOZLUGU", "DISK DOLU", "KAYIT", "ORTAK", "YENI KAYIT"};
    QStringList listed;
    for (const QString& source : sources)
        if (seeded.contains(source))
            listed << source;
    EXPECT_EQ(listed, seeded) << "in the order of the source text";
    EXPECT_FALSE(sources.contains(QStringLiteral("REZ"))) << "a row of another program";
    EXPECT_TRUE(sources.contains(QStringLiteral("EKLE")))
        << "the editor's own captions, met as it was translated, are listed to be completed";
    // "Yeni Kayıt" folds to YENI KAYIT, so getting New Record back requires the dictionary to have
    // been read again after the editor closed. qWaitFor lets that reload happen later in the event
    // loop.
    ASSERT_TRUE(QTest::qWaitFor([] {
        return Translate(QStringLiteral("Yeni Kayıt")) == QLatin1String("New Record");
    })) << "the dictionary is read again once the editor closed";
}

// With session language tr, the editor callback is never reached, so the shortcut opens nothing.
TEST_F(DictionaryEditorTest, CtrlAltLOpensNothingInATurkishSession) {
    session.signIn(QStringLiteral("tr"));
    ScreenTranslationFilter filter;
    bool opened = false;
    filter.setDictionaryEditor([&](QWidget*, const QString&) { opened = true; });
    QDialog window;
    window.show();
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
}

// Column 3 shows the rows sorted by source text: DIL SOZLUGU, DISK DOLU, KAYIT, ORTAK, YENI KAYIT.
// Of the columns checked, only the translation is editable. At level 4 the add and duplicate
// actions are off, while edit and delete stay on.
TEST_F(DictionaryEditorTest, TranslationsAreEditedInTheListAndNoRowIsAdded) {
    session.signIn(QStringLiteral("EN"));
    TFLangDict& form = openEditor();
    EXPECT_EQ(column(3), QStringList({"Dictionary", "", "Record", "Common", ""}));
    QAbstractItemModel* model = form.DBG->model();
    EXPECT_FALSE(model->flags(model->index(1, 2)) & Qt::ItemIsEditable) << "the source text";
    EXPECT_FALSE(model->flags(model->index(1, 1)) & Qt::ItemIsEditable) << "its kind";
    EXPECT_FALSE(form.AEkle->isEnabled());
    EXPECT_FALSE(form.ACogalt->isEnabled());
    EXPECT_TRUE(form.AYenile->isEnabled());
    EXPECT_TRUE(form.ASil->isEnabled());

    // Row 1 is DISK DOLU, of kind 1. The new translation contains apostrophes and must reach the
    // stored row unchanged.
    const QModelIndex message = model->index(1, 3);
    form.DBG->setCurrentIndex(message);
    ASSERT_TRUE(model->setData(message, QStringLiteral("Disk full, it's 'full'")));
    form.PostList();
    EXPECT_TRUE(session.rows().contains(QStringLiteral("|1|DISK DOLU|Disk full, it's 'full'")))
        << session.rows().join(QLatin1Char('\n')).toStdString();

    // A picture is saved only when TURNIKE_SCREENSHOTS names a folder. Posted events are delivered
    // first so the grab sees the edited state.
    if (const QString folder = qEnvironmentVariable("TURNIKE_SCREENSHOTS"); !folder.isEmpty()) {
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(form.grab().save(QDir(folder).filePath(QStringLiteral("dictionary_en.png"))));
    }

    // Typing YEN into the filter box of the source column and pressing Return leaves only the row
    // whose text starts with YEN.
    QTest::keyClicks(form.FilterRow->box(2), QStringLiteral("YEN"));
    QTest::keyClick(form.FilterRow->box(2), Qt::Key_Return);
    EXPECT_EQ(column(2), QStringList({"YENI KAYIT"})) << "the filter row lists what starts so";
}

// At user level 1 all five rows are still listed. However, the edit and delete actions are off and
// the view accepts no edit trigger.
TEST_F(DictionaryEditorTest, WithOnlyTheListRightTheDictionaryIsReadOnly) {
    Session().UserLevel = 1;
    session.signIn(QStringLiteral("EN"));
    TFLangDict& form = openEditor();
    EXPECT_EQ(column(2).size(), 5);
    EXPECT_FALSE(form.AYenile->isEnabled());
    EXPECT_FALSE(form.ASil->isEnabled());
    EXPECT_EQ(form.DBG->editTriggers(), QAbstractItemView::NoEditTriggers);
}

} // namespace
