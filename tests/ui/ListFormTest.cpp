// The standard list form and the configuration editor on a fresh embedded facility database,
// driven through their widgets offscreen.
#include "WindowTest.h"
#include "access/Rights.h"
#include "access/Session.h"
#include "data/Abort.h"
#include "data/Globals.h"
#include "data/ParamStore.h"
#include "data/SqlText.h"
#include "data/TDDSet.h"
#include "db/Error.h"
#include "ui/FormDefinitions.h"
#include "ui/FormOpening.h"
#include "ui/GridExport.h"
#include "ui/GridFilterRow.h"
#include "ui/StatusPanels.h"
#include "ui/TFConfig.h"
#include "ui/TFStdDev.h"
#include "ui/TFYetkiTDev.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// User and group are both "S" at level 4. The seed is three TURNIKE rows of section Turnike plus
// one BASKA row with the same section and key. That BASKA row must be kept out of the editor by
// its PROGNAME filter.
class ListFormTest : public WindowTest {
protected:
    ListFormTest() {
        FSDM->User = FSDM->UserG = QStringLiteral("S");
        Session().UserLevel = 4;
        for (const char* key : {"Port", "Oda No", "Aktif"})
            facility.query(
                QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                               "VALUES ('TURNIKE','Turnike','%1','v%1')")
                    .arg(QLatin1String(key)));
        // turnikeRows counts by KEYNAME alone, so this row is included: 3 + 1 = 4 before any
        // change.
        facility.query(QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                                      "VALUES ('BASKA','Turnike','Port','x')"));
    }
    // form is a QPointer, so if a test already deleted the form this deletes null.
    ~ListFormTest() override { delete form; }

    //! The editor as the menu opens it, but not modal, so the test can drive it.
    TFConfig& openEditor() {
        // modal is false so OpenForm returns while the form stays open. If rights refuse, opened
        // stays null and the expectation below fails.
        TFConfig* opened = nullptr;
        OpenForm(opened, 0, 0, false,
                 QStringLiteral("PROGNAME='TURNIKE' AND SECTIONSTR='Turnike'"));
        form = opened;
        EXPECT_NE(opened, nullptr);
        return *form;
    }
    // rowCount asks the grid's model, so it shows what the view lists, not what the table holds.
    int rowCount() { return form->DBG->model()->rowCount(); }
    //! The grid row of the parameter `key` (the list has no fixed order).
    int rowOf(const QString& key) {
        // Column 3 is KEYNAME, the "Parametre Adı" caption. On failure row 0 is returned so the
        // caller can go on after the recorded failure.
        for (int row = 0; row < rowCount(); ++row)
            if (cell(row, 3) == key)
                return row;
        ADD_FAILURE() << "no row " << key.toStdString();
        return 0;
    }
    // Counts rows of the three seeded keys in every program, BASKA included.
    std::string turnikeRows() {
        return lookup(QStringLiteral("SELECT COUNT(*) FROM CONFIG WHERE KEYNAME IN "
                                     "('Port','Oda No','Aktif')"))
            .toStdString();
    }
    QString cell(int row, int column) {
        return form->DBG->model()->index(row, column).data().toString();
    }
    // Yields an empty string when the query returns no row.
    QString lookup(const QString& sql) {
        db::Result result = facility.query(sql);
        return result.rowCount() ? result.value(0, 0).toString() : QString();
    }
    void editCell(int row, int column, const QString& text) {
        const QModelIndex index = form->DBG->model()->index(row, column);
        // The current index is moved to the cell first, as a click would, before the model is
        // given the new text.
        form->DBG->setCurrentIndex(index);
        ASSERT_TRUE(form->DBG->model()->setData(index, text));
    }

    // Guarded pointer: it turns null when the form is deleted, by a test or by itself.
    QPointer<TFConfig> form;
};

TEST_F(ListFormTest, FirstOpeningCreatesTheDefinitionsRowAndTheSecondReadsItBack) {
    // The first opening finds no FORMLAR row for FCONFIG and writes one. It holds caption, state
    // 0, record limit 1000 and table CONFIG, and the limit is copied to the dataset's TOP.
    openEditor();
    db::Result row = facility.query(QStringLiteral(
        "SELECT CAPTION,WSTATE,MAXKAYIT,LBASLIK,ETABLENAME,LGIRIS FROM FORMLAR WHERE "
        "FORMADI='FCONFIG'"));
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(0, 0).toString(), QStringLiteral("Konfigürasyon Tablosu"));
    EXPECT_EQ(row.value(0, 1).toInt(), 0);
    EXPECT_EQ(row.value(0, 2).toInt(), 1000);
    EXPECT_EQ(row.value(0, 3).toString(), QStringLiteral("Konfigürasyon Tablosu"));
    EXPECT_EQ(row.value(0, 4).toString(), QStringLiteral("CONFIG"));
    EXPECT_EQ(form->Filter.FormMaxKayitSayisi, QStringLiteral("1000"));
    EXPECT_EQ(form->tDBG->eTop, QStringLiteral("1000"));
    delete form;

    // A limit of 2 leaves 2 of the 3 rows, and state 2 opens the form maximized. The row count
    // stays 1, so the second opening reads the row instead of adding one.
    facility.query(
        QStringLiteral("UPDATE FORMLAR SET MAXKAYIT=2, WSTATE=2 WHERE FORMADI='FCONFIG'"));
    openEditor();
    EXPECT_EQ(form->Filter.FormMaxKayitSayisi, QStringLiteral("2"));
    EXPECT_EQ(rowCount(), 2);
    EXPECT_TRUE(form->isMaximized());
    EXPECT_EQ(lookup(QStringLiteral("SELECT COUNT(*) FROM FORMLAR")), QStringLiteral("1"));
}

