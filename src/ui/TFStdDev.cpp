/*
 * A generic modal form over a TDDSet, built on a stacked widget with three pages. The list page
 * holds a grid, a filter row and optional tabs; the record page holds editors that subclasses add;
 * the detail page shows a second dataset tied to the list's current row. Every toolbar and menu
 * command goes through runCommand, which runs it as an event and then refreshes the state panel
 * and the enabled state of the actions. On the first show, FormCreate reads or seeds the stored
 * form definition, and FormShow applies rights, opens the list and restores column layouts.
 * Filters, sorting, tabs and dates all feed the shared Filter and reopen the list through
 * ::Filitrele; closing goes through done, closeQuery and FormClose.
 */
#include "ui/TFStdDev.h"

#include "access/Rights.h"
#include "access/Session.h"
#include "data/Abort.h"
#include "data/Clock.h"
#include "data/DatasetTableModel.h"
#include "data/Globals.h"
#include "data/IniFile.h"
#include "data/Messages.h"
#include "data/ParamStore.h"
#include "data/SqlHelpers.h"
#include "data/SqlText.h"
#include "data/TDDSet.h"
#include "data/TFSDM.h"
#include "data/Translate.h"
#include "data/UiHost.h"
#include "db/Error.h"
#include "ui/GridExport.h"
#include "ui/GridFilterRow.h"
#include "ui/StatusPanels.h"
#include "ui/TFConfig.h"
#include "ui/TFYetkiTDev.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

namespace {

// Width in pixels of the status bar's single state panel.
constexpr int StatePanelWidth = 120;
// Stored sizes are applied only when both sides exceed this value. For example, a stored 80×600
// keeps the form's current size.
constexpr int MinimumStoredSize = 100;

// These values are the stack indices in the order the pages are added in the constructor. tAcik is
// compared against the same numbers; -1 is also accepted where tAcik is checked.
enum Page { ListPage = 0, RecordPage = 1, DetailPage = 2 };

// A desktop to open exported files with: a real windowing platform with a display.
bool desktopAvailable() {
    // When this returns false, the exported file's path is shown in a message instead of being
    // opened.
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal") &&
           (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"));
}

// The field and table names of a definitions row go into statements as written, so only
// plain names are taken; anything else leaves its feature (detail, date bar, tabs) off.
bool isFieldName(const QString& name) {
    // The first character must be a letter or underscore, followed by up to 127 letters, digits or
    // underscores. "DETAY_1" passes, while "A B" and "x;y" are rejected.
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]{0,127}$"));
    return plain.match(name).hasMatch();
}

// Drops the first character of the class name and upper-cases the rest. For example, TFSIRKETLER
// gives "FSIRKETLER" and TFStdDev gives "FSTDDEV".
QString formNameOfClass(const QObject& form) {
    return QString::fromLatin1(form.metaObject()->className()).mid(1).toUpper();
}

// Null and empty both count as empty; a value made only of spaces does not.
bool isEmptyValue(const DatasetField& field) {
    return field.IsNull() || field.AsString().isEmpty();
}

} // namespace

