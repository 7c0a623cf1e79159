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
    WebSignOnTest() {
        WriteParam(QStringLiteral("Login"), QStringLiteral("Login SOAP URL"), service.url());
        WriteParam(QStringLiteral("Login"), QStringLiteral("Logout SOAP URL"), service.url());
    }
    SoapServer service;
};

TEST_F(WebSignOnTest, AcceptedSignOnOpensTheWebSession) {
    service.answer(200, QStringLiteral("LoginResult"),
                   QStringLiteral("{\"Success\":true,\"Description\":\"\",\"Object\":null}"));
    EXPECT_TRUE(WebServiceLogin(QStringLiteral("A<B&C"), QStringLiteral("p\"'<>&")));
    EXPECT_TRUE(Session().WebSessionOpen);
    ASSERT_EQ(service.requests.size(), 1);
    EXPECT_EQ(service.contentTypes.first(), QByteArray("text/xml"));
    const QString request = QString::fromUtf8(service.requests.first());
    EXPECT_TRUE(request.contains(QStringLiteral("<kullaniciadi>A&lt;B&amp;C</kullaniciadi>")))
        << qPrintable(request);
    EXPECT_TRUE(request.contains(QStringLiteral("<sifre>p&quot;&apos;&lt;&gt;&amp;</sifre>")))
        << qPrintable(request);
    EXPECT_TRUE(request.contains(QStringLiteral("<uygulamaid></uygulamaid>")));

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
    EXPECT_THROW(WebServiceLogin(QStringLiteral("AYSE"), QStringLiteral("gizli")), Abort);
    EXPECT_EQ(shownText(QStringLiteral("Error")),
              QStringLiteral("Sisteme Giriş Yapılamadı.\r\nWeb Servis Hata : Hesap kilitli"));
    EXPECT_FALSE(Session().WebSessionOpen);
    EXPECT_FALSE(allShown().contains(QLatin1String("gizli")));
}

TEST_F(WebSignOnTest, AStatusOtherThan200AndAnUnreachableServiceNameTheUrl) {
    service.answer(500, QStringLiteral("LoginResult"), QStringLiteral("{}"));
    EXPECT_THROW(WebServiceLogin(QStringLiteral("AYSE"), QStringLiteral("gizli")), Abort);
    EXPECT_EQ(shownText(QStringLiteral("Error")),
              QStringLiteral("İşlem gerçekleştirilemedi. URL:") + service.url());

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString unreachable =
        QStringLiteral("http://127.0.0.1:%1/QuentaService/loginService.asmx")
            .arg(closed.serverPort());
    closed.close();
    WriteParam(QStringLiteral("Login"), QStringLiteral("Login SOAP URL"), unreachable);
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

TEST_F(WebSignOnTest, AUserUnknownLocallyIsCreatedAfterAcceptanceAndSignsIn) {
    Session().WebSignOnActive = true;
    FSDM->DB->Execute(QStringLiteral("INSERT INTO [USER] (KODU,ADI,YGRUBU,YETKISI) VALUES "
                                     "('GENEL','GENEL',1,2)"));
    service.answer(200, QStringLiteral("LoginResult"),
                   QStringLiteral("{\"Success\":true,\"Description\":\"\",\"Object\":null}"));
    LoginFeedback feedback;
    SignIn({QStringLiteral("web.user"), QStringLiteral("Karışık-1"), QString(), true}, feedback);
    EXPECT_TRUE(Session().LoginDone);
    EXPECT_EQ(FSDM->User, QStringLiteral("web.user"));
    const db::Result row = facility.query(QStringLiteral(
        "SELECT SIFRESI, SIFRESIFRELI, GRUBU, YETKISI FROM [USER] WHERE KODU='web.user'"));
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(0, 0).toString(), EncodePassword(QStringLiteral("Karışık-1")))
        << "stored encoded, not as typed";
    EXPECT_TRUE(row.value(0, 1).toBool());
    EXPECT_EQ(row.value(0, 2).toString(), QStringLiteral("GENEL"));

    service.answer(
        200, QStringLiteral("LoginResult"),
        QStringLiteral("{\"Success\":false,\"Description\":\"Yanlış\",\"Object\":null}"));
    Session().WebSessionOpen = false;
    EXPECT_THROW(SignIn({QStringLiteral("web.user"), QStringLiteral("Karışık-1"), QString(), true},
                        feedback),
                 Abort)
        << "a refused web sign-on stops before the local checks";
}

} // namespace