TEST_F(ListFormTest, ListsTheProgramsRowsOfTheSectionWithCaptionsAndDatabaseName) {
    openEditor();
    ASSERT_EQ(rowCount(), 3);
    EXPECT_EQ(cell(rowOf(QStringLiteral("Port")), 4), QStringLiteral("vPort"));
    const QStringList captions = {"Config ID", "Program Adı", "Bölüm", "Parametre Adı", "Değeri"};
    for (int column = 0; column < captions.size(); ++column)
        EXPECT_EQ(form->DBG->model()->headerData(column, Qt::Horizontal).toString(),
                  captions.at(column));
    // LDB shows the name of the database, here "OTEL".
    EXPECT_EQ(form->LDB->text(), QStringLiteral("OTEL"));
    // The counter shows the current record number over the record count.
    EXPECT_EQ(form->RecordCounterText(), QStringLiteral("1 / 3"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Konfigürasyon Tablosu"));
}

TEST_F(ListFormTest, RecordCounterOnANewRowShowsTheCountPlusOneTwice) {
    openEditor();
    // On an inserted row both sides are count + 1: 3 rows give "4 / 4", in the counter and in the
    // mnuRecInfo label alike.
    form->AEkle->trigger();
    EXPECT_EQ(form->tDBG->state(), TDDSet::State::Insert);
    EXPECT_EQ(form->RecordCounterText(), QStringLiteral("4 / 4"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("mnuRecInfo"))->text(),
              QStringLiteral("4 / 4"));
    EXPECT_EQ(StatusPanelText(form->SBar, 0), QStringLiteral("Yeni Kayıt"));
}

TEST_F(ListFormTest, CopyOfAConfigRowLeavesTheKeyToTheDatabase) {
    openEditor();
    form->DBG->setCurrentIndex(form->DBG->model()->index(rowOf(QStringLiteral("Oda No")), 0));
    // The copy starts with a null CONFIGID, so the database assigns the key on save.
    form->ACogalt->trigger();
    ASSERT_EQ(form->tDBG->state(), TDDSet::State::Insert);
    EXPECT_TRUE(form->tDBG->FieldByName(QStringLiteral("CONFIGID"))->IsNull());
    form->AKaydet->trigger();
    ASSERT_EQ(form->tDBG->state(), TDDSet::State::Browse);
    db::Result copies = facility.query(QStringLiteral(
        "SELECT CONFIGID,PROGNAME,SECTIONSTR,VALUESTR FROM CONFIG WHERE KEYNAME='Oda No' "
        "ORDER BY CONFIGID"));
    ASSERT_EQ(copies.rowCount(), 2);
    // The copy's key is above the source's, and its program, section and value are the same.
    EXPECT_GT(copies.value(1, 0).toInt(), copies.value(0, 0).toInt());
    for (int column = 1; column < 4; ++column)
        EXPECT_EQ(copies.value(1, column), copies.value(0, column));
}

TEST_F(ListFormTest, ARequiredFieldKeepsTheRowInEdit) {
    // ZORUNLUALAN lists required fields comma-separated, trailing comma included. Only KEYNAME is
    // filled below, so the message names VALUESTR by its caption "Değeri".
    facility.query(QStringLiteral("INSERT INTO FORMLAR (FORMADI,LBASLIK,ZORUNLUALAN,LGIRIS) VALUES "
                                  "('FCONFIG','Konfigürasyon Tablosu','KEYNAME,VALUESTR,',1)"));
    openEditor();
    form->AEkle->trigger();
    // RecNo is 1-based and grid rows 0-based (see End and Home below), so the new row is at
    // RecNo() - 1.
    editCell(form->tDBG->RecNo() - 1, 3, QStringLiteral("Yeni"));
    form->AKaydet->trigger();
    EXPECT_TRUE(ui.showed(QStringLiteral("Error"),
                          QStringLiteral("Değeri Alanı Doldurulması Zorunludur. Lütfen Kaydetmeden "
                                         "Önce Bu Alanı Doldurunuz")));
    // The refused save leaves the row in Insert and writes nothing.
    EXPECT_EQ(form->tDBG->state(), TDDSet::State::Insert);
    EXPECT_EQ(lookup(QStringLiteral("SELECT COUNT(*) FROM CONFIG WHERE KEYNAME='Yeni'")),
              QStringLiteral("0"));

    // Once VALUESTR is filled too the save posts and the dataset returns to Browse.
    editCell(form->tDBG->RecNo() - 1, 4, QStringLiteral("42"));
    form->AKaydet->trigger();
    EXPECT_EQ(form->tDBG->state(), TDDSet::State::Browse);
    EXPECT_EQ(lookup(QStringLiteral("SELECT VALUESTR FROM CONFIG WHERE KEYNAME='Yeni'")),
              QStringLiteral("42"));
}

// The embedded engine has no foreign keys; the referencing row's error comes as SQL Server
// words it, from the delete hook, in both of the server's wordings.
class ReferencedConfig : public TFConfig {
public:
    QString serverError;

protected:
    // The delete hook throws a db::Error with SQLSTATE 23000 and native code 547 and the text set
    // in serverError. The form then handles it as a server referencing error.
    void tDBGBeforeDelete() override { throw db::Error(serverError, QStringLiteral("23000"), 547); }
};

TEST_F(ListFormTest, DeletingAReferencedRowNamesTheReferencingTable) {
    const struct {
        QString serverError;
        QString table;
    } cases[] = {
        {"DELETE statement conflicted with COLUMN REFERENCE constraint 'FK_RES_CONFIG'. The "
         "conflict occurred in database 'OTEL', table 'RES', column 'CONFIGID'.",
         "RES"},
        {"The DELETE statement conflicted with the REFERENCE constraint \"FK_RES_CONFIG\". The "
         "conflict occurred in database \"OTEL\", table \"dbo.RES\", column 'CONFIGID'.",
         "dbo.RES"},
    };
    for (const auto& c : cases) {
        // The form is built and shown directly, not through OpenForm. The object name FCONFIG is
        // set by hand.
        auto* referenced = new ReferencedConfig;
        form = referenced;
        referenced->serverError = c.serverError;
        form->setObjectName(QStringLiteral("FCONFIG"));
        form->show();
        // Messages from showing are cleared, so only the delete's message is checked.
        ui.clear();
        form->ASil->trigger();
        EXPECT_TRUE(ui.showed(QStringLiteral("Error"),
                              QStringLiteral("Silinen kayıtla ilişkili kayıtlar olduğu için kayıt "
                                             "silinemiyor! İlişkili tablo: ") +
                                  c.table));
        // Still 4 rows, counting the BASKA row, so the failed delete removed nothing.
        EXPECT_EQ(turnikeRows(), "4");
        delete form;
    }
    // Text without a table clause gives an empty name.
    EXPECT_EQ(TFStdDev::ReferencingTable(QStringLiteral("Login failed")), QString());
}

TEST_F(ListFormTest, DeleteAsksWithTheCountAndDeletesTheSelectedRows) {
    openEditor();
    form->DBG->selectRow(rowOf(QStringLiteral("Port")));
    // Select with Rows adds Aktif to the Port selection instead of replacing it, so two rows are
    // selected.
    form->DBG->selectionModel()->select(
        form->DBG->model()->index(rowOf(QStringLiteral("Aktif")), 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form->ASil->trigger();
    // The question carries the selected count. The rows are gone afterwards, so the test's ui
    // answered it in favour of deleting.
    EXPECT_TRUE(ui.showed(QStringLiteral("YesNoCancel"),
                          QStringLiteral("2 Adet Seçili Kayıt Silinecektir. Emin misiniz ? ")));
    // 4 - 2 = 2: the TURNIKE Oda No row and the BASKA Port row remain.
    EXPECT_EQ(turnikeRows(), "2");
    EXPECT_EQ(lookup(QStringLiteral("SELECT COUNT(*) FROM CONFIG WHERE PROGNAME='TURNIKE' AND "
                                    "KEYNAME='Oda No'")),
              QStringLiteral("1"));
    // The list now holds only the one TURNIKE row left.
    EXPECT_EQ(form->RecordCounterText(), QStringLiteral("1 / 1"));
}

TEST_F(ListFormTest, APostErrorIsShownAndTheRowStaysInEdit) {
    openEditor();
    form->AEkle->trigger();
    // A 300-character value is written into VALUESTR, column 4 of the new row.
    editCell(form->tDBG->RecNo() - 1, 4, QString(300, QLatin1Char('x')));
    ui.clear();
    form->AKaydet->trigger();
    EXPECT_EQ(form->tDBG->state(), TDDSet::State::Insert);
    ASSERT_FALSE(ui.shown().isEmpty());
    EXPECT_EQ(ui.shown().last().what, QStringLiteral("Information"));
    // The failed post shows an Information message that does not claim the error was corrected.
    // The row stays in Insert for the user to change.
    EXPECT_FALSE(ui.shown().last().text.contains(QStringLiteral("Hatası Düzeltildi")));
}

TEST_F(ListFormTest, EscapeOnTheListClosesAndAPendingChangeIsSavedAfterTheQuestion) {
    openEditor();
    editCell(rowOf(QStringLiteral("Port")), 4, QStringLiteral("yeni değer"));
    // An edit puts the dataset in edit state, which status panel 0 shows as "Düzelt".
    EXPECT_EQ(StatusPanelText(form->SBar, 0), QStringLiteral("Düzelt"));
    // Escape on the list closes the form. The pending edit is first confirmed by a question, then
    // saved, and the dataset is closed.
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(ui.showed(QStringLiteral("Question"),
                          QStringLiteral("Yaptığınız değişiklik kaydedilecektir emin misiniz?")));
    EXPECT_EQ(lookup(QStringLiteral("SELECT VALUESTR FROM CONFIG WHERE KEYNAME='Port' AND "
                                    "PROGNAME='TURNIKE'")),
              QStringLiteral("yeni değer"));
    EXPECT_FALSE(form->tDBG->Active());
}

TEST_F(ListFormTest, EndAndHomeMoveToTheLastAndFirstRow) {
    openEditor();
    // End moves to the last record: RecNo 3, grid row 2.
    QTest::keyClick(form->DBG, Qt::Key_End);
    EXPECT_EQ(form->tDBG->RecNo(), 3);
    EXPECT_EQ(form->DBG->currentIndex().row(), 2);
    QTest::keyClick(form->DBG, Qt::Key_Home);
    EXPECT_EQ(form->tDBG->RecNo(), 1);
    EXPECT_EQ(form->RecordCounterText(), QStringLiteral("1 / 3"));
}

TEST_F(ListFormTest, ExportsTheVisibleGridToEachFormat) {
    openEditor();
    // Column 0 is hidden and column 4 moved to visual position 1. Every export below follows the
    // visual order and leaves the hidden column out.
    form->DBG->setColumnHidden(0, true);
    form->DBG->horizontalHeader()->moveSection(4, 1);
    // Exports go to the user's folder under the facility home, Users/S for user "S".
    const QString folder = facility.home.path(QStringLiteral("Users/S"));

    form->ATextGonder->trigger();
    QFile text(form->LastExportPath());
    ASSERT_TRUE(text.open(QIODevice::ReadOnly)) << form->LastExportPath().toStdString();
    EXPECT_EQ(QFileInfo(text).absolutePath(), folder);
    EXPECT_EQ(QFileInfo(text).fileName(), QStringLiteral("Konfigürasyon Tablosu.txt"));
    // Lines end with CRLF and cells are tab-separated. A final CRLF leaves an empty piece, so
    // split gives the caption line, three rows and "".
    const QStringList lines = QString::fromUtf8(text.readAll()).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(0), QStringLiteral("Değeri\tProgram Adı\tBölüm\tParametre Adı"));
    EXPECT_EQ(lines.size(), 5); // captions, three rows, and the empty text after the last end
    EXPECT_TRUE(lines.contains(QStringLiteral("vPort\tTURNIKE\tTurnike\tPort")));

    form->AHTMLGonder->trigger();
    QFile html(form->LastExportPath());
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(page.contains(QStringLiteral("<th>Değeri</th><th>Program Adı</th>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<tr><td>vPort</td><td>TURNIKE</td><td>Turnike</td>"
                                             "<td>Port</td></tr>")));

    form->AXMLGonder->trigger();
    QFile xml(form->LastExportPath());
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    // The XML has a ROW element per record and a COLUMN element per cell. The COLUMN's name
    // attribute is the column caption.
    QXmlStreamReader reader(&xml);
    QList<QStringList> rows;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("ROW"))
            rows.append(QStringList());
        else if (reader.name() == QLatin1String("COLUMN")) {
            const QString name = reader.attributes().value(QLatin1String("name")).toString();
            rows.last() << name + QLatin1Char('=') + reader.readElementText();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows.contains(QStringList(
        {"Değeri=vPort", "Program Adı=TURNIKE", "Bölüm=Turnike", "Parametre Adı=Port"})))
        << rows.value(0).join('|').toStdString();
}

TEST_F(ListFormTest, ExcelExportIsAWorkbookWithTypedCells) {
    // VALUESTR '12' is text in the table; the workbook must keep it a string, not turn it into a
    // number.
    facility.query(QStringLiteral("UPDATE CONFIG SET VALUESTR='12' WHERE KEYNAME='Port'"));
    openEditor();
    form->AExceleGonder->trigger();
    const QString path = form->LastExportPath();
    // The Excel file name is the caption, "_", and the facility's date as yyyy_M_d, then more
    // characters before .xlsx.
    const QString today = facility.home.now().date().toString(QStringLiteral("yyyy_M_d"));
    EXPECT_TRUE(
        QFileInfo(path).fileName().startsWith(QStringLiteral("Konfigürasyon Tablosu_") + today))
        << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".xlsx")));

    QProcess reader;
    // python3 with openpyxl prints each row as type:value cells joined by "|", so the test can see
    // the cell types.
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import openpyxl,sys\n"
                                 "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                 "for row in ws.iter_rows(values_only=True):\n"
                                 "  print('|'.join(type(v).__name__+':'+str(v) for v in row))\n"),
                  path});
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QStringList rows = QString::fromUtf8(reader.readAllStandardOutput()).split('\n');
    EXPECT_EQ(rows.value(0), QStringLiteral("str:Config ID|str:Program Adı|str:Bölüm|"
                                            "str:Parametre Adı|str:Değeri"));
    // Five pieces: caption row, three data rows, and the empty text after the last newline.
    EXPECT_EQ(rows.size(), 5); // captions, three rows, the end of the output
    const QString port = rows.filter(QStringLiteral("str:Port")).value(0);
    // No column is hidden here, so the row begins with CONFIGID, written as an int cell.
    EXPECT_TRUE(port.startsWith(QStringLiteral("int:"))) << port.toStdString();
    EXPECT_TRUE(port.endsWith(QStringLiteral("|str:TURNIKE|str:Turnike|str:Port|str:12")))
        << port.toStdString();
}