// tGrid and tDetay start as aliases of tDBG and TDBD, and most commands go through them.
// bindDataset has to run after buildListPage, because DBG's selection model exists only once the
// model is set.
TFStdDev::TFStdDev(QWidget* parent)
    : QDialog(parent), PC(new QStackedWidget(this)), TSG(new QWidget(PC)), TSR(new QWidget(PC)),
      TSD(new QWidget(PC)), tDBG(new TDDSet(this)), DBG(new QTableView(TSG)),
      TabG(new QTabBar(TSG)), GBAlt(new QWidget(TSG)), LCount(new QLabel(GBAlt)),
      LC(new QWidget(TSR)), TDBD(new TDDSet(this)), DBD(new QTableView(TSD)),
      SBar(new QStatusBar(this)), tGrid(tDBG), tDetay(TDBD),
      dsDBG_(new DatasetTableModel(tDBG, this)), dsDBD_(new DatasetTableModel(TDBD, this)),
      recordLayout_(new QFormLayout(LC)) {
    setObjectName(QStringLiteral("FSTDDEV"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setModal(true);
    resize(900, 560);
    tDBG->setObjectName(QStringLiteral("tDBG"));
    TDBD->setObjectName(QStringLiteral("TDBD"));
    PC->setObjectName(QStringLiteral("PC"));
    TSG->setObjectName(QStringLiteral("TSG"));
    TSR->setObjectName(QStringLiteral("TSR"));
    TSD->setObjectName(QStringLiteral("TSD"));
    PC->addWidget(TSG);
    PC->addWidget(TSR);
    PC->addWidget(TSD);

    buildBars();
    buildListPage();
    buildRecordPage();
    buildDetailPage();
    SBar->setObjectName(QStringLiteral("SBar"));
    SBar->setSizeGripEnabled(true);
    AddStatusPanels(SBar, {StatePanelWidth});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(BMBarSmlStd);
    layout->addWidget(BMBarDBNav);
    layout->addWidget(PStdT);
    layout->addWidget(PC, 1);
    layout->addWidget(SBar);
    bindDataset();
    // Action states are set once here, while the dataset is still closed; FormShow sets them again
    // after the rights are read.
    UpdateActions();
}

TFStdDev::~TFStdDev() = default;

// ---- Building

QAction* TFStdDev::action(const char* name, const QString& caption, void (TFStdDev::*slot)()) {
    auto* command = new QAction(caption, this);
    command->setObjectName(QString::fromLatin1(name));
    if (slot)
        connect(command, &QAction::triggered, this,
                [this, slot] { runCommand([this, slot] { (this->*slot)(); }); });
    return command;
}

void TFStdDev::buildBars() {
    BMBarSmlStd = new QToolBar(QStringLiteral("Standart (Küçük)"), this);
    BMBarSmlStd->setObjectName(QStringLiteral("BMBarSmlStd"));
    BMBarSmlStd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mnuFormCaption = new QLabel(BMBarSmlStd);
    mnuFormCaption->setObjectName(QStringLiteral("mnuFormCaption"));
    QFont captionFont = mnuFormCaption->font();
    captionFont.setBold(true);
    mnuFormCaption->setFont(captionFont);

    AEkle = action("AEkle", QStringLiteral("&Ekle "), &TFStdDev::AEkleExecute);
    AYenile = action("AYenile", QStringLiteral("&Yenile"), &TFStdDev::AYenileExecute);
    ASil = action("ASil", QStringLiteral("&Sil"), &TFStdDev::ASilExecute);
    ASec = action("ASec", QStringLiteral("Se&ç"), &TFStdDev::ASecExecute);
    ACogalt = action("ACogalt", QStringLiteral("K&opyala"), &TFStdDev::ACogaltExecute);
    ADetay = action("ADetay", QStringLiteral("&Detaylar"), &TFStdDev::ADetayExecute);
    AGor = action("AGor", QStringLiteral("&Göster"), &TFStdDev::AGorExecute);
    AKaydet = action("AKaydet", QStringLiteral("&Kaydet"), &TFStdDev::AKaydetExecute);
    Kapat = action("Kapat", QStringLiteral("Kapa&t"), &TFStdDev::KapatExecute);
    // The filter action reopens the list with the current filter state. It is also placed on the
    // date bar.
    AFilitre = action("AFilitre", QStringLiteral("&Filitrele"), &TFStdDev::Filitrele);
    AYazdir = action("AYazdir", QStringLiteral("Ya&zdır"), &TFStdDev::APrintExecute);
    // "&Gönder" and "Ya&zdır" both run APrintExecute; they differ only in which right enables
    // them.
    AListele = action("AListele", QStringLiteral("&Gönder"), &TFStdDev::APrintExecute);
    AExceleGonder = action("AExceleGonder", QStringLiteral("Listeyi Excel e Gonder"), nullptr);
    ATextGonder = action("ATextGonder", QStringLiteral("Listeyi Text Olarak Gönder"), nullptr);
    AHTMLGonder = action("AHTMLGonder", QStringLiteral("Listeyi HTML Gönder"), nullptr);
    AXMLGonder = action("AXMLGonder", QStringLiteral("Listeyi XML e Gönder"), nullptr);
    // Each export action passes its file extension to AExport as the kind.
    const std::pair<QAction*, QString> exports[] = {{AExceleGonder, QStringLiteral("xlsx")},
                                                    {ATextGonder, QStringLiteral("txt")},
                                                    {AHTMLGonder, QStringLiteral("html")},
                                                    {AXMLGonder, QStringLiteral("xml")}};
    for (const auto& [command, kind] : exports)
        connect(command, &QAction::triggered, this,
                [this, kind] { runCommand([this, kind] { AExport(kind); }); });
    AFormTasKaydet = action("AFormTasKaydet", QStringLiteral("Kolon Tasarımını Kaydet"),
                            &TFStdDev::AFormTasKaydetExecute);
    AKolonTasSifirla = action("AKolonTasSifirla", QStringLiteral("Kolon Tasarımını Sil"),
                              &TFStdDev::AKolonTasSifirlaExecute);
    AOtoKolonGenis =
        action("AOtoKolonGenis", QStringLiteral("Otomatik Kolon Genişliği Ver"), nullptr);
    connect(AOtoKolonGenis, &QAction::triggered, this, [this] {
        if (QTableView* grid = AktifGrid())
            grid->resizeColumnsToContents();
    });
    ATumunuSec = action("ATumunuSec", QStringLiteral("Listedeki Tüm Kayıtları Seç"), nullptr);
    connect(ATumunuSec, &QAction::triggered, this, [this] {
        if (QTableView* grid = AktifGrid())
            grid->selectAll();
    });
    ATumBirak = action("ATumBirak", QStringLiteral("Tüm Seçimleri Kaldır"), nullptr);
    connect(ATumBirak, &QAction::triggered, this, [this] {
        if (QTableView* grid = AktifGrid())
            grid->clearSelection();
    });
    AYetkiler =
        action("AYetkiler", QStringLiteral("Form Yetki Tanımları"), &TFStdDev::AYetkilerExecute);
    AZorunlu =
        action("AZorunlu", QStringLiteral("Zorunlu Alanları Seç"), &TFStdDev::AZorunluExecute);
    AFormSil =
        action("AFormSil", QStringLiteral("Form Tasarımını Sil"), &TFStdDev::AFormSilExecute);
    AShowSQL = action("AShowSQL", QStringLiteral("SQL"), nullptr);
    connect(AShowSQL, &QAction::triggered, this, [this] {
        ShowInfoMessage(QStringLiteral("Liste : ") + tDBG->ComposeSelect() +
                        QStringLiteral("\nDetay : ") +
                        (TDBD->eTableName.isEmpty() ? QString() : TDBD->ComposeSelect()) +
                        QStringLiteral("\nForm : ") + objectName());
    });
    AFormParametreleri = action("AFormParametreleri", QStringLiteral("Form Çalışma Parametreleri"),
                                &TFStdDev::AFormParametreleriExecute);
    AFormBoyutKaydet = action("AFormBoyutKaydet", QStringLiteral("Form Boyutlarını Kaydet"),
                              &TFStdDev::AFormBoyutKaydetExecute);
    AOnceki = action("AOnceki", QStringLiteral("Önceki"), nullptr);
    ASonraki = action("ASonraki", QStringLiteral("Sonraki"), nullptr);
    AIlkKayit = action("AIlkKayit", QStringLiteral("Ilk Kayit"), nullptr);
    ASonKayit = action("ASonKayit", QStringLiteral("Son Kayit"), nullptr);
    // Each navigation action carries a TDDSet member function. move() applies it to the detail
    // dataset on the detail page and to the list dataset everywhere else.
    const std::pair<QAction*, void (TDDSet::*)()> moves[] = {{AIlkKayit, &TDDSet::First},
                                                             {AOnceki, &TDDSet::Prior},
                                                             {ASonraki, &TDDSet::Next},
                                                             {ASonKayit, &TDDSet::Last}};
    for (const auto& [command, step] : moves)
        connect(command, &QAction::triggered, this,
                [this, step] { runCommand([this, step] { move(step); }); });
    ADgeri = action("ADgeri", QStringLiteral("Geri"), nullptr);
    // On a form opened directly on the detail page, "Geri" accepts the whole dialog. Otherwise it
    // returns to the list and lets PCChange close the detail dataset.
    connect(ADgeri, &QAction::triggered, this, [this] {
        runCommand([this] {
            if (tAcik == DetailPage)
                accept();
            else {
                PC->setCurrentIndex(ListPage);
                PCChange();
            }
        });
    });

    for (QAction* command : {AEkle, AYenile, ASil, ASec, ACogalt, AKaydet, Kapat})
        BMBarSmlStd->addAction(command);
    BMBarSmlStd->addSeparator();
    for (QAction* command : {AFilitre, ADetay, AListele})
        BMBarSmlStd->addAction(command);

    StdMenu = new QMenu(QStringLiteral("Diğer"), this);
    StdMenu->setObjectName(QStringLiteral("StdMenu"));
    // The order of StdMenu matters: Yetkilendirme numbers its items by position, skipping
    // separators, and uses that number as the rights code. Here AGor is 1 and AXMLGonder is 6;
    // AFormTasKaydet (the 10th item) and everything after it share code "9", including items that
    // subclasses append.
    for (QAction* command : {AGor, AYazdir, AExceleGonder, ATextGonder, AHTMLGonder, AXMLGonder})
        StdMenu->addAction(command);
    StdMenu->addSeparator();
    for (QAction* command : {ATumunuSec, ATumBirak, AOtoKolonGenis, AFormTasKaydet,
                             AKolonTasSifirla, AFormBoyutKaydet, AFormParametreleri})
        StdMenu->addAction(command);
    StdMenu->addSeparator();
    for (QAction* command : {AYetkiler, AZorunlu, AFormSil, AShowSQL})
        StdMenu->addAction(command);
    auto* menuButton = new QToolButton(BMBarSmlStd);
    menuButton->setObjectName(QStringLiteral("btnStdMenu"));
    menuButton->setText(StdMenu->title());
    menuButton->setMenu(StdMenu);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    BMBarSmlStd->addWidget(menuButton);
    auto* spacer = new QWidget(BMBarSmlStd);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    BMBarSmlStd->addWidget(spacer);
    BMBarSmlStd->addWidget(mnuFormCaption);

    BMBarDBNav = new QToolBar(QStringLiteral("Gezgin"), this);
    BMBarDBNav->setObjectName(QStringLiteral("BMBarDBNav"));
    for (QAction* command : {AIlkKayit, AOnceki, ASonraki, ASonKayit})
        BMBarDBNav->addAction(command);
    mnuRecInfo = new QLabel(BMBarDBNav);
    mnuRecInfo->setObjectName(QStringLiteral("mnuRecInfo"));
    mnuRecInfo->setMinimumWidth(90);
    mnuRecInfo->setAlignment(Qt::AlignCenter);
    BMBarDBNav->addWidget(mnuRecInfo);
    BMBarDBNav->addAction(ADgeri);

    PStdT = new QToolBar(QStringLiteral("Tarih"), this);
    PStdT->setObjectName(QStringLiteral("PStdT"));
    PStdT->addWidget(new QLabel(QStringLiteral("Ilk Tarih "), PStdT));
    SDTP1 = new QDateEdit(PStdT);
    SDTP1->setObjectName(QStringLiteral("SDTP1"));
    SDTP1->setCalendarPopup(true);
    SDTP1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    PStdT->addWidget(SDTP1);
    PStdT->addWidget(new QLabel(QStringLiteral(" Son Tarih "), PStdT));
    SDTP2 = new QDateEdit(PStdT);
    SDTP2->setObjectName(QStringLiteral("SDTP2"));
    SDTP2->setCalendarPopup(true);
    SDTP2->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    PStdT->addWidget(SDTP2);
    mnuDatePeriods = new QToolButton(PStdT);
    mnuDatePeriods->setObjectName(QStringLiteral("mnuDatePeriods"));
    mnuDatePeriods->setPopupMode(QToolButton::InstantPopup);
    // The period menu starts empty; prepareDateBar fills it.
    mnuDatePeriods->setMenu(new QMenu(mnuDatePeriods));
    PStdT->addWidget(mnuDatePeriods);
    PStdT->addAction(AFilitre);
    // The date bar stays hidden until readFormValues finds a valid date field.
    PStdT->setVisible(false);
}

void TFStdDev::buildListPage() {
    auto* layout = new QVBoxLayout(TSG);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TabG->setObjectName(QStringLiteral("TabG"));
    TabG->setVisible(false);
    layout->addWidget(TabG);
    DBG->setObjectName(QStringLiteral("DBG"));
    DBG->setModel(dsDBG_);
    FilterRow = new GridFilterRow(DBG, TSG);
    layout->addWidget(FilterRow);
    // Every change in the filter row rebuilds the grid filter and reopens the list.
    connect(FilterRow, &GridFilterRow::changed, this,
            [this] { runCommand([this] { FilterRowChanged(); }); });
    DBG->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 means no column shows a sort arrow until the first header click.
    DBG->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    DBG->horizontalHeader()->setStretchLastSection(true);
    DBG->horizontalHeader()->setSectionsClickable(true);
    // Ctrl is read when the click arrives. Ctrl-click adds or toggles a secondary sort column,
    // while a plain click makes the clicked column the only one.
    connect(DBG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        const bool add = QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
        runCommand([this, column, add] { SortByColumn(column, add); });
    });
    connect(TabG, &QTabBar::currentChanged, this,
            [this](int index) { runCommand([this, index] { TabGChange(index); }); });
    DBG->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBG->setAlternatingRowColors(true);
    DBG->verticalHeader()->setDefaultSectionSize(22);
    DBG->horizontalHeader()->setSectionsMovable(true);
    DBG->horizontalHeader()->setHighlightSections(false);
    DBG->installEventFilter(this);
    layout->addWidget(DBG, 1);
    GBAlt->setObjectName(QStringLiteral("GBAlt"));
    auto* bottom = new QHBoxLayout(GBAlt);
    bottom->setContentsMargins(4, 2, 4, 2);
    LCount->setObjectName(QStringLiteral("LCount"));
    LCount->setToolTip(QStringLiteral("Tüm Kayitlar Için % Yazip Filitreleyiniz..."));
    bottom->addWidget(LCount);
    bottom->addStretch(1);
    layout->addWidget(GBAlt);
    dsDBG_->setPostEachEdit(false);
    // Double-clicking edits the row only when the record page exists. Without it, the grid itself
    // is the editor.
    connect(DBG, &QTableView::doubleClicked, this, [this] {
        if (hasRecordPage())
            runCommand([this] { AYenileExecute(); });
    });
}

void TFStdDev::buildRecordPage() {
    auto* layout = new QVBoxLayout(TSR);
    layout->setContentsMargins(8, 8, 8, 8);
    LC->setObjectName(QStringLiteral("LC"));
    layout->addWidget(LC);
    layout->addStretch(1);
}

void TFStdDev::buildDetailPage() {
    auto* layout = new QVBoxLayout(TSD);
    layout->setContentsMargins(0, 0, 0, 0);
    DBD->setObjectName(QStringLiteral("DBD"));
    DBD->setModel(dsDBD_);
    DBD->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBD->installEventFilter(this);
    layout->addWidget(DBD);
}

void TFStdDev::bindDataset() {
    // Dataset events are routed to virtual hooks that subclasses override; TFSIRKETLER, for
    // example, replaces tDBGBeforePost.
    tDBG->BeforeOpen = [this](TDDSet&) { tDBGBeforeOpen(); };
    tDBG->BeforePost = [this](TDDSet&) { tDBGBeforePost(); };
    tDBG->AfterPost = [this](TDDSet&) { tDBGAfterPost(); };
    tDBG->BeforeDelete = [this](TDDSet&) { tDBGBeforeDelete(); };
    tDBG->OnNewRecord = [this](TDDSet&) { tDBGNewRecord(); };
    tDBG->AfterCancel = [this](TDDSet&) { tDBGAfterCancel(); };
    // A reset reloads the whole row set, so the state is refreshed. A scroll only changes the
    // current row, so the caption and record editors are refreshed instead.
    connect(tDBG, &TDDSet::recordsReset, this, [this] {
        syncGridToDataset();
        RecordNoShow();
        showState();
        UpdateActions();
    });
    connect(tDBG, &TDDSet::scrolled, this, [this] {
        syncGridToDataset();
        RecordNoShow();
        showCaption();
        refreshRecordEditors();
        UpdateActions();
    });
    connect(dsDBG_, &QAbstractItemModel::dataChanged, this, [this] {
        showState();
        UpdateActions();
    });
    connect(DBG->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // RecNo is 1-based and grid rows are 0-based. The check skips the case where
                // syncGridToDataset has just moved the grid onto the dataset's row, which would
                // otherwise move the dataset back onto itself.
                if (current.isValid() && current.row() + 1 != tDBG->RecNo())
                    RunEvent([this, current] { followDatasetRow(); });
            });
}

