/*
 * Runs the login dialog over the login services. The constructor builds the boxes, FormCreate
 * prepares the login and its captions, and the first show loads the user code, starts the login
 * and fills the language list. BtnOkClick hands code, password and language to SignIn. After a
 * successful SignIn the dialog closes before afterLogin shows the unread-message balloon and any
 * forced password change.
 */
#include "ui/TFLogin.h"

#include "access/LoginServices.h"
#include "access/LoginSteps.h"
#include "access/PasswordChange.h"
#include "access/Session.h"
#include "data/Abort.h"
#include "data/Messages.h"
#include "data/SqlText.h"
#include "data/TDDSet.h"
#include "data/TFSDM.h"
#include "data/Translate.h"
#include "data/UiHost.h"
#include "ui/FormOpening.h"
#include "ui/TFSifreD.h"
#include "ui/UpperCase.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>

namespace {
// The unread-message balloon sits 220 pixels left of the main window's right edge and 100 above
// its bottom, for 10 seconds.
constexpr int BalloonRight = 220;
constexpr int BalloonBottom = 100;
constexpr int BalloonMs = 10000;
} // namespace

TFLogin::TFLogin(QWidget* parent)
    : QDialog(parent), EUserKodu(new QLineEdit(this)), ESifre(new QLineEdit(this)),
      DBLLang(new QComboBox(this)), lblKodu(new QLabel(this)), lblPwd(new QLabel(this)),
      lblDil(new QLabel(this)), BtnOk(new QPushButton(this)), btnCancel(new QPushButton(this)),
      tlangCode(new TDDSet(this)) {
    setObjectName(QStringLiteral("FLogin"));
    setWindowTitle(QStringLiteral("Norva Login"));
    setModal(true);
    EUserKodu->setObjectName(QStringLiteral("EUserKodu"));
    ESifre->setObjectName(QStringLiteral("ESifre"));
    ESifre->setEchoMode(QLineEdit::Password);
    DBLLang->setObjectName(QStringLiteral("DBLLang"));
    lblKodu->setObjectName(QStringLiteral("lblKodu"));
    lblPwd->setObjectName(QStringLiteral("lblPwd"));
    lblDil->setObjectName(QStringLiteral("lblDil"));
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    BtnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    tlangCode->setObjectName(QStringLiteral("tlangCode"));
    tlangCode->eTableName = QStringLiteral("LangCode");
    tlangCode->eOrder = QStringLiteral("LANGCODE");

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblKodu, 0, 0);
    grid->addWidget(EUserKodu, 0, 1);
    grid->addWidget(lblPwd, 1, 0);
    grid->addWidget(ESifre, 1, 1);
    grid->addWidget(lblDil, 2, 0);
    grid->addWidget(DBLLang, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    setMinimumWidth(340);

    EUserKodu->installEventFilter(this);
    connect(BtnOk, &QPushButton::clicked, this, &TFLogin::BtnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFLogin::btnCancelClick);
    connect(DBLLang, &QComboBox::currentIndexChanged, this, &TFLogin::DBLLangPropertiesChange);
    FormCreate();
}

void TFLogin::FormCreate() {
    RunEvent([] { PrepareLogin(); });
    // LoginCaptions must supply at least five texts, in the order code, password, language, OK,
    // Cancel, since at() is called for each index.
    const QStringList captions = LoginCaptions();
    lblKodu->setText(captions.at(0));
    lblPwd->setText(captions.at(1));
    lblDil->setText(captions.at(2));
    BtnOk->setText(captions.at(3));
    btnCancel->setText(captions.at(4));
    UserKoduSifreCharCaseAyarla();
}

void TFLogin::UserKoduSifreCharCaseAyarla() {
    // Codes and passwords are forced to upper case except while web sign-on is active; this is
    // redone whenever a reserved code is handled.
    const bool upper = !Session().WebSignOnActive;
    ForceUpperCase(EUserKodu, upper);
    ForceUpperCase(ESifre, upper);
}

void TFLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // exchange returns the old flag, so FormShow runs on the first show only, not when the dialog
    // is shown again.
    if (!std::exchange(shown_, true))
        FormShow();
}

void TFLogin::FormShow() {
    RunEvent([] { UpgradeUserTable(); });
    RunEvent([this] { EUserKodu->setText(InitialUserCode()); });
    ESifre->clear();
    RunEvent([] { BeginLogin(); });
    EUserKodu->setFocus();
    RunEvent([this] { fillLanguageList(); });
}

void TFLogin::fillLanguageList() {
    OpenLanguageList(*tlangCode);
    // Signals are blocked while the list is refilled, so the clear and adds do not call
    // DBLLangPropertiesChange; the first, empty entry carries an empty code.
    const QSignalBlocker quiet(DBLLang);
    DBLLang->clear();
    DBLLang->addItem(QString(), QString());
    for (tlangCode->First(); !tlangCode->Eof(); tlangCode->Next())
        DBLLang->addItem(tlangCode->FieldByName(QStringLiteral("LANGNAME"))->AsString(),
                         tlangCode->FieldByName(QStringLiteral("LANGCODE"))->AsString());
}