TEST_F(ListFormTest, PrintingWritesAPdfOfTheGrid) {
    openEditor();
    // AListele writes a PDF named after the caption. A %PDF- header and a size above 1000 bytes
    // show a document was written.
    form->AListele->trigger();
    QFile pdf(form->LastExportPath());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << form->LastExportPath().toStdString();
    EXPECT_EQ(QFileInfo(pdf).fileName(), QStringLiteral("Konfigürasyon Tablosu.pdf"));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF-"));
    EXPECT_GT(pdf.size(), 1000);
}

TEST_F(ListFormTest, ColumnLayoutIsSavedPerUserRestoredAndDeleted) {
    openEditor();
    form->DBG->setColumnHidden(0, true);
    form->DBG->horizontalHeader()->moveSection(4, 1);
    // The layout is saved per user to Tnm/S/FCONFIG2.tnm. A .ini beside it lists the visible
    // fields in visual order with their captions, one per CRLF line.
    form->AFormTasKaydet->trigger();
    const QString file = facility.home.path(QStringLiteral("Tnm/S/FCONFIG2.tnm"));
    EXPECT_TRUE(QFile::exists(file));
    QFile columns(file + QStringLiteral(".ini"));
    ASSERT_TRUE(columns.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(columns.readAll()),
              QStringLiteral("VALUESTR=Değeri\r\nPROGNAME=Program Adı\r\nSECTIONSTR=Bölüm\r\n"
                             "KEYNAME=Parametre Adı\r\n"));
    delete form;

    openEditor();
    // Reopening restores the hidden column and the moved section from that file.
    EXPECT_TRUE(form->DBG->isColumnHidden(0));
    EXPECT_EQ(form->DBG->horizontalHeader()->logicalIndex(1), 4);
    // Resetting deletes the file and puts the columns back in logical order with none hidden.
    form->AKolonTasSifirla->trigger();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(form->DBG->isColumnHidden(0));
    EXPECT_EQ(form->DBG->horizontalHeader()->logicalIndex(1), 1);
}