// Field names are read as Latin-1 and captions as UTF-8, matching how the initializer lists are
// written in subclasses.
void TFStdDev::AddListFields(std::initializer_list<ListField> fields) {
    for (const ListField& field : fields)
        tDBG->AddField(QLatin1String(field.name), field.type, field.size)->DisplayLabel =
            QString::fromUtf8(field.caption);
}

// Each editor is named "ed" plus the field name; refreshRecordEditors and showRecordPage find
// editors by that name. A memo field gets a multi-line editor, and any other field gets a line
// edit.
void TFStdDev::AddRecordEditor(const QString& fieldName, const QString& caption, bool memo) {
    QWidget* editor = nullptr;
    if (memo) {
        auto* text = new QPlainTextEdit(LC);
        connect(text, &QPlainTextEdit::textChanged, this, [this, text, fieldName] {
            // textChanged also fires when refreshRecordEditors calls setPlainText. The focus check
            // keeps such programmatic refreshes from putting the dataset into Edit. textEdited on
            // a line edit fires only for user edits, so that editor needs no such check.
            if (text->hasFocus())
                RunEvent([&] {
                    tDBG->Edit();
                    tDBG->FieldByName(fieldName)->SetValue(text->toPlainText());
                    showState();
                    UpdateActions();
                });
        });
        editor = text;
    } else {
        auto* line = new QLineEdit(LC);
        connect(line, &QLineEdit::textEdited, this, [this, fieldName](const QString& value) {
            RunEvent([&] {
                tDBG->Edit();
                tDBG->FieldByName(fieldName)->SetValue(value);
                showState();
                UpdateActions();
            });
        });
        editor = line;
    }
    editor->setObjectName(QStringLiteral("ed") + fieldName);
    editor->installEventFilter(this);
    recordLayout_->addRow(caption, editor);
    recordFields_ << fieldName;
}

// Text is set only when it differs, which keeps the caret in an editor the user is typing in. A
// closed dataset or an unknown field shows empty text.
void TFStdDev::refreshRecordEditors() {
    for (const QString& fieldName : recordFields_) {
        auto* editor = LC->findChild<QWidget*>(QStringLiteral("ed") + fieldName);
        const DatasetField* field = tDBG->Active() ? tDBG->FindField(fieldName) : nullptr;
        const QString value = field ? field->AsString() : QString();
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && line->text() != value)
            line->setText(value);
        else if (auto* text = qobject_cast<QPlainTextEdit*>(editor);
                 text && text->toPlainText() != value)
            text->setPlainText(value);
    }
}

// ---- Commands as events

void TFStdDev::runCommand(const std::function<void()>& command) {
    // State and action refreshes follow every command, so the toolbars match the dataset once the
    // command has run.
    RunEvent(command);
    showState();
    UpdateActions();
}

bool TFStdDev::onListPage() const {
    return PC->currentWidget() == TSG;
}

bool TFStdDev::onRecordPage() const {
    return PC->currentWidget() == TSR;
}

bool TFStdDev::onDetailPage() const {
    return PC->currentWidget() == TSD;
}

// removeEmptyPages can take the record page out of the stack, so its presence is checked rather
// than assumed.
bool TFStdDev::hasRecordPage() const {
    return PC->indexOf(TSR) >= 0;
}

QTableView* TFStdDev::AktifGrid() const {
    if (onListPage())
        return DBG;
    if (onDetailPage())
        return DBD;
    return nullptr;
}

void TFStdDev::UpdateActions() {
    const bool open = tGrid->Active();
    const bool browsing = tGrid->state() == TDDSet::State::Browse;
    const bool editing =
        tGrid->state() == TDDSet::State::Edit || tGrid->state() == TDDSet::State::Insert;
    const bool hasRow = open && !tGrid->IsEmpty();
    const auto kinds = tGrid->eAllowedUpdateKinds;
    // A form without a record page edits in its list grid, as far as the rights go.
    const bool gridEditing = hasRecordPage() ? listEditing_ : YetkiYenile;
    const bool gridInserting = hasRecordPage() ? listInserting_ : YetkiEkle;
    const QList<QAction*> menu = StdMenu->actions();
    // A menu item needs its menu right too; it has none until a rights check succeeded.
    const auto menuAllows = [&menu](const QAction* command) {
        return !menu.contains(command) || command->property("menuRight").toBool();
    };
    for (QAction* command : menu)
        command->setEnabled(menuAllows(command));
    // Adding is offered only on the list page, and it needs the insert right, the dataset's insert
    // permission and grid inserting all together.
    AEkle->setEnabled(YetkiEkle && kinds.testFlag(TDDSet::ukInsert) && onListPage() &&
                      gridInserting);
    AYenile->setEnabled(YetkiYenile && hasRow && kinds.testFlag(TDDSet::ukModify) && browsing);
    ASil->setEnabled(YetkiSil && hasRow && kinds.testFlag(TDDSet::ukDelete) && browsing);
    ASec->setEnabled(YetkiSec && hasRow && browsing);
    ACogalt->setEnabled(YetkiCogalt && hasRow && kinds.testFlag(TDDSet::ukInsert) && browsing &&
                        gridInserting);
    // Saving needs a pending edit, plus either the update right or, when inserting, the insert
    // right.
    AKaydet->setEnabled(editing &&
                        (YetkiYenile || (tGrid->state() == TDDSet::State::Insert && YetkiEkle)));
    ADetay->setEnabled(YetkiDetay && !onDetailPage() && PC->indexOf(TSD) >= 0);
    AYazdir->setEnabled(YetkiYazdir && menuAllows(AYazdir));
    for (QAction* send : {AListele, AExceleGonder, ATextGonder, AHTMLGonder, AXMLGonder})
        send->setEnabled(YetkiListele && menuAllows(send));
    AGor->setEnabled(hasRow && browsing && hasRecordPage() && menuAllows(AGor));
    ADgeri->setVisible(onDetailPage());
    const bool editable = gridEditing && kinds.testFlag(TDDSet::ukModify);
    // The grid accepts in-place editing only when grid editing is on and the dataset allows
    // modification. Otherwise no key or click opens a cell editor.
    DBG->setEditTriggers(editable ? QAbstractItemView::DoubleClicked |
                                        QAbstractItemView::EditKeyPressed |
                                        QAbstractItemView::AnyKeyPressed
                                  : QAbstractItemView::NoEditTriggers);
}

