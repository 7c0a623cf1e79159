/*
 * A modal password prompt whose caption and prompt text are supplied by the caller. ask() clears
 * the entry, runs the dialog and returns the typed text only when OK is chosen. Button captions
 * follow the ForeignLanguage global as it stands when the dialog is constructed.
 */
#include "ui/TFSifreGir.h"

#include "data/Globals.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFSifreGir::TFSifreGir(const QString& caption, const QString& prompt, QWidget* parent)
    : QDialog(parent), entry_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("FSifreGir"));
    setWindowTitle(caption);
    setModal(true);
    entry_->setObjectName(QStringLiteral("edSifre"));
    entry_->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)
        ->setText(ForeignLanguage ? QStringLiteral("&OK") : QStringLiteral("&Tamam"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(ForeignLanguage ? QStringLiteral("&Cancel") : QStringLiteral("&Vazgeç"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(prompt, this));
    layout->addWidget(entry_);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

std::optional<QString> TFSifreGir::ask() {
    // Clearing on every call keeps a reused dialog from offering the previously typed password.
    entry_->clear();
    entry_->setFocus();
    // Cancel, Esc or closing the window all return nullopt. An accepted empty entry returns an
    // empty string, which callers can tell apart from nullopt.
    if (exec() != Accepted)
        return std::nullopt;
    return entry_->text();
}