TEST_F(ListFormTest, EditingACachedKeyKeepsTheOldValueUntilTheEditorCloses) {
    // This first read caches the Port value, and later reads return the cached value.
    EXPECT_EQ(ReadParam(QStringLiteral("Turnike"), QStringLiteral("Port"), QStringLiteral("0")),
              QStringLiteral("vPort"));
    openEditor();
    editCell(rowOf(QStringLiteral("Port")), 4, QStringLiteral("9000"));
    form->AKaydet->trigger();
    EXPECT_EQ(lookup(QStringLiteral("SELECT VALUESTR FROM CONFIG WHERE KEYNAME='Port' AND "
                                    "PROGNAME='TURNIKE'")),
              QStringLiteral("9000"));
    // The saved 9000 is in the table but the cache still answers vPort while the editor is open.
    EXPECT_EQ(ReadParam(QStringLiteral("Turnike"), QStringLiteral("Port"), QStringLiteral("0")),
              QStringLiteral("vPort"));
    form->Kapat->trigger();
    EXPECT_FALSE(form->isVisible());
    // Closing the editor makes later reads return the new value.
    EXPECT_EQ(ReadParam(QStringLiteral("Turnike"), QStringLiteral("Port"), QStringLiteral("0")),
              QStringLiteral("9000"));
}