// ---- Creation and showing

void TFStdDev::setVisible(bool visible) {
    // The title is captured before the first show, so FormCaption stays the caption the form was
    // designed with even if the title changes later. Rights, parameters and definitions are looked
    // up by this caption.
    if (visible && !created_)
        formCaption_ = windowTitle();
    QDialog::setVisible(visible);
}

QString TFStdDev::FormCaption() const {
    return created_ ? formCaption_ : windowTitle();
}

void TFStdDev::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // std::exchange limits creation and first-show work to a single run, however often the dialog
    // is shown.
    if (std::exchange(created_, true))
        return;
    RunEvent([this] { FormCreate(); });
    RunEvent([this] { FormShow(); });
    UpdateActions();
}

void TFStdDev::FormCreate() {
    // The default "FSTDDEV" name is replaced by one derived from the class, so each subclass gets
    // its own definitions row and layout files.
    PC->setCurrentIndex(ListPage);
    if (objectName().isEmpty() || objectName() == QLatin1String("FSTDDEV"))
        setObjectName(formNameOfClass(*this));
    const LayoutFiles files = LayoutFilesOf(objectName(), FSDM ? FSDM->User : QString());
    TnmFile = files.tnmFile;
    TnmFile2 = files.tnmFile2;
    Filter.TarihFilitresi.clear();
    Filter.TabFilitresi.clear();
    readFormValues();
    prepareDateBar();
    // The detail dataset follows the list's current row through a parameter. For example, DETAYKEY
    // "FATID" and MASTERKEY "ID" give the filter "FATID=:ID". An empty DETAYTABLO leaves the
    // detail unlinked, and removeEmptyPages later drops its page.
    if (!DETAYTABLO.isEmpty()) {
        TDBD->eTableName = DETAYTABLO;
        TDBD->setMasterDataSet(tDBG);
        TDBD->eMasterDetayFilter = DETAYKEY + QStringLiteral("=:") + MASTERKEY;
    }
    buildTabs();
}

void TFStdDev::readFormValues() {
    // The seed carries the form's current settings into ReadOrCreateFormDefinition. When no row
    // comes back, the form keeps all these settings unchanged.
    NewFormDefinition seed;
    seed.caption = FormCaption();
    seed.maximized = isMaximized();
    seed.recordTitle = StdKayitFormCaption;
    seed.detailTitle = StdDetayFormCaption;
    seed.listEditing = true;
    seed.detailEditing = true;
    seed.tableName = tDBG->eTableName;
    seed.filter = tDBG->eFilter;
    seed.columns = tDBG->eColumns;
    seed.order = tDBG->eOrder;
    seed.width = width();
    seed.height = height();
    seed.dateField = Filter.TarihFilitrelemeAlani;
    seed.dateRange = TarihAraligi;
    const std::optional<FormDefinition> row = ReadOrCreateFormDefinition(objectName(), seed);
    if (!row)
        return;
    KayitSayfasiAktif = row->kayitSayfasiAktif;
    // The detail link is taken only if all three names are plain; a single bad name turns off the
    // whole detail.
    const bool detailNamed =
        isFieldName(row->detayTablo) && isFieldName(row->detayKey) && isFieldName(row->masterKey);
    DETAYTABLO = detailNamed ? row->detayTablo : QString();
    DETAYKEY = detailNamed ? row->detayKey : QString();
    MASTERKEY = detailNamed ? row->masterKey : QString();
    TasarimAktif = row->tasarimAktif;
    // A wState of 2 means maximized, the same value AFormBoyutKaydetExecute writes.
    if (row->wState == 2) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else if (row->width > MinimumStoredSize && row->height > MinimumStoredSize) {
        resize(row->width, row->height);
    }
    CTSG = Translate(row->lBaslik);
    // The record and detail titles are translated only when they differ from the list title;
    // otherwise the translated list title is reused.
    CTSR = row->kBaslik != row->lBaslik ? Translate(row->kBaslik) : CTSG;
    CTSD = row->dBaslik != row->lBaslik ? Translate(row->dBaslik) : CTSG;
    // A definitions row without a record limit lists every row (TOP 0 would list none).
    Filter.FormMaxKayitSayisi = row->maxKayit > 0 ? QString::number(row->maxKayit) : QString();
    // One stored flag controls both editing and inserting in the list grid.
    listEditing_ = listInserting_ = row->lGiris;
    Filter.TarihFilitrelemeAlani = isFieldName(row->tarihAlani) ? row->tarihAlani : QString();
    Filter.TarihFiltresiAktif = !Filter.TarihFilitrelemeAlani.isEmpty();
    TarihAraligi = row->tarihAraligi;
    PStdT->setVisible(Filter.TarihFiltresiAktif);
    FilitrelemeAlani = isFieldName(row->tabAlan) ? row->tabAlan : QString();
    TabGenisligi = row->tabGenislik;
    TabSql = row->tabSql;
    Tabs = row->tabs;
    ZorunluAlan = row->zorunluAlan;
    ZorunluAlanlar = RequiredFieldNames(ZorunluAlan);
    // Required flags are applied only if the list is already open at this point. AZorunluExecute
    // sets the same flags directly.
    for (int index = 0; tDBG->Active() && index < tDBG->FieldCount(); ++index)
        tDBG->Fields(index)->Required = ZorunluAlanlar.contains(tDBG->Fields(index)->FieldName());
    applyLabelOverrides(row->etiketler);
}

void TFStdDev::applyLabelOverrides(const QString& etiketler) {
    // For each override, a label is tried first, then a button, then an action; the first object
    // with that name is the one changed.
    for (const auto& [name, text] : LabelOverrides(etiketler)) {
        if (auto* label = findChild<QLabel*>(name))
            label->setText(text);
        else if (auto* button = findChild<QAbstractButton*>(name))
            button->setText(text);
        else if (auto* command = findChild<QAction*>(name))
            command->setText(text);
    }
}

void TFStdDev::FormShow() {
    // Rights are applied before the list opens, so a failed open can take them all back. An
    // exception also denies the commands and is then rethrown.
    const BusyCursor busy;
    Yetkilendirme();
    try {
        if (!openList())
            DenyCommands();
    } catch (...) {
        DenyCommands();
        throw;
    }
    loadLayouts();
    // The start page comes from tAcik, clamped into range. For example, -1 maps to 1 (the record
    // page), 5 maps to 2, and 0 maps to the list.
    PC->setCurrentIndex(std::clamp(std::abs(tAcik), 0, 2));
    if (onListPage()) {
        DBG->setFocus();
        tDBG->First();
    }
    Secildi = false;
    // Empty pages are removed only after the list is open and the definitions have been read,
    // since both decide which pages stay.
    removeEmptyPages();
    showCaption();
    // A form opened on the detail page goes through ADetayExecute, which opens the detail dataset.
    if (tAcik == DetailPage)
        ADetayExecute();
    refreshRecordEditors();
}

