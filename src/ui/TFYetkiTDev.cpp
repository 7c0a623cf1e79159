/*
 * Sets the inherited list form onto the USERD table, ordered by KODU, with columns for the row's
 * identifiers, its group, its code, the form name and the nine boolean rights, and adds a
 * "Yetkiler" submenu to the form's menu. Each submenu item runs through runCommand, so it is one
 * event and the command states are renewed after it. The two "add" items reload the list only when
 * their call returns true. New rows take the edited caption in FORM, and the caption label names
 * the caption being edited once the inherited showing has run.
 */
#include "ui/TFYetkiTDev.h"

#include "access/Rights.h"
#include "data/TDDSet.h"
#include "data/Translate.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

TFYetkiTDev::TFYetkiTDev(const QString& editedCaption, QWidget* parent)
    : TFStdDev(parent), editedCaption_(editedCaption) {
    setWindowTitle(QStringLiteral("Yetki Tanımlama"));
    tDBG->eTableName = QStringLiteral("USERD");
    tDBG->eOrder = QStringLiteral("KODU");
    AddListFields({
        {"USERDID", FieldType::AutoInc, 0, "USERDID"},
        {"USERID", FieldType::Integer, 0, "USERID"},
        {"FGRUBU", FieldType::WideString, 50, "FGRUBU"},
        {"KODU", FieldType::WideString, 50, "Grup Kodu"},
        {"FORM", FieldType::WideString, 200, "Form Adı"},
        {"LISTE", FieldType::Boolean, 0, "Liste"},
        {"EKLE", FieldType::Boolean, 0, "Ekle"},
        {"YENILE", FieldType::Boolean, 0, "Yenile"},
        {"SIL", FieldType::Boolean, 0, "Sil"},
        {"SEC", FieldType::Boolean, 0, "Seç"},
        {"COGALT", FieldType::Boolean, 0, "Çoğalt"},
        {"YAZDIR", FieldType::Boolean, 0, "Yazdır"},
        {"DETAY", FieldType::Boolean, 0, "Detay"},
        {"RAPOR", FieldType::Boolean, 0, "Listele"},
    });

    QMenu* rights = StdMenu->addMenu(QStringLiteral("Yetkiler"));
    // Both "add" calls get the edited caption, so they act on that form's rights; a false return
    // leaves the list as it is.
    rights->addAction(QStringLiteral("Kullanıcıları Ekle"), this, [this] {
        runCommand([this] {
            if (AddUsersToRights(editedCaption_))
                reopen();
        });
    });
    rights->addAction(QStringLiteral("Grupları Ekle"), this, [this] {
        runCommand([this] {
            if (AddGroupsToRights(editedCaption_))
                reopen();
        });
    });
    // These two items work on the list dataset as it stands and do not reload it.
    rights->addAction(QStringLiteral("Kullanıcıya Tüm Yetkileri Ver"), this,
                      [this] { runCommand([this] { SetAllShownRights(*tDBG, true); }); });
    rights->addAction(QStringLiteral("Kullanıcıdan Tüm Yetkileri Al"), this,
                      [this] { runCommand([this] { SetAllShownRights(*tDBG, false); }); });
}

void TFYetkiTDev::FormShow() {
    TFStdDev::FormShow();
    // Set after the inherited FormShow, so this is the text left in the label; only the word
    // "Yetkileri" goes through Translate, and the caption itself is shown as given.
    mnuFormCaption->setText(editedCaption_ + QLatin1Char(' ') +
                            Translate(QStringLiteral("Yetkileri")));
}

void TFYetkiTDev::tDBGNewRecord() {
    TFStdDev::tDBGNewRecord();
    // The base hook runs first, then FORM is filled, so every row added here belongs to the edited
    // caption.
    tDBG->FieldByName(QStringLiteral("FORM"))->SetValue(editedCaption_);
}

void TFYetkiTDev::reopen() {
    // The list is closed before Filitrele, so Filitrele starts from a closed dataset.
    tDBG->Close();
    Filitrele();
}
