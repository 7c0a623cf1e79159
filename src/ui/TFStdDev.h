// The framework's standard list form: one database table listed in a grid, with a record
// page and a detail page, a command bar whose commands follow the user's rights and the
// list's state, the per-form definitions row in FORMLAR, saved column layouts, export and
// printing of the grid, and the closing rules. A descendant declares its list dataset's
// table and fields (and, when it has one, its record page's editors) and hooks the dataset
// events it needs; everything else is inherited.
//
// The form is opened by OpenForm, which names it after its class ("TFConfig" → "FCONFIG"),
// hands it a filter and shows it modally. Creation (the definitions row) and showing (the
// rights, the list opened, layouts) run at the first show, when the name and the filter are
// set.
//
// The commands that need a right start denied: only a rights check that succeeded enables
// them, and a list that fails to open denies them again.
//
// Every command runs as one event: the silent abort ends it, any other error is shown.
//
// Thread affinity: UI thread only.
#pragma once

#include "data/DatasetField.h"
#include "data/ListFilter.h"
#include "ui/FormDefinitions.h"
#include "ui/FormOpening.h"
#include "ui/FrameworkForm.h"

#include <QDialog>
#include <QStringList>
#include <initializer_list>

class DatasetTableModel;
class GridFilterRow;
class QAction;
class QDateEdit;
class QFormLayout;
class QLabel;
class QMenu;
class QStackedWidget;
class QStatusBar;
class QTabBar;
class QTableView;
class QToolBar;
class QToolButton;
class TDDSet;
namespace db {
class Error;
}

class TFStdDev : public QDialog, public FrameworkForm, public ListFormAccess {
    Q_OBJECT
public:
    explicit TFStdDev(QWidget* parent = nullptr);
    ~TFStdDev() override;

    // Pages.
    QStackedWidget* PC;
    QWidget* TSG; //!< "Liste"
    QWidget* TSR; //!< "Kayit"
    QWidget* TSD; //!< "Detay"

    // The list.
    TDDSet* tDBG;
    QTableView* DBG;
    GridFilterRow* FilterRow;
    QTabBar* TabG;
    QWidget* GBAlt;
    QLabel* LCount;
    // The record page's editors (a descendant adds them with AddRecordEditor).
    QWidget* LC;
    // The detail.
    TDDSet* TDBD;
    QTableView* DBD;
    QStatusBar* SBar;

    // Bars.
    QToolBar* BMBarSmlStd;
    QToolBar* BMBarDBNav;
    QToolBar* PStdT; //!< the date bar
    QLabel* mnuFormCaption;
    QLabel* mnuRecInfo;
    QDateEdit* SDTP1;
    QDateEdit* SDTP2;
    QToolButton* mnuDatePeriods;
    QMenu* StdMenu; //!< the form's menu ("Diğer")

    // Commands.
    QAction *AEkle, *AYenile, *ASil, *ASec, *ACogalt, *ADetay, *AGor, *AKaydet, *Kapat, *AFilitre,
        *AYazdir, *AListele, *AExceleGonder, *ATextGonder, *AHTMLGonder, *AXMLGonder, *AYetkiler,
        *AFormTasKaydet, *AKolonTasSifirla, *AOtoKolonGenis, *ATumunuSec, *ATumBirak, *AZorunlu,
        *AFormSil, *AShowSQL, *AOnceki, *ASonraki, *AIlkKayit, *ASonKayit, *ADgeri,
        *AFormBoyutKaydet, *AFormParametreleri;

    // State (see the commands for their use).
    TDDSet* tGrid;
    TDDSet* tDetay;
    TDDSet* FtRec = nullptr;
    int tAcik = 0;
    bool Modal = true;
    //! Denied until a rights check succeeded and the list opened.
    bool YetkiEkle = false, YetkiYenile = false, YetkiSil = false, YetkiSec = false,
         YetkiCogalt = false, YetkiYazdir = false, YetkiListele = false, YetkiDetay = false;
    bool KayitSayfasiAktif = false;
    bool TasarimAktif = true;
    QString DETAYTABLO, DETAYKEY, MASTERKEY;
    QString CTSG, CTSR, CTSD;
    QString StdKayitFormCaption, StdDetayFormCaption;
    QString ZorunluAlan;
    QStringList ZorunluAlanlar;
    QString FCSRFilitre, OrgEFilter;
    //! The filtering: the grid, date and tab conditions, the date field and the record limit.
    ListFilterState Filter;
    QList<SortColumn> SortColumns;
    QString FilitrelemeAlani;
    int TabGenisligi = 0;
    int TarihAraligi = 0;
    QString TabSql, Tabs;
    QString TnmFile, TnmFile2;
    bool SecModu = false;
    bool Secildi = false;
    bool Browser = false;
    bool KaydettenSonraKapatma = false;
    QStringList FIgnoreList;
    //! The first field of the chosen or saved row ("the framework's selected value").
    QString SelectedValue;

    //! The list dataset (for the form opener).
    TDDSet& ListDataSet() { return *tDBG; }
    //! The opener's filter, added to the list's own filter.
    void setExtraFilter(const QString& filter);