// A dataset with neither a command text nor a table name has nothing to open and counts as
// success. Unless eNotClrCT is set, the command text is cleared so that ::Filitrele builds a fresh
// statement.
bool TFStdDev::openList() {
    if (tGrid->Active() || (tGrid->CommandText.isEmpty() && tGrid->eTableName.isEmpty()))
        return true;
    tGrid->setFiltered(false);
    tGrid->setFilter(QString());
    if (!tGrid->eNotClrCT)
        tGrid->CommandText.clear();
    try {
        Filitrele();
    } catch (const db::Error& error) {
        // Connection errors are not shown at this point. The connection is closed and a plain Open
        // is tried; if that also fails, the user may have the table structure altered. The return
        // value tells whether the list ended up open.
        if (!error.message().contains(QLatin1String("Bağlantı ")) &&
            !error.message().contains(QLatin1String("Connection")))
            ShowErrorMessage(error.message());
        if (FSDM)
            FSDM->DB->Close();
        try {
            tGrid->Open();
        } catch (const db::Error& again) {
            if (AskYesNoCancel(Translate(QStringLiteral(
                                   "Table Açılamadı, Yapısı Kontrol Edilip Versiyon Düzeltilsin "
                                   "mi?")) +
                               QStringLiteral("\r") + Translate(QStringLiteral("Hata Mesajı")) +
                               QStringLiteral(" : ") + again.message() + QLatin1Char(' ') +
                               tGrid->objectName()))
                tGrid->AlterTable();
        }
    }
    return tGrid->Active();
}

// The page, date bar and date values are copied into Filter before the shared ::Filitrele builds
// and opens the statement, so every filter path sees the current dates.
void TFStdDev::Filitrele() {
    Filter.openedOnListPage = tAcik == ListPage;
    Filter.dateBarVisible = !PStdT->isHidden();
    Filter.firstDate = SDTP1->date();
    Filter.secondDate = SDTP2->date();
    ::Filitrele(Filter, *tGrid);
    RecordNoShow();
}

QStringList TFStdDev::fieldNames() const {
    QStringList names;
    for (int index = 0; index < tDBG->FieldCount(); ++index)
        names << tDBG->Fields(index)->FieldName();
    return names;
}

// The list is opened first so its field names exist when the filter row's criteria are mapped to
// columns.
void TFStdDev::FilterRowChanged() {
    if (!tGrid->Active())
        tGrid->Open();
    Filter.FGridFilter = GridFilterSql(FilterRow->criteria(fieldNames()), FilterColumnsOf(*tGrid));
    Filitrele();
}

// Example: clicking A gives [A asc], and clicking A again gives [A desc]. Ctrl-clicking B then
// gives [A desc, B asc]. A plain click on B toggles it to desc and reduces the list to [B desc].
// The header arrow shows only the first column.
void TFStdDev::SortByColumn(int column, bool add) {
    if (!tGrid->Active())
        tGrid->Open();
    if (column < 0 || column >= tGrid->FieldCount())
        return;
    const QString field = tGrid->Fields(column)->FieldName();
    const auto found = std::find_if(SortColumns.begin(), SortColumns.end(),
                                    [&field](const SortColumn& c) { return c.field == field; });
    if (found != SortColumns.end()) {
        found->descending = !found->descending;
        if (!add)
            SortColumns = {*found};
    } else {
        if (!add)
            SortColumns.clear();
        SortColumns.append({field, false});
    }
    DBG->horizontalHeader()->setSortIndicator(
        tGrid->FieldByName(SortColumns.first().field)->Index(),
        SortColumns.first().descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    const QString order = SortOrderSql(SortColumns, FilterColumnsOf(*tGrid));
    // If no ORDER BY text can be built, the list is left open with its current order.
    if (order.isEmpty())
        return;
    tGrid->Close();
    tGrid->eOrder = order;
    Filitrele();
}

// Tab captions come first from the first column of TabSql's rows; the stored line list is used
// only when the query yields none. Without a valid FilitrelemeAlani, no tabs are built.
void TFStdDev::buildTabs() {
    if (FilitrelemeAlani.isEmpty())
        return;
    QStringList tabs;
    if (!TabSql.isEmpty()) {
        const auto owned = std::make_unique<TDDSet>();
        TDDSet* query = owned.get();
        if (HasRowsIn(query, TabSql)) {
            QStringList values;
            for (query->First(); !query->Eof(); query->Next())
                values << query->Fields(0)->AsString();
            tabs = TabsFromValues(values);
            TabG->setFixedHeight(24);
        }
    }
    if (tabs.isEmpty() && !Tabs.isEmpty())
        tabs = TabsFromLines(
            Tabs.split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts));
    if (tabs.isEmpty())
        return;
    // Adding the first tab emits currentChanged(0). Blocking signals keeps that from filtering the
    // list before it has been opened.
    const QSignalBlocker quiet(TabG);
    for (const QString& tab : tabs) {
        const int index = TabG->addTab(tab);
        // A fixed tab width can cut captions short, so each tab's full text is also given as its
        // tooltip.
        if (TabGenisligi > 0)
            TabG->setTabToolTip(index, tab);
    }
    if (TabGenisligi > 0)
        TabG->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; }").arg(TabGenisligi));
    TabG->setVisible(true);
}

void TFStdDev::TabGChange(int index) {
    // Index -1 arrives when the bar loses its last tab; the filter is then left as it was.
    if (index < 0)
        return;
    Filter.TabFilitresi = TabFilterSql(FilitrelemeAlani, TabG->tabText(index));
    Filitrele();
}

void TFStdDev::prepareDateBar() {
    const QDate today = Now().date();
    // The stored range name decides the start dates; if it gives none, both dates are today.
    const DateRange range = DefaultDateRange(TarihAraligi, today, {today, today});
    SDTP1->setDate(range.first);
    SDTP2->setDate(range.second);
    QMenu* periods = mnuDatePeriods->menu();
    periods->clear();
    for (const QString& period : DatePeriods())
        periods->addAction(period, this, [this, period] {
            runCommand([this, period] { DatePeriodChosen(period); });
        });
    mnuDatePeriods->setText(QStringLiteral("..."));
    // Moving the first date past the second drags the second date along, so the range stays
    // ordered. Moving the second date before the first is not corrected.
    connect(SDTP1, &QDateEdit::dateChanged, this, [this](const QDate& first) {
        if (first > SDTP2->date())
            SDTP2->setDate(first);
    });
}

void TFStdDev::DatePeriodChosen(const QString& period) {
    const DateRange range = DatePeriodRange(period, Now().date());
    SDTP1->setDate(range.first);
    SDTP2->setDate(range.second);
    mnuDatePeriods->setText(period);
    Filitrele();
}

void TFStdDev::loadLayouts() {
    for (QTableView* view : {DBG, DBD}) {
        QHeaderView* header = view->horizontalHeader();
        // The grid's initial header state is saved once as "defaultState"; AKolonTasSifirlaExecute
        // restores it later. Saved states are read per grid from the layout file in Base64.
        if (!header->property("defaultState").isValid())
            header->setProperty("defaultState", header->saveState());
        if (!QFile::exists(TnmFile2))
            continue;
        const QString stored =
            IniFile(TnmFile2).readString(view->objectName(), QStringLiteral("State"));
        if (!stored.isEmpty())
            header->restoreState(QByteArray::fromBase64(stored.toLatin1()));
    }
}

// The detail page goes when no detail table is set. The record page goes only when the definition
// does not enable it and no subclass has added editors.
void TFStdDev::removeEmptyPages() {
    if (DETAYTABLO.isEmpty() && PC->indexOf(TSD) >= 0)
        PC->removeWidget(TSD);
    if (!KayitSayfasiAktif && recordFields_.isEmpty() && PC->indexOf(TSR) >= 0)
        PC->removeWidget(TSR);
}

void TFStdDev::showCaption() {
    // On the record or detail page, CTSD is also looked up as a field name. If such a field has a
    // value, the caption shows that value instead of the page title.
    QString caption = CTSG.isEmpty() ? windowTitle() : CTSG;
    if (onRecordPage() || onDetailPage()) {
        caption = onRecordPage() ? CTSR : CTSD;
        if (const DatasetField* field = tGrid->Active() ? tGrid->FindField(CTSD) : nullptr;
            field && !field->AsString().isEmpty())
            caption = field->AsString();
    }
    mnuFormCaption->setText(caption);
}

// Clears every command right and every menu right, then refreshes the actions so nothing stays
// enabled.
void TFStdDev::DenyCommands() {
    YetkiEkle = YetkiYenile = YetkiSil = YetkiSec = YetkiCogalt = YetkiYazdir = YetkiListele =
        YetkiDetay = false;
    for (QAction* command : StdMenu->actions())
        command->setProperty("menuRight", false);
    UpdateActions();
}