TEST_F(ListFormTest, AWrongOrCancelledSystemPasswordOpensNothing) {
    facility.query(QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                                  "VALUES ('TURNIKE','Sistem','Sistem Şifresi','gizli')"));
    // ui.input is the answer to the password prompt; nullopt stands for cancelling it. The single
    // shot runs inside the editor's modal loop only if the editor opened. There it records the
    // opening and closes the editor so the call returns.
    const auto editorsOpened = [this](std::optional<QString> typed) {
        ui.input = std::move(typed);
        bool opened = false;
        QTimer::singleShot(0, [&opened] {
            if (auto* editor = qobject_cast<TFConfig*>(QApplication::activeModalWidget())) {
                opened = true;
                editor->Kapat->trigger();
            }
        });
        OpenConfigurationEditor(nullptr);
        return opened;
    };
    // A wrong password shows the no-rights message and opens nothing, a cancelled prompt opens
    // nothing, and the stored password opens the editor.
    EXPECT_FALSE(editorsOpened(QStringLiteral("yanlış")));
    EXPECT_TRUE(ui.showed(QStringLiteral("Information"),
                          QStringLiteral("Bu İşlemi Yapmak İçin Yetkiniz Yok !")));
    EXPECT_FALSE(editorsOpened(std::nullopt));
    EXPECT_TRUE(editorsOpened(QStringLiteral("gizli")));
}