void TFLogin::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier)
        return;
    // Return and Enter move focus to the next box instead of triggering a button; with the
    // language popup visible they are consumed without moving focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const bool listOpen = DBLLang->view() && DBLLang->view()->isVisible();
        if (!listOpen)
            focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFLogin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EUserKodu && event->type() == QEvent::FocusIn)
        RunEvent([this] { EUserKoduEnter(); });
    if (watched == EUserKodu && event->type() == QEvent::FocusOut)
        RunEvent([this] { EUserKoduExit(); });
    return QDialog::eventFilter(watched, event);
}

void TFLogin::EUserKoduEnter() {
    if (Session().WebSignOnActive && Session().WebSessionOpen)
        EndWebSessions(EUserKodu->text());
}

void TFLogin::EUserKoduExit() {
    // Selects the stored language of the typed user, or the empty first entry when findData finds
    // none (-1 becomes 0).
    DBLLang->setCurrentIndex(std::max(0, DBLLang->findData(StoredLanguage(EUserKodu->text()))));
    // A DirectLocal code is replaced with "S" and focus moves to the password, while a
    // RemoteSignOn code empties both boxes for a new entry.
    switch (ApplyReservedCode(EUserKodu->text())) {
    case ReservedCode::DirectLocal:
        EUserKodu->setText(QStringLiteral("S"));
        ESifre->clear();
        UserKoduSifreCharCaseAyarla();
        ESifre->setFocus();
        break;
    case ReservedCode::RemoteSignOn:
        EUserKodu->clear();
        ESifre->clear();
        UserKoduSifreCharCaseAyarla();
        EUserKodu->setFocus();
        break;
    case ReservedCode::None:
        break;
    }
}

void TFLogin::DBLLangPropertiesChange() {
    NormaliseLanguage(DBLLang->currentData().toString());
}

void TFLogin::applyFeedback(const LoginFeedback& feedback) {
    if (feedback.clearBoxes) {
        EUserKodu->clear();
        ESifre->clear();
    }
    // The feedback SignIn filled before failing decides which boxes are emptied, which gets focus,
    // and whether the password is selected for retyping.
    QLineEdit* box = feedback.focus == LoginFocus::Password ? ESifre : EUserKodu;
    box->setFocus();
    if (feedback.selectPassword)
        ESifre->selectAll();
}

void TFLogin::BtnOkClick() {
    LoginFeedback feedback;
    const LoginInput input{EUserKodu->text(), ESifre->text(), DBLLang->currentData().toString(),
                           true};
    try {
        const LoginOutcome outcome = SignIn(input, feedback);
        // accept runs only when SignIn returned, so a failed sign-in keeps the dialog open; an
        // Abort fails silently, and any other exception is also shown.
        accept();
        afterLogin(outcome);
    } catch (const Abort&) {
        applyFeedback(feedback);
    } catch (const std::exception& error) {
        applyFeedback(feedback);
        UiHost::current().showException(error);
    }
}

// After the dialog closed: the balloon of unread messages and the password change a temporary
// or empty password requires; a password still empty afterwards ends the session.
void TFLogin::afterLogin(const LoginOutcome& outcome) {
    showUnreadMessages(outcome.unreadMessages);
    if (!outcome.mustChangePassword)
        return;
    if (outcome.temporaryPassword)
        ShowInfoMessage(QStringLiteral("Geçiçi olarak verilmiş şifreyi değiştirmek zorundasınız."));
    TFSifreD* change = nullptr;
    ShowModalForm(change, 0, 0);
    RunEvent([] {
        // After the change form closes, a user still without a password leaves LoginDone false.
        if (!HasPassword(FSDM->User))
            Session().LoginDone = false;
    });
}

void TFLogin::showUnreadMessages(int count) {
    if (count < 0)
        return;
    QWidget* main = nullptr;
    // The balloon anchors to the top-level window named "FMain"; the last one found wins, and
    // without one nothing shows.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("FMain"))
            main = window;
    }
    if (!main)
        return;
    const QRect frame = main->geometry();
    const QString text = QString::number(count) + QLatin1Char(' ') +
                         Translate(QStringLiteral("Adet Okunmamış Mesajınız Var"));
    // Example: a main window spanning x 0..1023 and y 0..767 puts the tip at (803, 667). The text
    // is HTML-escaped because the tooltip renders the bold header as rich text.
    QToolTip::showText(QPoint(frame.right() - BalloonRight, frame.bottom() - BalloonBottom),
                       QStringLiteral("<b>Mesaj Sistemi</b><br>") + text.toHtmlEscaped(), main,
                       QRect(), BalloonMs);
}

void TFLogin::btnCancelClick() {
    // The user level is reset before confirming, so it stays 0 even if the operator then declines
    // to close.
    Session().UserLevel = 0;
    RunEvent([this] {
        if (!ConfirmMessage(QStringLiteral("Program Kapanacaktır ; Emin misiniz ?")))
            return;
        const QString code = EUserKodu->text();
        reject();
        CancelLogin(code);
    });
}
