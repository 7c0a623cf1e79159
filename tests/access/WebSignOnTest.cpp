// The web sign-on against a small SOAP service on loopback.
#include "access/WebSignOn.h"
#include "LoginFixture.h"
#include "SoapServer.h"
#include "access/LoginSteps.h"
#include "data/Abort.h"
#include "data/ParamStore.h"

#include <gtest/gtest.h>

namespace {

class WebSignOnTest : public LoginFixture {
protected:
    // Both the sign-on and sign-off URLs point at the loopback service, which listens on a free
    // port chosen when it starts.
    WebSignOnTest() {
        WriteParam(QStringLiteral("Login"), QStringLiteral("Login SOAP URL"), service.url());
        WriteParam(QStringLiteral("Login"), QStringLiteral("Logout SOAP URL"), service.url());
    }
    SoapServer service;
};

TEST_F(WebSignOnTest, AcceptedSignOnOpensTheWebSession) {
    service.answer(200, QStringLiteral("LoginResult"),
                   QStringLiteral("{\"Success\":true,\"Description\":\"\",\"Object\":null}"));
    // Markup characters in the user code and password, quotes included, must reach the service
    // XML-escaped inside kullaniciadi and sifre, and uygulamaid is sent empty.
    EXPECT_TRUE(WebServiceLogin(QStringLiteral("A<B&C"), QStringLiteral("p\"'<>&")));
    EXPECT_TRUE(Session().WebSessionOpen);
    ASSERT_EQ(service.requests.size(), 1);
    // The request is posted with a bare text/xml content type.
    EXPECT_EQ(service.contentTypes.first(), QByteArray("text/xml"));
    const QString request = QString::fromUtf8(service.requests.first());
    EXPECT_TRUE(request.contains(QStringLiteral("<kullaniciadi>A&lt;B&amp;C</kullaniciadi>")))
        << qPrintable(request);
    EXPECT_TRUE(request.contains(QStringLiteral("<sifre>p&quot;&apos;&lt;&gt;&amp;</sifre>")))
        << qPrintable(request);
    EXPECT_TRUE(request.contains(QStringLiteral("<uygulamaid></uygulamaid>")));

    // Sign-off gets its own reply element; a success clears WebSessionOpen, and the request
    // carries a LogOut element.
    service.answer(200, QStringLiteral("LogOutResult"),
                   QStringLiteral("{\"Success\":true,\"Description\":\"\",\"Object\":null}"));
    EXPECT_TRUE(WebServiceLogout(QStringLiteral("A<B&C")));
    EXPECT_FALSE(Session().WebSessionOpen);
    EXPECT_TRUE(QString::fromUtf8(service.requests.last()).contains(QStringLiteral("<LogOut ")));
}

TEST_F(WebSignOnTest, RefusedSignOnShowsTheServicesDescription) {
    service.answer(
        200, QStringLiteral("LoginResult"),
        QStringLiteral("{\"Success\":false,\"Description\":\"Hesap kilitli\",\"Object\":null}"));
    // A refusal throws Abort after showing an Error that carries the service's Description, and
    // the password appears in nothing shown.
    EXPECT_THROW(WebServiceLogin(QStringLiteral("AYSE"), QStringLiteral("gizli")), Abort);
    EXPECT_EQ(shownText(QStringLiteral("Error")),
              QStringLiteral("Sisteme Giriş Yapılamadı.\r\nWeb Servis Hata : Hesap kilitli"));
    EXPECT_FALSE(Session().WebSessionOpen);
    EXPECT_FALSE(allShown().contains(QLatin1String("gizli")));
}

TEST_F(WebSignOnTest, AStatusOtherThan200AndAnUnreachableServiceNameTheUrl) {
    // A 500 status counts as failure whatever the body holds, and the message names the URL that
    // was called.
    service.answer(500, QStringLiteral("LoginResult"), QStringLiteral("{}"));
    EXPECT_THROW(WebServiceLogin(QStringLiteral("AYSE"), QStringLiteral("gizli")), Abort);
    EXPECT_EQ(shownText(QStringLiteral("Error")),
              QStringLiteral("İşlem gerçekleştirilemedi. URL:") + service.url());

    // Listening on port 0 and then closing yields a loopback port with nothing behind it.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString unreachable =
        QStringLiteral("http://127.0.0.1:%1/QuentaService/loginService.asmx")
            .arg(closed.serverPort());
    closed.close();
    WriteParam(QStringLiteral("Login"), QStringLiteral("Login SOAP URL"), unreachable);
    // A transport failure must surface as std::runtime_error rather than Abort, with the same
    // message prefix and no password in it.
    try {
        WebServiceLogin(QStringLiteral("AYSE"), QStringLiteral("gizli"));
        ADD_FAILURE() << "an unreachable service admits nobody";
    } catch (const Abort&) {
        ADD_FAILURE() << "a transport failure is an error of its own";
    } catch (const std::runtime_error& error) {
        const QString text = QString::fromUtf8(error.what());
        EXPECT_TRUE(
            text.startsWith(QStringLiteral("İşlem gerçekleştirilemedi. URL:") + unreachable))
            << qPrintable(text);
        EXPECT_FALSE(text.contains(QLatin1String("gizli")));
    }
}

// The new row's password is stored as the other programs read it: encoded where the table has
// SIFRESIFRELI, as typed where it has not.
TEST_F(WebSignOnTest, AUserUnknownLocallyIsCreatedAfterAcceptanceAndSignsIn) {
    // Turns web sign-on on, so SignIn asks the service before any local check. GENEL is the group
    // that new users are expected to land in.
    Session().WebSignOnActive = true;
    FSDM->DB->Execute(QStringLiteral("INSERT INTO [USER] (KODU,ADI,YGRUBU,YETKISI) VALUES "
                                     "('GENEL','GENEL',1,2)"));
    // The encoded case runs first because the second case drops SIFRESIFRELI for the rest of the
    // test.
    const struct {
        const char* code;
        bool encodedFlag;
        QString stored;
    } cases[] = {{"web.user", true, EncodePassword(QStringLiteral("Karışık-1"))},
                 {"web.eski", false, QStringLiteral("Karışık-1")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString code = QString::fromLatin1(c.code);
        if (!c.encodedFlag)
            FSDM->DB->Execute(QStringLiteral("ALTER TABLE [USER] DROP COLUMN SIFRESIFRELI"));
        service.answer(200, QStringLiteral("LoginResult"),
                       QStringLiteral("{\"Success\":true,\"Description\":\"\",\"Object\":null}"));
        // Resetting both flags makes each SignIn a fresh sign-in rather than one already done.
        Session().WebSessionOpen = false;
        Session().LoginDone = false;
        LoginFeedback feedback;
        SignIn({code, QStringLiteral("Karışık-1"), QString(), true}, feedback);
        EXPECT_TRUE(Session().LoginDone);
        EXPECT_EQ(FSDM->User, code);
        // The accepted user now has a USER row in GENEL with the password stored the way the case
        // expects.
        const db::Result row = facility.query(
            QStringLiteral("SELECT SIFRESI, GRUBU, YETKISI FROM [USER] WHERE KODU=") +
            SqlQuote(code));
        ASSERT_EQ(row.rowCount(), 1);
        EXPECT_EQ(row.value(0, 0).toString(), c.stored);
        EXPECT_EQ(row.value(0, 1).toString(), QStringLiteral("GENEL"));
        if (c.encodedFlag) {
            EXPECT_TRUE(facility
                            .query(QStringLiteral("SELECT SIFRESIFRELI FROM [USER] WHERE KODU=") +
                                   SqlQuote(code))
                            .value(0, 0)
                            .toBool());
        }
    }

    // Refused by the service, SignIn throws Abort even for web.user, which by now has a local row
    // with this very password.
    service.answer(
        200, QStringLiteral("LoginResult"),
        QStringLiteral("{\"Success\":false,\"Description\":\"Yanlış\",\"Object\":null}"));
    Session().WebSessionOpen = false;
    LoginFeedback feedback;
    EXPECT_THROW(SignIn({QStringLiteral("web.user"), QStringLiteral("Karışık-1"), QString(), true},
                        feedback),
                 Abort)
        << "a refused web sign-on stops before the local checks";
}

} // namespace