TEST_F(ListFormTest, WithOnlyTheListRightTheListIsReadOnly) {
    // Level 1 gives the list right only: the rows are listed but every changing command is off and
    // the grid takes no edits.
    Session().UserLevel = 1;
    openEditor();
    EXPECT_EQ(rowCount(), 3);
    EXPECT_FALSE(form->AEkle->isEnabled());
    EXPECT_FALSE(form->AYenile->isEnabled());
    EXPECT_FALSE(form->ASil->isEnabled());
    EXPECT_FALSE(form->ACogalt->isEnabled());
    EXPECT_EQ(form->DBG->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The check holds if either the cell is not editable or the grid has no edit triggers, so no
    // edit can start.
    EXPECT_FALSE(form->DBG->model()->flags(form->DBG->model()->index(0, 4)) & Qt::ItemIsEditable &&
                 form->DBG->editTriggers() != QAbstractItemView::NoEditTriggers);
    delete form;

    Session().UserLevel = 2;
    // The cache is cleared so level 2 is read. Level 2 enables add and copy, while refresh and
    // delete stay off.
    ClearRightsCache();
    openEditor();
    EXPECT_TRUE(form->AEkle->isEnabled());
    EXPECT_FALSE(form->AYenile->isEnabled());
    EXPECT_FALSE(form->ASil->isEnabled());
    EXPECT_TRUE(form->ACogalt->isEnabled());
}

TEST_F(ListFormTest, WithoutTheListRightNothingOpens) {
    Session().UserLevel = 0;
    TFConfig* opened = nullptr;
    // At level 0 the list right is missing. OpenForm leaves the pointer null and names group "S"
    // and the caption in its message.
    OpenForm(opened, 0, 0, false, QString());
    EXPECT_EQ(opened, nullptr);
    EXPECT_TRUE(ui.showed(QStringLiteral("Information"),
                          QStringLiteral("S Kodlu Grup veya Kullanıcının Konfigürasyon Tablosu "
                                         "Formunu Açma Yetkisi Yok")));
}

// Every command that needs a right: the bar's and the menu's.
QList<QAction*> governedCommands(const TFStdDev& form) {
    // The toolbar's commands plus every non-separator entry of StdMenu.
    QList<QAction*> commands = {
        form.AEkle,       form.AYenile,     form.ASil,      form.ASec,     form.ACogalt,
        form.AKaydet,     form.ADetay,      form.AYazdir,   form.AListele, form.AExceleGonder,
        form.ATextGonder, form.AHTMLGonder, form.AXMLGonder};
    for (QAction* command : form.StdMenu->actions())
        if (!command->isSeparator())
            commands << command;
    return commands;
}

// The commands start denied; only a rights check that succeeded, with the list open, enables
// them.
TEST_F(ListFormTest, CommandsStayDeniedUnlessTheRightsAreReadAndTheListOpens) {
    // Three ways the rights must not be granted: a form not shown yet, a list whose table does not
    // exist, and a rights table (USERD) that is dropped. Only the last two show an error.
    const struct {
        const char* name;
        bool show;
        QString table;
        bool rightsReadable;
        QString error;
    } cases[] = {
        {"not shown yet", false, QStringLiteral("CONFIG"), true, QString()},
        {"the list fails to open", true, QStringLiteral("YOKTABLO"), true,
         QStringLiteral("Invalid object name")},
        {"the rights cannot be read", true, QStringLiteral("CONFIG"), false,
         QStringLiteral("USERD")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cached rights from the case before would hide the dropped table, so the cache is cleared
        // each time.
        ClearRightsCache();
        if (!c.rightsReadable)
            facility.query(QStringLiteral("DROP TABLE USERD"));
        ui.clear();
        form = new TFConfig;
        form->tDBG->eTableName = c.table;
        if (c.show)
            form->show();
        for (const QAction* command : governedCommands(*form))
            EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
        // Kapat stays enabled in every case, so the form can still be closed.
        EXPECT_TRUE(form->Kapat->isEnabled());
        if (!c.error.isEmpty()) {
            ASSERT_FALSE(ui.shown().isEmpty());
            EXPECT_TRUE(ui.shown().first().text.contains(c.error))
                << ui.shown().first().text.toStdString();
        }
        delete form;
    }
}

TEST_F(ListFormTest, ChoosingTheRequiredFieldsAsksForLevelFive) {
    const struct {
        int level;
        bool chooserShown;
    } cases[] = {{4, false}, {5, true}, {7, true}};
    openEditor();
    bool shown = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        Session().UserLevel = c.level;
        ui.clear();
        shown = false;
        // If the FZorunlu chooser is the active modal widget, the single shot marks it shown and
        // rejects it, which ends its modal loop.
        QTimer::singleShot(0, form, [&shown] {
            if (auto* chooser = QApplication::activeModalWidget();
                chooser && chooser->objectName() == QLatin1String("FZorunlu")) {
                shown = true;
                static_cast<QDialog*>(chooser)->reject();
            }
        });
        ASSERT_TRUE(form->AZorunlu->isEnabled());
        form->AZorunlu->trigger();
        EXPECT_EQ(shown, c.chooserShown);
        EXPECT_EQ(ui.showed(QStringLiteral("Error"),
                            QStringLiteral("Yetki Seviyesi 5 ten küçük olduğu için yapılamaz.")),
                  !c.chooserShown);
        // When the chooser never opened, the single shot is still pending. Running events here
        // lets it fire now instead of during the next case.
        QCoreApplication::processEvents();
    }
}

TEST_F(ListFormTest, AFailingTabQueryLeavesNoDatasetBehind) {
    // The tab strip's TABSQL reads a table that does not exist.
    facility.query(
        QStringLiteral("INSERT INTO FORMLAR (FORMADI,LBASLIK,LGIRIS,MAXKAYIT,TABALAN,TABSQL) "
                       "VALUES ('FCONFIG','Konfigürasyon Tablosu',1,1000,'KEYNAME','SELECT "
                       "KEYNAME FROM YOKTABLO')"));
    // Datasets under FSDM are counted first, to show that the failed tab query leaves no dataset
    // behind after the form is deleted.
    const qsizetype datasets = FSDM->findChildren<TDDSet*>().size();
    openEditor();
    EXPECT_TRUE(std::any_of(ui.shown().cbegin(), ui.shown().cend(), [](const auto& shown) {
        return shown.what == QLatin1String("Error") &&
               shown.text.contains(QLatin1String("YOKTABLO"));
    }));
    // The failed tab query shows an error naming the table and hides the strip.
    EXPECT_FALSE(form->TabG->isVisible());
    EXPECT_EQ(rowCount(), 3) << "the list opens all the same";
    delete form;
    EXPECT_EQ(FSDM->findChildren<TDDSet*>().size(), datasets);
}

TEST_F(ListFormTest, TypingInTheFilterRowListsTheRowsStartingWithIt) {
    facility.query(QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                                  "VALUES ('TURNIKE','Turnike','Turnike Adı','x')"));
    facility.query(QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                                  "VALUES ('TURNIKE','Turnike','Kapı Turu','y')"));
    openEditor();
    EXPECT_EQ(rowCount(), 5);
    EXPECT_EQ(form->tDBG->eTop, QStringLiteral("1000"));
    // Box 3 of the filter row belongs to KEYNAME. Typing "Tur" and Return filters with LIKE
    // 'Tur%', a prefix match. So "Turnike Adı" matches and "Kapı Turu" does not.
    QTest::keyClicks(form->FilterRow->box(3), QStringLiteral("Tur"));
    QTest::keyClick(form->FilterRow->box(3), Qt::Key_Return);
    ASSERT_EQ(rowCount(), 1);
    EXPECT_EQ(cell(0, 3), QStringLiteral("Turnike Adı"));
    // While a typed filter is active the TOP limit is emptied. It comes back as 1000 when the box
    // is cleared.
    EXPECT_EQ(form->tDBG->eTop, QString());
    EXPECT_EQ(form->tDBG->eFilterUser, QStringLiteral(" (KEYNAME  LIKE  'Tur%')"))
        << form->tDBG->eFilterUser.toStdString();

    form->FilterRow->box(3)->clear();
    // The quote in this text does not end the LIKE literal, so the whole text is matched and no
    // row starts with it.
    QTest::keyClicks(form->FilterRow->box(3), QStringLiteral("x' OR 1=1 --"));
    QTest::keyClick(form->FilterRow->box(3), Qt::Key_Return);
    EXPECT_EQ(rowCount(), 0);

    form->FilterRow->box(3)->clear();
    QTest::keyClick(form->FilterRow->box(3), Qt::Key_Return);
    EXPECT_EQ(rowCount(), 5);
    EXPECT_EQ(form->tDBG->eTop, QStringLiteral("1000"));
}

