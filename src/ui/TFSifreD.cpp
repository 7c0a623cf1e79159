/*
 * A modal dialog that collects the user code, the old password and the new one twice, and hands
 * all four to ChangePassword. On show it fills in the current user and enables the change button
 * according to the user group's rights for this dialog's title. Enter moves focus between boxes
 * rather than pressing a button. Only a Changed outcome closes the dialog.
 */
#include "ui/TFSifreD.h"

#include "access/PasswordChange.h"
#include "access/Rights.h"
#include "data/Messages.h"
#include "data/TFSDM.h"
#include "ui/UpperCase.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Creates one entry box with its object name and upper-case forcing. Password masking is applied
// only to the three password boxes.
QLineEdit* box(QWidget* parent, const char* name, bool secret) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    ForceUpperCase(edit, true);
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}
} // namespace

TFSifreD::TFSifreD(QWidget* parent)
    : QDialog(parent), EUser(box(this, "EUser", false)), EESifre(box(this, "EESifre", true)),
      EYSifre(box(this, "EYSifre", true)), EYSifre2(box(this, "EYSifre2", true)),
      btnOk(new QPushButton(QStringLiteral("&Değiştir"), this)),
      btnCancel(new QPushButton(QStringLiteral("&Vazgeç"), this)) {
    setObjectName(QStringLiteral("FSifreD"));
    setWindowTitle(QStringLiteral("Şifre Değiştirme"));
    setModal(true);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // With no auto-default button, pressing Enter never clicks a button; keyPressEvent turns it
    // into focus movement instead.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Kullanıcı Kodu"), EUser);
    form->addRow(QStringLiteral("Eski Şifre"), EESifre);
    form->addRow(QStringLiteral("Yeni Şifre"), EYSifre);
    form->addRow(QStringLiteral("Yeni Şifre (Tekrar)"), EYSifre2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    form->addRow(buttons);
    setMinimumWidth(340);
    connect(btnOk, &QPushButton::clicked, this, [this] { RunEvent([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFSifreD::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Without FSDM the user code box is left empty.
    EUser->setText(FSDM ? FSDM->User : QString());
    RunEvent([this] {
        // Rights are looked up by windowTitle(), so changing the title changes which rights entry
        // controls the button.
        const SimpleDialogRights rights = SimpleDialogRightsOf(FSDM->UserG, windowTitle());
        btnOk->setEnabled(rights.okEnabled);
    });
    // Focus starts on the old password, since the user code is usually already filled in.
    EESifre->setFocus();
}

void TFSifreD::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Shift+Enter steps backward through the boxes; plain Enter steps forward.
        focusNextPrevChild(!event->modifiers().testFlag(Qt::ShiftModifier));
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFSifreD::btnOkClick() {
    const PasswordChangeOutcome outcome =
        ChangePassword({EUser->text(), EESifre->text(), EYSifre->text(), EYSifre2->text()});
    // NoUserCode sends focus back to the user code box. Any outcome other than Changed leaves the
    // dialog open with the entries as typed.
    if (outcome == PasswordChangeOutcome::NoUserCode) {
        EUser->setFocus();
        return;
    }
    if (outcome == PasswordChangeOutcome::Changed) {
        // The dialog is accepted first, so it is already closed when the success message appears.
        accept();
        ShowInfoMessage(QStringLiteral("Şifreniz başarı ile değiştirildi."));
    }
}