void TFStdDev::Yetkilendirme() {
    // Everything is denied first, so if EnsureRights fails, the form stays with no commands.
    DenyCommands();
    const QString group = FSDM ? FSDM->UserG : QString();
    const QString caption = FormCaption();
    if (!EnsureRights(group, caption))
        return;
    const auto right = [&](const char* code) {
        return HasRight(group, caption, QString::fromLatin1(code));
    };
    // Codes "2" to "9" map to add, update, delete, select, copy, print, list and detail, all
    // checked against the form caption.
    YetkiEkle = right("2");
    YetkiYenile = right("3");
    YetkiSil = right("4");
    YetkiSec = right("5");
    YetkiCogalt = right("6");
    YetkiYazdir = right("7");
    YetkiListele = right("8");
    YetkiDetay = right("9");
    // Menu items count from 1, skipping separators, and are checked under "<caption> MENU". Every
    // item from the 10th on uses code "9".
    int item = 0;
    for (QAction* command : StdMenu->actions()) {
        if (command->isSeparator())
            continue;
        ++item;
        command->setProperty("menuRight",
                             HasRight(group, caption + QStringLiteral(" MENU"),
                                      item >= 10 ? QStringLiteral("9") : QString::number(item)));
    }
    UpdateActions();
}

// The same filter text goes into both fields.
void TFStdDev::setExtraFilter(const QString& filter) {
    FCSRFilitre = filter;
    OrgEFilter = filter;
}

// ---- Rows and pages

void TFStdDev::syncGridToDataset() {
    if (!tDBG->Active() || tDBG->RecNo() < 1)
        return;
    const QModelIndex current = DBG->currentIndex();
    if (current.isValid() && current.row() == tDBG->RecNo() - 1)
        return;
    // RecNo 3 selects grid row 2 and keeps the current column (column 0 if there is none). The
    // early return above avoids firing currentRowChanged when the grid is already on that row.
    const QModelIndex target = dsDBG_->index(tDBG->RecNo() - 1, std::max(current.column(), 0));
    DBG->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
}

void TFStdDev::followDatasetRow() {
    const QModelIndex current = DBG->currentIndex();
    if (!current.isValid() || !tDBG->Active())
        return;
    try {
        // If the move fails, the grid goes back to the dataset's row and tDBGPostError reports the
        // error, ending with Abort.
        tDBG->setRecNo(current.row() + 1);
    } catch (const db::Error& error) {
        syncGridToDataset();
        tDBGPostError(error);
    }
}

void TFStdDev::move(void (TDDSet::*step)()) {
    TDDSet* dataset = onDetailPage() ? tDetay : tGrid;
    if (!dataset->Active())
        return;
    (dataset->*step)();
    // The selection is cleared first, so after the jump only the new current row is selected.
    if (QTableView* grid = AktifGrid())
        grid->clearSelection();
    syncGridToDataset();
}

void TFStdDev::RecordNoShow() {
    const QString text = RecordCounterText();
    mnuRecInfo->setText(text);
    LCount->setText(text);
}

QString TFStdDev::RecordCounterText() const {
    if (!tDBG->Active())
        return QStringLiteral("0 / 0");
    // While inserting, both numbers are the row count; with 12 rows this reads "12 / 12".
    if (tDBG->state() == TDDSet::State::Insert) {
        const QString next = QString::number(tDBG->RecordCount());
        return next + QStringLiteral(" / ") + next;
    }
    return QString::number(tDBG->RecNo()) + QStringLiteral(" / ") +
           QString::number(tDBG->RecordCount());
}

QString TFStdDev::StateText() const {
    switch (tDBG->state()) {
    case TDDSet::State::Inactive:
        return QStringLiteral("Aktif Değil");
    case TDDSet::State::Browse:
        return QString();
    case TDDSet::State::Edit:
        return QStringLiteral("Düzelt");
    case TDDSet::State::Insert:
        return QStringLiteral("Yeni Kayıt");
    }
    return QString();
}

void TFStdDev::showState() {
    SetStatusPanelText(SBar, 0, StateText());
    RecordNoShow();
}

// Without a record page, the row is only highlighted and the grid gets focus, so editing continues
// inside the grid.
void TFStdDev::RecordShow() {
    if (hasRecordPage()) {
        PC->setCurrentWidget(TSR);
        PCChange();
        return;
    }
    syncGridToDataset();
    DBG->setFocus();
}

void TFStdDev::showRecordPage() {
    refreshRecordEditors();
    if (!recordFields_.isEmpty())
        if (auto* first = LC->findChild<QWidget*>(QStringLiteral("ed") + recordFields_.first()))
            first->setFocus();
}

void TFStdDev::PCChange() {
    // The date bar is hidden on the record page. The detail dataset is reopened on its last row
    // each time its page appears and closed when another page is shown, so it always reflects the
    // current list row.
    PStdT->setVisible(Filter.TarihFiltresiAktif && !onRecordPage());
    if (onDetailPage() && !DETAYTABLO.isEmpty()) {
        TDBD->Close();
        TDBD->Open();
        TDBD->Last();
    } else if (!onDetailPage() && TDBD->Active()) {
        TDBD->Close();
    }
    if (onRecordPage())
        showRecordPage();
    showCaption();
}

void TFStdDev::ADetayExecute() {
    if (PC->indexOf(TSD) < 0)
        return;
    PC->setCurrentWidget(TSD);
    PCChange();
}

// ---- Adding, editing, saving

void TFStdDev::AEkleExecute() {
    // On the record page with an unsaved row, the user must confirm, and the row is saved before a
    // new one starts.
    if (onRecordPage() && tGrid->state() != TDDSet::State::Browse) {
        if (!ConfirmMessage(QStringLiteral("Girdiğiniz bilgiler kaydedilerek yeni bir kayıt "
                                           "açılacaktır. Emin misiniz?")))
            return;
        AKaydetExecute();
    }
    Browser = false;
    if (!tGrid->Active())
        tGrid->Open();
    // A dataset without insert permission refuses here, even if the action was reached some other
    // way.
    if (!tGrid->eAllowedUpdateKinds.testFlag(TDDSet::ukInsert)) {
        ShowInfoMessage(QStringLiteral("Sadece Okuma Modu Aktif"));
        return;
    }
    tGrid->Insert();
    RecordShow();
}

void TFStdDev::AYenileExecute() {
    Browser = false;
    if (!YetkiYenile)
        ShowErrorMessage(QStringLiteral("Yetkiniz Yok"));
    if (tGrid->state() != TDDSet::State::Insert && tGrid->IsEmpty())
        ShowErrorMessage(QStringLiteral("Kayıt Yok!"));
    if (!tGrid->eAllowedUpdateKinds.testFlag(TDDSet::ukModify)) {
        ShowInfoMessage(QStringLiteral("Sadece Okuma Modu"));
        return;
    }
    tGrid->Edit();
    RecordShow();
}

void TFStdDev::AGorExecute() {
    if (tGrid->IsEmpty())
        ShowErrorMessage(QStringLiteral("Kayıt Yok!"));
    RecordShow();
}

void TFStdDev::ASecExecute() {
    // Outside pick mode, "Seç" just shows the record. In pick mode, the first field of the current
    // row becomes SelectedValue and the dialog ends with code 99.
    if (!SecModu) {
        RecordShow();
        return;
    }
    SelectedValue = tGrid->IsEmpty() ? QString() : tGrid->Fields(0)->AsString();
    SecModu = false;
    Secildi = true;
    done(99);
}

void TFStdDev::ACogaltExecute() {
    // Copies the current row into a new one, skipping the fields listed in FIgnoreList, and shows
    // it for editing.
    tGrid->Clone(FIgnoreList);
    RecordShow();
}

void TFStdDev::checkRequiredFields() {
    // The check runs only while the form is visible. Each required field that is null or empty is
    // reported by its display label, falling back to its name.
    if (!isVisible())
        return;
    for (const QString& name : ZorunluAlanlar) {
        const DatasetField* field = tGrid->FindField(name);
        if (field && isEmptyValue(*field)) {
            const QString label = field->DisplayLabel.isEmpty() ? name : field->DisplayLabel;
            ShowErrorMessage(QStringLiteral("%1 Alanı Doldurulması Zorunludur. Lütfen Kaydetmeden "
                                            "Önce Bu Alanı Doldurunuz")
                                 .arg(label));
        }
    }
}

// Any db::Error from Post goes to tDBGPostError, which ends by throwing Abort, so a failed post
// stops the command that called this.
void TFStdDev::PostList() {
    try {
        tGrid->Post();
    } catch (const db::Error& error) {
        tDBGPostError(error);
    }
}