TEST_F(ListFormTest, SortingByTwoColumnsTheSecondDescending) {
    facility.query(QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                                  "VALUES ('TURNIKE','Turnike','Port','a')"));
    openEditor();
    QHeaderView* header = form->DBG->horizontalHeader();
    const auto click = [header](int column, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers,
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    };
    // A plain click sorts by KEYNAME. A Ctrl-click adds VALUESTR ascending, and a second
    // Ctrl-click on it turns it DESC.
    click(3, Qt::NoModifier);
    click(4, Qt::ControlModifier);
    click(4, Qt::ControlModifier);
    EXPECT_EQ(form->tDBG->eOrder, QStringLiteral("KEYNAME,VALUESTR DESC"));
    QStringList rows;
    for (int row = 0; row < rowCount(); ++row)
        rows << cell(row, 3) + QLatin1Char('=') + cell(row, 4);
    // KEYNAME ascending and then VALUESTR descending puts "vPort" before "a" for the two Port
    // rows.
    EXPECT_EQ(rows, QStringList({"Aktif=vAktif", "Oda No=vOda No", "Port=vPort", "Port=a"}));
}

TEST_F(ListFormTest, ATabOfTheStripFiltersTheTabField) {
    facility.query(
        QStringLiteral("INSERT INTO FORMLAR (FORMADI,LBASLIK,LGIRIS,TABALAN,TABS) VALUES "
                       "('FCONFIG','Konfigürasyon Tablosu',1,'KEYNAME','Port\r\nAktif')"));
    openEditor();
    ASSERT_TRUE(form->TabG->isVisible());
    ASSERT_EQ(form->TabG->count(), 3);
    EXPECT_EQ(form->TabG->tabText(0), QStringLiteral("&0 HEPSI"));
    // Tab 1 keeps the rows whose KEYNAME is Port, and tab 0 drops the tab filter again.
    form->TabG->setCurrentIndex(1);
    ASSERT_EQ(rowCount(), 1);
    EXPECT_EQ(cell(0, 3), QStringLiteral("Port"));
    form->TabG->setCurrentIndex(0);
    EXPECT_EQ(rowCount(), 3) << form->tDBG->ComposeSelect().toStdString();
}

TEST_F(ListFormTest, ATabFieldThatIsNoPlainNameLeavesTheStripOff) {
    facility.query(QStringLiteral("INSERT INTO FORMLAR (FORMADI,LBASLIK,LGIRIS,MAXKAYIT,TABALAN,"
                                  "TABS) VALUES ('FCONFIG','Konfigürasyon Tablosu',1,1000,"
                                  "'1=1) OR (KEYNAME','Port')"));
    openEditor();
    EXPECT_FALSE(form->TabG->isVisible());
    EXPECT_EQ(form->TabG->count(), 0);
    EXPECT_EQ(rowCount(), 3);
}

TEST_F(ListFormTest, TheRightsEditorListsTheFormsRowsAndAddsTheMissingUsers) {
    facility.query(QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                                  "VALUES ('TURNIKE','Sistem','Sistem Şifresi','')"));
    openEditor();
    ui.input = QString();
    QString shown;
    // Inside the rights editor's modal loop, the single shot records its caption label and its
    // select, then closes it.
    QTimer::singleShot(0, [&shown] {
        if (auto* editor = qobject_cast<TFYetkiTDev*>(QApplication::activeModalWidget())) {
            shown = editor->findChild<QLabel*>(QStringLiteral("mnuFormCaption"))->text() +
                    QLatin1Char('|') + editor->tDBG->ComposeSelect();
            editor->Kapat->trigger();
        }
    });
    form->AYetkiler->trigger();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Konfigürasyon Tablosu Yetkileri|")))
        << shown.toStdString();
    // The rights editor's select reads USERD.
    EXPECT_TRUE(shown.contains(QStringLiteral("USERD"))) << shown.toStdString();
}

