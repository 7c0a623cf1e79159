// The form openers ask the signed-in group's rights on the form's caption.
#include "ui/FormOpening.h"
#include "EmbeddedFacility.h"
#include "access/Rights.h"
#include "access/Session.h"
#include "data/TDDSet.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A framework dialog and a list form of the tests; each closes itself once shown.
class TFDeneme : public QDialog, public FrameworkForm {
public:
    // The zero-delay single shot fires only once an event loop runs, which is the modal exec, so
    // the dialog accepts itself and exec returns Accepted without any input.
    explicit TFDeneme(const QString& caption) {
        setWindowTitle(caption);
        QTimer::singleShot(0, this, [this] { accept(); });
    }
};

// exec is replaced so nothing is shown. It writes the dataset's own filter and the extra filter,
// joined by " | ", into the caller's string, and the test reads what OpenForm set on each.
class TFListe : public QDialog, public FrameworkForm, public ListFormAccess {
    Q_OBJECT
public:
    // seenFilter is written by exec, so the string must outlive the form.
    explicit TFListe(QString* seenFilter) : seen_(seenFilter) {
        setWindowTitle(QStringLiteral("Kullanıcı Listesi"));
        // The list dataset is named after the USER table, as the opener would find it on a real
        // list form.
        list_.eTableName = QStringLiteral("USER");
    }
    TDDSet& ListDataSet() override { return list_; }
    void setExtraFilter(const QString& filter) override { extra = filter; }
    int exec() override {
        *seen_ = list_.eFilter + QStringLiteral(" | ") + extra;
        return Accepted;
    }
    QString extra;

private:
    TDDSet list_;
    QString* seen_;
};

class FormOpeningTest : public ::testing::Test {
protected:
    // Each test starts with cleared cached rights, fresh session values and group "KASA". The
    // destructor clears both again so no test reads another's rights.
    FormOpeningTest() {
        ProgramCode = QStringLiteral("TURNIKE");
        ClearRightsCache();
        Session() = SessionValues();
        FSDM->UserG = QStringLiteral("KASA");
    }
    ~FormOpeningTest() override {
        ClearRightsCache();
        Session() = SessionValues();
    }
    EmbeddedFacility facility;
};

TEST_F(FormOpeningTest, ShowModalFormRefusesWithoutTheRight) {
    TFDeneme* form = nullptr;
    // At the default level the opener refuses, and its message carries the group code and the
    // caption passed in.
    EXPECT_EQ(ShowModalForm(form, 0, 0, QStringLiteral("Kart Ver")), int(QDialog::Rejected));
    ASSERT_EQ(facility.ui.shown().size(), 1);
    EXPECT_EQ(
        facility.ui.shown().first().text,
        QStringLiteral("KASA Kodlu Grup veya Kullanicinin Kart Ver Formunu Acma Yetkisi Yok"));

    Session().UserLevel = 1;
    // Rights are cached, so after a level change the cache must be cleared or the earlier refusal
    // would be read back.
    ClearRightsCache();
    EXPECT_EQ(ShowModalForm(form, 0, 7, QStringLiteral("Kart Ver")), int(QDialog::Accepted));
    EXPECT_EQ(ShowModalForm(form, 1, 0, QStringLiteral("Kart Ver")), int(QDialog::Rejected))
        << "another page needs the change right";

    Session().UserLevel = 0;
    // Both login dialogs open at level 0, whatever their caption.
    for (const char* name : {"FLogin", "FLogin2"}) {
        auto* login = new TFDeneme(QStringLiteral("Login"));
        login->setObjectName(QString::fromLatin1(name));
        EXPECT_EQ(ShowModalForm(static_cast<QDialog*>(login), 0, 0), int(QDialog::Accepted))
            << name << ": the login dialogs are always allowed";
    }
    // A plain QDialog is no FrameworkForm, so it opens without any rights question.
    auto* plain = new QDialog;
    QTimer::singleShot(0, plain, [plain] { plain->accept(); });
    EXPECT_EQ(ShowModalForm(plain, 0, 0), int(QDialog::Accepted)) << "not a framework form";
}

TEST_F(FormOpeningTest, OpenFormAddsTheFilterOrRefuses) {
    QString seen;
    TFListe* form = nullptr;
    // At level 0 the form is refused before exec, so seen stays empty.
    OpenForm(form, 0, 0, true, QStringLiteral("KODU='X'"), &seen);
    EXPECT_EQ(seen, QString());
    EXPECT_EQ(facility.ui.shown().last().text,
              QStringLiteral(
                  "KASA Kodlu Grup veya Kullanıcının Kullanıcı Listesi Formunu Açma Yetkisi Yok"));

    Session().UserLevel = 2;
    // Branch "3" ends up as 03 in the list branch filter, along with rows of no branch or branch
    // 0.
    Session().BranchId = QStringLiteral("3");
    ClearRightsCache();
    OpenForm(form, 0, 0, true, QStringLiteral("KODU='X'"), &seen);
    // The same filter text shows on both sides of " | ": it was set as the dataset filter and
    // passed again as the extra filter.
    EXPECT_EQ(seen, QStringLiteral("KODU='X' | KODU='X'"));
    EXPECT_EQ(Session().ListBranchFilter,
              QStringLiteral(" (SUBEID=03 OR SUBEID IS NULL OR SUBEID=0) "));
    EXPECT_EQ(form, nullptr) << "a modal form is freed";

    seen.clear();
    // With a filter that matches no row, exec is never reached and a record-not-found message is
    // shown instead.
    OpenForm(form, 1, 0, true, QStringLiteral("KODU='YOK'"), &seen);
    EXPECT_EQ(seen, QString()) << "nothing matched: not shown";
    EXPECT_TRUE(facility.ui.shown().last().text.startsWith(
        QStringLiteral("Aradığınız kayıt bulunmadı ! (")));
}

} // namespace

#include "FormOpeningTest.moc"