void TFStdDev::AKaydetExecute() {
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    checkRequiredFields();
    if (tGrid->Active() && tGrid->state() != TDDSet::State::Browse)
        PostList();
    // Other detail tables are updated even when there was no pending row to post.
    UpdateBatch_DigerDetayTablolar();
    // APrintExecute sets this flag to save without leaving the page; it is reset at the end in
    // every case.
    if (!KaydettenSonraKapatma) {
        // A form opened on the record page (tAcik 1 or -1), or in Browser mode, returns the first
        // field of the row. It closes as accepted unless Browser is set.
        if (tAcik == RecordPage || tAcik == -1 || Browser) {
            SelectedValue = tGrid->IsEmpty() ? QString() : tGrid->Fields(0)->AsString();
            if (!Browser)
                accept();
        } else if (!onListPage()) {
            PC->setCurrentWidget(TSG);
            PCChange();
        }
    }
    KaydettenSonraKapatma = false;
}

void TFStdDev::tDBGPostError(const db::Error& error) {
    const QString text = error.message();
    bool corrected = false;
    DatasetField* first = tGrid->FieldCount() > 0 ? tGrid->Fields(0) : nullptr;
    const QString firstName = first ? first->FieldName().toUpper() : QString();
    // Counter repair is offered only for a primary-key error on an integer first field that is not
    // auto-increment and whose name ends in "ID". For "FATID", indexOf gives 3, which equals 5-2.
    // The table's SAYACLAR row is then deleted and the field gets a new value from SayacBul.
    if (text.toUpper().contains(QLatin1String("PRIMARY KEY")) && first &&
        IsIntegerField(first->DataType()) && first->DataType() != FieldType::AutoInc &&
        firstName.indexOf(QLatin1String("ID")) == firstName.size() - 2 &&
        ConfirmMessage(QStringLiteral("Sayaç Otomatik Düzeltilsin mi ?"))) {
        RunSql(QStringLiteral("DELETE FROM SAYACLAR WHERE [TABLENAME] = ") +
               SqlQuote(tGrid->TableNameFind()));
        first->SetValue(tGrid->SayacBul());
        corrected = true;
    }
    // For "Field 'X' must have a value", the text is cut after its 5-character first word, so "
    // 'X'" is followed by the localized prompt.
    const qsizetype mustHave = text.indexOf(QLatin1String(" must have a value"));
    if (mustHave >= 0)
        ShowInfoMessage(text.mid(5, mustHave - 5) +
                        Translate(QStringLiteral(" alanını doldurmak zorundasınız!")));
    else if (corrected)
        ShowInfoMessage(text + Translate(QStringLiteral(" Hatası Düzeltildi")));
    else
        ShowInfoMessage(text);
    // Abort is thrown after every message, so the caller's command stops even after a counter
    // repair.
    throw Abort();
}

void TFStdDev::BtnVazgecClick() {
    // Confirmation is asked only when the row has changes. Cancelling then closes a form opened on
    // the record page, and otherwise returns to the list.
    if (tGrid->Modified() && !ConfirmMessage(QStringLiteral(
                                 "Yaptığınız değişiklikler kaydedilmeyecek ! Emin misiniz ?")))
        return;
    tGrid->Cancel();
    if (tAcik == RecordPage || tAcik == -1) {
        reject();
        return;
    }
    PC->setCurrentWidget(TSG);
    PCChange();
    raise();
}

void TFStdDev::KapatExecute() {
    // Close depends on the page: on the record page it cancels the edit, on the detail page it
    // goes back, and on the list page it rejects the dialog.
    if (onRecordPage()) {
        BtnVazgecClick();
    } else if (onDetailPage()) {
        ADgeri->trigger();
    } else {
        reject();
    }
}

// ---- Deleting