    //! One field a descendant declares for its list dataset; `caption` is UTF-8.
    struct ListField {
        const char* name;
        FieldType type;
        int size;
        const char* caption;
    };
    //! Adds the list dataset's fields, in order, each with its column caption.
    void AddListFields(std::initializer_list<ListField> fields);
    //! Adds a text editor (a memo for `memo`) for `fieldName` to the record page.
    void AddRecordEditor(const QString& fieldName, const QString& caption, bool memo = false);

    // The virtual operations, in the framework's order.
    virtual void BtnVazgecClick();
    virtual void RecordShow();
    virtual void RecordNoShow();
    virtual void PCChange();
    virtual void ADetayExecute();
    virtual void Filitrele();
    virtual void UpdateBatch_DigerDetayTablolar() {}
    virtual void CancelBatch_DigerDetayTablolar() {}

    // Dataset hooks; the descendants' own behaviour goes here.
    virtual void tDBGBeforeOpen() {}
    virtual void tDBGBeforePost() {}
    virtual void tDBGAfterPost() {}
    virtual void tDBGBeforeDelete() {}
    virtual void tDBGNewRecord() {}
    virtual void tDBGAfterCancel() { CancelBatch_DigerDetayTablolar(); }

    // Commands (each also reachable through its action).
    void AEkleExecute();
    void AYenileExecute();
    void ASilExecute();
    void ASecExecute();
    void ACogaltExecute();
    void AGorExecute();
    void AKaydetExecute();
    void KapatExecute();
    void AExport(const QString& kind);
    void APrintExecute();
    void AFormTasKaydetExecute();
    void AKolonTasSifirlaExecute();
    void AZorunluExecute();
    void AFormSilExecute();
    void AFormBoyutKaydetExecute();
    void AYetkilerExecute();
    //! "Form Çalışma Parametreleri": the configuration editor on this form's own sections.
    void AFormParametreleriExecute();
    //! The filter row changed: its criteria become the grid condition.
    void FilterRowChanged();
    //! A header click: sorts by the column (Ctrl adds it to the sorted columns).
    void SortByColumn(int column, bool add);
    void TabGChange(int index);
    void DatePeriodChosen(const QString& period);

    //! "%s / %s" of the record counter.
    QString RecordCounterText() const;
    //! Status panel 0's text for the list dataset's state.
    QString StateText() const;
    //! The path of the last export or print.
    const QString& LastExportPath() const { return lastExport_; }
    //! The grid of the visible page (the list or the detail).
    QTableView* AktifGrid() const;
    //! The form's own caption, as it was before the form was first shown (and translated): the
    //! name of its definitions row, its rights and its parameters' section.
    QString FormCaption() const;

    //! Posts the list's row being edited; a database error goes through tDBGPostError and the
    //! post is abandoned (Abort), the row staying in edit.
    void PostList();
    //! The referencing table named by a delete's foreign-key error, empty when it names none.
    static QString ReferencingTable(const QString& errorText);

protected:
    //! Creation: the definitions row, the detail binding; runs once, at the first show.
    virtual void FormCreate();
    //! Showing: the rights, the list opened (a list that fails to open denies every
    //! command), layouts, the page.
    virtual void FormShow();
    //! Closing: a pending change saved after a question, the datasets closed.
    virtual void FormClose();
    //! The rights of the signed-in user on this form's caption; every command stays denied
    //! when they cannot be read.
    virtual void Yetkilendirme();
    //! Denies every command that needs a right, the menu items included.
    void DenyCommands();
    //! The post error rules; the row stays in edit.
    void tDBGPostError(const db::Error& error);

    void setVisible(bool visible) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    //! Runs `command` as one event and renews the commands' states afterwards.
    void runCommand(const std::function<void()>& command);
    //! Enables each command by its rights and the list's state.
    void UpdateActions();

private:
    void buildBars();
    void buildListPage();
    void buildRecordPage();
    void buildDetailPage();
    QAction* action(const char* name, const QString& caption, void (TFStdDev::*slot)());
    void bindDataset();
    void readFormValues();
    void applyLabelOverrides(const QString& etiketler);
    //! Opens the list when it is closed; false when it could not be opened.
    bool openList();
    void loadLayouts();
    void removeEmptyPages();
    void showCaption();
    void showState();
    void showRecordPage();
    void followDatasetRow();
    void syncGridToDataset();
    void checkRequiredFields();
    bool closeQuery();
    void buildTabs();
    void prepareDateBar();
    QStringList fieldNames() const;
    QList<int> selectedRows() const;
    void move(void (TDDSet::*step)());
    bool onListPage() const;
    bool onRecordPage() const;
    bool onDetailPage() const;
    bool hasRecordPage() const;
    void refreshRecordEditors();

    DatasetTableModel* dsDBG_;
    DatasetTableModel* dsDBD_;
    QFormLayout* recordLayout_;
    QStringList recordFields_;
    QString formCaption_;
    bool created_ = false;
    bool closing_ = false;
    bool listEditing_ = true;
    bool listInserting_ = true;
    QString lastExport_;
};
