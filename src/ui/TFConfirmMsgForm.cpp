/*
 * Builds the modal message box from an icon chosen by the message kind, the text in a selectable
 * plain-text label inside a frameless scroll area, a copy button and a button box. The constructor
 * lays these out, then addButtons fills the box and fitToText sizes the window. fitToText comes
 * last because it measures the finished layout and the icon's size hint. ask then runs the box
 * modally and reports the answer.
 */
#include "ui/TFConfirmMsgForm.h"

#include "data/Globals.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Maps each kind to a standard style icon; the return after the switch covers a value outside the
// four listed kinds.
QStyle::StandardPixmap iconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return QStyle::SP_MessageBoxInformation;
    case MessageKind::Warning:
        return QStyle::SP_MessageBoxWarning;
    case MessageKind::Error:
        return QStyle::SP_MessageBoxCritical;
    case MessageKind::Question:
        return QStyle::SP_MessageBoxQuestion;
    }
    return QStyle::SP_MessageBoxInformation;
}

struct ButtonTexts {
    QString ok, yes, no;
};

// The captions follow ForeignLanguage at the moment the box is built; the "&" marks each button's
// keyboard mnemonic.
ButtonTexts buttonTexts() {
    if (ForeignLanguage)
        return {QStringLiteral("&OK"), QStringLiteral("&Yes"), QStringLiteral("&No")};
    return {QStringLiteral("&Tamam"), QStringLiteral("&Evet"), QStringLiteral("&Hayır")};
}

QPushButton* addButton(QDialogButtonBox* box, const QString& text, const QString& name,
                       QDialogButtonBox::ButtonRole role) {
    auto* button = box->addButton(text, role);
    button->setObjectName(name);
    return button;
}

} // namespace

TFConfirmMsgForm::TFConfirmMsgForm(MessageKind kind, const QString& text, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ConfirmMsgForm"));
    setWindowTitle(ProgramCode + QStringLiteral(" Message"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);

    icon_ = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon_->setPixmap(style()->standardIcon(iconOf(kind)).pixmap(iconSize, iconSize));
    icon_->setAlignment(Qt::AlignTop);

    label_ = new QLabel(text);
    label_->setObjectName(QStringLiteral("lblMessage"));
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrMessage"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(label_);

    auto* body = new QHBoxLayout;
    body->addWidget(icon_);
    body->addWidget(scroll, 1);

    auto* copy = new QToolButton(this);
    copy->setObjectName(QStringLiteral("btnCopy"));
    copy->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    copy->setToolTip(QStringLiteral("Mesajı clipboarda kopyalar."));
    connect(copy, &QToolButton::clicked, this,
            [text] { QGuiApplication::clipboard()->setText(text); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(copy);
    bottom->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("buttons"));
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);

    addButtons(kind);
    fitToText(text);
}

void TFConfirmMsgForm::addButtons(MessageKind kind) {
    auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttons"));
    const ButtonTexts texts = buttonTexts();
    if (kind == MessageKind::Question) {
        auto* yes = addButton(box, texts.yes, QStringLiteral("btnYes"), QDialogButtonBox::YesRole);
        addButton(box, texts.no, QStringLiteral("btnNo"), QDialogButtonBox::NoRole);
        // One handler on the box decides by identity: the Yes button ends the dialog Accepted, and
        // No (or any other button) ends it Rejected.
        connect(box, &QDialogButtonBox::clicked, this,
                [this, yes](QAbstractButton* b) { done(b == yes ? Accepted : Rejected); });
        yes->setDefault(true);
    } else {
        auto* ok = addButton(box, texts.ok, QStringLiteral("btnOk"), QDialogButtonBox::AcceptRole);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        ok->setDefault(true);
    }
}

// The box is at least 450 pixels wide; a longer line widens it to the label's right edge plus
// 50, but never past the screen (then the screen width less 100). It is one text line taller
// per line of the message, and the text scrolls where the screen is too short.
void TFConfirmMsgForm::fitToText(const QString& text) {
    const QFontMetrics metrics(label_->font());
    const QStringList lines = text.split(QLatin1Char('\n'));
    int textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));

    // labelLeft is where the text starts: both layout margins, the icon's width and the gap after
    // it. With margins of 11 each, a 32-pixel icon and spacing 6, that is 60, so a 500-pixel line
    // needs 60 + 500 + 50 = 610.
    const int margins = layout()->contentsMargins().left() + layout()->contentsMargins().right();
    const int labelLeft = margins + icon_->sizeHint().width() + layout()->spacing();
    const int needed = labelLeft + textWidth + RightMargin;
    const QRect screen =
        (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    int width = std::max(MinimumWidth, needed);
    // Example: needed 2000 on a 1920-wide screen gives 1820; a width that fits stays as computed,
    // and short texts stay at 450.
    if (width > screen.width())
        width = screen.width() - ScreenMargin;

    // A one-line message adds nothing. Each further newline adds one line spacing to the layout's
    // size hint, capped at the screen's available height, past which the scroll area scrolls.
    const int extraLines = int(lines.size()) - 1;
    const int height =
        std::min(sizeHint().height() + metrics.lineSpacing() * extraLines, screen.height());
    resize(width, height);
}

bool TFConfirmMsgForm::ask() {
    // A question returns true only on Yes. In an OK box, OK accepts, while Escape or the close
    // button reject and give false.
    return exec() == Accepted;
}