// The editor as the operator sees it, with a filter typed and a tab strip; the pictures go to
// the folder TURNIKE_SCREENSHOTS names (the README's picture is made so).
TEST_F(ListFormTest, TheEditorDrawsItsFilterRowAndTabStrip) {
    facility.query(QStringLiteral("INSERT INTO FORMLAR (FORMADI,LBASLIK,LGIRIS,MAXKAYIT,TABALAN,"
                                  "TABS) VALUES ('FCONFIG','Konfigürasyon Tablosu',1,1000,"
                                  "'KEYNAME','Port\r\nOda No\r\nAktif')"));
    openEditor();
    form->resize(820, 420);
    // Filtering box 4, VALUESTR, by "v" keeps all three rows, since each seeded value starts with
    // "v".
    form->DBG->resizeColumnsToContents();
    QTest::keyClicks(form->FilterRow->box(4), QStringLiteral("v"));
    QTest::keyClick(form->FilterRow->box(4), Qt::Key_Return);
    EXPECT_EQ(rowCount(), 3);
    const QImage picture = form->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(820, 420));
    EXPECT_TRUE(form->FilterRow->box(4)->isVisible());
    // The filter box lines up with its column: section position plus vertical header width plus
    // frame width.
    EXPECT_EQ(form->FilterRow->box(4)->geometry().left(),
              form->DBG->horizontalHeader()->sectionViewportPosition(4) +
                  form->DBG->verticalHeader()->width() + form->DBG->frameWidth());
    // The picture is saved only when the variable names a folder.
    if (const QString folder = qEnvironmentVariable("TURNIKE_SCREENSHOTS"); !folder.isEmpty()) {
        EXPECT_TRUE(
            picture.save(QDir(folder).filePath(QStringLiteral("configuration-editor.png"))));
    }
}

// A list of the action log, whose date field drives the date bar. Without a meta-object of
// its own it is named after its base class, "FSTDDEV".
class TFLogList : public TFStdDev {
public:
    // The list reads LOG with three columns, TARIH being the date field named in its FORMLAR row.
    TFLogList() {
        setWindowTitle(QStringLiteral("Kayıt Geçmişi"));
        tDBG->eTableName = QStringLiteral("LOG");
        tDBG->eColumns = QStringLiteral("LOGID,TARIH,ISLEM");
    }
};

TEST_F(ListFormTest, TheDateBarFiltersTheDateFieldByTheChosenPeriod) {
    // LOG is emptied so only these four dates are listed.
    facility.query(QStringLiteral("DELETE FROM LOG"));
    for (const char* day : {"2024-05-17", "2024-05-02", "2024-01-10", "2023-12-31"})
        facility.query(QStringLiteral("INSERT INTO LOG (TARIH,ISLEM) VALUES ('%1','T')")
                           .arg(QLatin1String(day)));
    facility.query(
        QStringLiteral("INSERT INTO FORMLAR (FORMADI,LBASLIK,MAXKAYIT,TARIHALANI,"
                       "TARIHARALIGI) VALUES ('FSTDDEV','Kayıt Geçmişi',1000,'TARIH',1)"));
    TFLogList* list = nullptr;
    OpenForm(list, 0, 0, false, QString());
    ASSERT_NE(list, nullptr);
    // form is not set here, so the unique_ptr deletes the list at the end.
    std::unique_ptr<TFLogList> owned(list);
    EXPECT_TRUE(list->PStdT->isVisible());
    // Both pickers start on 2024-05-17, and only the row of that day is listed.
    EXPECT_EQ(list->SDTP1->date(), QDate(2024, 5, 17));
    EXPECT_EQ(list->SDTP2->date(), QDate(2024, 5, 17));
    EXPECT_EQ(list->DBG->model()->rowCount(), 1);
    // choose triggers the period menu entry with that text and returns the rows listed after it.
    const auto choose = [list](const QString& period) {
        for (QAction* entry : list->mnuDatePeriods->menu()->actions())
            if (entry->text() == period)
                entry->trigger();
        return list->DBG->model()->rowCount();
    };
    // "Bu Ay" covers May: 17 and 02, two rows. "Bu Yıl" adds 2024-01-10 for three but not
    // 2023-12-31, and moves the start to 2024-01-01.
    EXPECT_EQ(choose(QStringLiteral("Bu Ay")), 2);
    EXPECT_EQ(list->mnuDatePeriods->text(), QStringLiteral("Bu Ay"));
    EXPECT_EQ(choose(QStringLiteral("Bu Yıl")), 3);
    EXPECT_EQ(list->SDTP1->date(), QDate(2024, 1, 1));
    // A start later than the end pulls the end along to the same date.
    list->SDTP1->setDate(QDate(2025, 1, 1));
    EXPECT_EQ(list->SDTP2->date(), QDate(2025, 1, 1));
}

TEST(GridExportNames, ExcelNameCutsTheCaptionAndAppendsTheDateAndNumber) {
    // Both slashes become "_" and the caption is cut to its first 25 characters. Then "_2024_3_5"
    // is added, then the number 42 with no separator, then the extension.
    EXPECT_EQ(ExcelExportFileName(QStringLiteral("Çok/uzun bir liste başlığı\\ve devamı"),
                                  QDate(2024, 3, 5), 42, QStringLiteral(".xlsx")),
              QStringLiteral("Çok_uzun bir liste başlığ_2024_3_542.xlsx"));
    // ExportFileName replaces "/" and ":" with "_" but keeps the whole caption.
    EXPECT_EQ(ExportFileName(QStringLiteral("A/B: C"), QStringLiteral(".txt")),
              QStringLiteral("A_B_ C.txt"));
}

} // namespace