QList<int> TFStdDev::selectedRows() const {
    QList<int> rows;
    // Returns the selected grid rows in ascending order. With no selection, it returns the
    // dataset's current row.
    for (const QModelIndex& index : DBG->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty() && tDBG->RecNo() > 0)
        rows << tDBG->RecNo() - 1;
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Extracts the referencing table name from either form of the SQL Server foreign-key delete
// message. For example, ", table \"dbo.X\", column 'Y'" gives "dbo.X". Any other text gives an
// empty string.
QString TFStdDev::ReferencingTable(const QString& errorText) {
    static const QString oldForm =
        QStringLiteral("DELETE statement conflicted with COLUMN REFERENCE constraint");
    static const QString newForm =
        QStringLiteral("The DELETE statement conflicted with the REFERENCE constraint");
    const auto between = [&errorText](const QString& open, const QString& close) {
        const qsizetype start = errorText.indexOf(open);
        const qsizetype end = start < 0 ? -1 : errorText.indexOf(close, start + open.size());
        return end < 0 ? QString() : errorText.mid(start + open.size(), end - start - open.size());
    };
    if (errorText.startsWith(oldForm))
        return between(QStringLiteral(", table '"), QStringLiteral("', column '"));
    if (errorText.contains(newForm))
        return between(QStringLiteral(", table \""), QStringLiteral("\", column '"));
    return QString();
}

void TFStdDev::ASilExecute() {
    // A dataset with no update kinds at all, or the detail page, makes delete do nothing.
    if (tGrid->eAllowedUpdateKinds == TDDSet::UpdateKinds() || onDetailPage())
        return;
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    if (!AskYesNoCancel(
            QString::number(rows.size()) + QLatin1Char(' ') +
            Translate(QStringLiteral("Adet Seçili Kayıt Silinecektir. Emin misiniz ? "))))
        return;
    // Rows are turned into bookmarks before any delete, because each delete shifts the record
    // numbers: after row 2 goes, row 5 becomes row 4.
    QList<int> bookmarks;
    for (int row : rows) {
        tGrid->setRecNo(row + 1);
        bookmarks << tGrid->Bookmark();
    }
    try {
        // The first failing delete ends the loop; rows deleted before it stay deleted.
        for (int bookmark : bookmarks) {
            if (tGrid->GotoBookmark(bookmark))
                tGrid->Delete();
        }
    } catch (const db::Error& error) {
        // For a reference conflict, the referencing table is named first, and then the raw message
        // is shown.
        const QString table = ReferencingTable(error.message());
        if (!table.isEmpty())
            ShowErrorMessage(QStringLiteral("Silinen kayıtla ilişkili kayıtlar olduğu için kayıt "
                                            "silinemiyor! İlişkili tablo: %1")
                                 .arg(table));
        ShowErrorMessage(error.message());
    }
    RecordNoShow();
}

// ---- Closing

bool TFStdDev::closeQuery() {
    // Only an unsaved row on the record page needs confirmation. If the user agrees, the row is
    // cancelled and closing goes ahead.
    if (!onRecordPage() || tGrid->state() == TDDSet::State::Browse ||
        tGrid->state() == TDDSet::State::Inactive)
        return true;
    if (!ConfirmMessage(QStringLiteral("Kaydetmeden kapatıyorsunuz. Emin misiniz?")))
        return false;
    tGrid->Cancel();
    return true;
}

void TFStdDev::done(int result) {
    // The flag blocks re-entry while FormClose runs and while QDialog::done finishes. closeQuery
    // runs as an event and its answer is captured by reference.
    if (closing_)
        return;
    bool allowed = true;
    RunEvent([&] { allowed = closeQuery(); });
    if (!allowed)
        return;
    closing_ = true;
    RunEvent([this] { FormClose(); });
    QDialog::done(result);
    closing_ = false;
}

void TFStdDev::FormClose() {
    // A pending row is posted only if the user confirms. After that, both datasets are cancelled
    // and closed in any case, and failures are only reported.
    if (tGrid->Active() && tGrid->state() != TDDSet::State::Browse &&
        ConfirmMessage(QStringLiteral("Yaptığınız değişiklik kaydedilecektir emin misiniz?"))) {
        try {
            tGrid->Post();
        } catch (const std::exception& error) {
            ShowInfoMessage(QString::fromUtf8(error.what()) +
                            QStringLiteral(" : Form Kapanacaktır ! Kayıt Yapılamadı."));
        }
    }
    try {
        tGrid->Cancel();
        tGrid->Close();
        ShowStatus(QString(), 0);
        TDBD->Cancel();
        TDBD->Close();
    } catch (const std::exception& error) {
        ShowInfoMessage(QString::fromUtf8(error.what()) + QStringLiteral(" : Table Kapatılamıyor"));
    }
    SecModu = false;
}

// ---- Keyboard

void TFStdDev::keyPressEvent(QKeyEvent* event) {
    // Escape goes through KapatExecute, so on the record or detail page it backs out one step
    // rather than closing the dialog.
    if (event->key() == Qt::Key_Escape) {
        runCommand([this] { KapatExecute(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

// Installed on both grids and on the record editors. Ctrl+Delete is swallowed everywhere, and
// Home/End in a grid jump to the dataset's first or last row.
bool TFStdDev::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    auto* grid = qobject_cast<QTableView*>(watched);
    if (ctrl && key->key() == Qt::Key_Delete)
        return true;
    if (grid) {
        TDDSet* dataset = grid == DBD ? tDetay : tGrid;
        if ((key->key() == Qt::Key_End || key->key() == Qt::Key_Home) && dataset->Active()) {
            runCommand(
                [dataset, key] { key->key() == Qt::Key_End ? dataset->Last() : dataset->First(); });
            return true;
        }
        // Enter in a grid opens the row for editing when the global GridEnterIleYenile flag is set
        // and a cell is current. Otherwise it only refreshes the counter, and the key is consumed
        // either way.
        if (enter && !ctrl) {
            if (FSDM && FSDM->GridEnterIleYenile && grid->currentIndex().isValid())
                runCommand([this] { AYenileExecute(); });
            else
                RecordNoShow();
            return true;
        }
    }
    // Enter in a line edit moves focus (Shift+Enter moves backward). A multi-line editor receives
    // Enter as a newline.
    if (enter && !ctrl && qobject_cast<QLineEdit*>(watched)) {
        focusNextPrevChild(!key->modifiers().testFlag(Qt::ShiftModifier));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Export, print, layouts, definitions

void TFStdDev::AExport(const QString& kind) {
    // Exports the grid on the current page; the record page has none, so nothing is exported from
    // there. Excel file names include a random number from 0 to 99.
    QTableView* grid = AktifGrid();
    if (!grid)
        return;
    const GridContents contents = GridContentsOf(*grid, windowTitle());
    const QDir folder(UserExportFolder());
    QString path;
    if (kind == QLatin1String("xlsx")) {
        path = folder.filePath(ExcelExportFileName(windowTitle(), Now().date(),
                                                   QRandomGenerator::global()->bounded(100),
                                                   QStringLiteral(".xlsx")));
        // The parameter defaults to "0", which writes typed numbers; "1" keeps the grid's display
        // format.
        const bool typed =
            ReadParam(QStringLiteral("Excel"), QStringLiteral("Sayi Formati Griddeki Gibi Olsun"),
                      QStringLiteral("0")) == QLatin1String("0");
        WriteGridXlsx(contents, path, typed);
    } else {
        path = folder.filePath(ExportFileName(windowTitle(), QLatin1Char('.') + kind));
        WriteExportFile(path, kind == QLatin1String("txt")    ? GridAsText(contents)
                              : kind == QLatin1String("html") ? GridAsHtml(contents)
                                                              : GridAsXml(contents));
    }
    lastExport_ = path;
    SBar->showMessage(path);
    if (desktopAvailable())
        QTimer::singleShot(1000, [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    else
        ShowInfoMessage(path);
}

void TFStdDev::APrintExecute() {
    QTableView* grid = AktifGrid();
    if (!grid)
        return;
    // On the record page, the row is saved first without leaving the page, then the grid on the
    // record page's side is printed.
    if (onRecordPage()) {
        KaydettenSonraKapatma = true;
        AKaydetExecute();
    }
    const QString path =
        QDir(UserExportFolder()).filePath(ExportFileName(windowTitle(), QStringLiteral(".pdf")));
    PrintGridToPdf(GridContentsOf(*grid, windowTitle()), path);
    lastExport_ = path;
    SBar->showMessage(path);
    if (desktopAvailable())
        QTimer::singleShot(1000, [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    else
        ShowInfoMessage(path);
}

void TFStdDev::AFormTasKaydetExecute() {
    // A parameter value of "1" requires the system password before layouts are saved.
    if (ReadParam(QStringLiteral("Genel"), QStringLiteral("Form Tasarımını Kaydet Şifreli"),
                  QStringLiteral("0")) == QLatin1String("1") &&
        !AskSystemPassword())
        return;
    QDir().mkpath(QFileInfo(TnmFile2).absolutePath());
    IniFile layout(TnmFile2);
    for (QTableView* view : {DBG, DBD})
        layout.writeString(view->objectName(), QStringLiteral("State"),
                           QString::fromLatin1(view->horizontalHeader()->saveState().toBase64()));
    // Next to the header states, a text file lists "FIELD=caption" in on-screen column order,
    // skipping hidden columns and columns past the field count, with CRLF line endings.
    QStringList lines;
    const QHeaderView* header = DBG->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (DBG->isColumnHidden(column) || column >= tDBG->FieldCount())
            continue;
        lines << tDBG->Fields(column)->FieldName() + QLatin1Char('=') +
                     dsDBG_->headerData(column, Qt::Horizontal).toString();
    }
    WriteExportFile(TnmFile2 + QStringLiteral(".ini"),
                    lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

void TFStdDev::AKolonTasSifirlaExecute() {
    // Removing the file and restoring the saved defaults resets both grids; loadLayouts then finds
    // no file and leaves the defaults in place.
    QFile::remove(TnmFile2);
    for (QTableView* view : {DBG, DBD})
        view->horizontalHeader()->restoreState(
            view->horizontalHeader()->property("defaultState").toByteArray());
    loadLayouts();
}

void TFStdDev::AZorunluExecute() {
    // Users with level 5 or higher may choose the required fields.
    if (Session().UserLevel < 5)
        ShowErrorMessage(QStringLiteral("Yetki Seviyesi 5 ten küçük olduğu için yapılamaz."));
    QDialog chooser(this);
    chooser.setObjectName(QStringLiteral("FZorunlu"));
    chooser.setWindowTitle(QStringLiteral("Zorunlu Alanları Seç"));
    auto* layout = new QVBoxLayout(&chooser);
    QList<QCheckBox*> boxes;
    for (int index = 0; index < tGrid->FieldCount(); ++index) {
        const QString name = tGrid->Fields(index)->FieldName();
        auto* box = new QCheckBox(name, &chooser);
        box->setObjectName(QStringLiteral("cb") + name);
        box->setChecked(ZorunluAlanlar.contains(name));
        layout->addWidget(box);
        boxes << box;
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &chooser);
    connect(buttons, &QDialogButtonBox::accepted, &chooser, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &chooser, &QDialog::reject);
    layout->addWidget(buttons);
    if (chooser.exec() != QDialog::Accepted)
        return;
    QStringList required;
    // Each field's Required flag follows its box. The list is then stored and kept as "A,B," with
    // a trailing comma, or as an empty string when nothing is checked.
    for (QCheckBox* box : boxes) {
        if (box->isChecked())
            required << box->text();
        tGrid->FieldByName(box->text())->Required = box->isChecked();
    }
    WriteRequiredFields(objectName(), required);
    ZorunluAlanlar = required;
    ZorunluAlan =
        required.join(QLatin1Char(',')) + (required.isEmpty() ? QString() : QStringLiteral(","));
}

void TFStdDev::AFormSilExecute() {
    if (!ConfirmMessage(QStringLiteral("Kullanıcı Form Dizaynı Silinecektir; Emin misiniz ?")))
        return;
    // Deletes the stored definition and, if the user confirms, the column layout file. The values
    // already loaded stay in effect until the form is reopened.
    RunEvent([this] {
        DeleteFormDefinition(objectName());
        if (ConfirmMessage(QStringLiteral("Kolon Tasarımları da Silinsin mi ?")))
            QFile::remove(TnmFile2);
    });
    ShowInfoMessage(QStringLiteral("Lütfen Formu Kapatıp Tekrar Açınız"));
}

void TFStdDev::AFormBoyutKaydetExecute() {
    if (!ConfirmMessage(QStringLiteral("Form Boyutları Değiştirilecektir; Emin misiniz ?")))
        return;
    // Stores 2 when maximized and 0 otherwise, together with the current width and height.
    WriteFormSize(objectName(), isMaximized() ? 2 : 0, width(), height());
}

void TFStdDev::AYetkilerExecute() {
    if (!AskSystemPassword())
        return;
    const QString caption = FormCaption();
    TFYetkiTDev* editor = nullptr;
    // After the rights editor closes, the rights cache is cleared and the rights are read again,
    // so the changes apply to this open form.
    OpenForm(editor, 0, 0, true, RightsEditorFilter(caption), caption);
    ClearRightsCache();
    Yetkilendirme();
}

void TFStdDev::AFormParametreleriExecute() {
    if (!AskSystemPassword())
        return;
    TFConfig* parameters = nullptr;
    // The parameter form is filtered to this program's sections whose names start with the form
    // caption. The parameter cache is cleared afterwards so that changed values are read again.
    OpenForm(parameters, 0, 0, true,
             QStringLiteral("PROGNAME=") + SqlQuote(ProgramCode) +
                 QStringLiteral(" AND SECTIONSTR LIKE ") +
                 SqlQuote(FormCaption() + QLatin1Char('%')),
             this);
    ParamCacheClear();
}
