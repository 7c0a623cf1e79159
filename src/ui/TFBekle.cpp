/*
 * Builds the wait dialog: a stay-on-top window with one centred label, whose text the setter and
 * getter pass through.
 */
#include "ui/TFBekle.h"

#include <QLabel>
#include <QVBoxLayout>

TFBekle::TFBekle(QWidget* parent) : QDialog(parent), label_(new QLabel(this)) {
    setObjectName(QStringLiteral("FBekle"));
    setWindowTitle(QStringLiteral("Lütfen Bekleyiniz..."));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    label_->setObjectName(QStringLiteral("lblBekle"));
    label_->setAlignment(Qt::AlignCenter);
    // The minimum width keeps short messages from shrinking the window.
    label_->setMinimumWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
}

void TFBekle::setText(const QString& text) {
    label_->setText(text);
}

QString TFBekle::text() const {
    return label_->text();
}
