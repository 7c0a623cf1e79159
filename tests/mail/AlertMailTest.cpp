/*
 * Tests AlertMail::SendAlertMail against a local SmtpTestServer, which reports what it received as
 * JSON events such as connect, message, auth, starttls, disconnect and dropped. Settings are
 * written with WriteParam under AlertMail::Section into the embedded facility's database, and the
 * clock comes from the facility's home. Each failure is expected as a MailError, whose message
 * failureOf collects. Several tests end by sending a good mail to prove that the failures before
 * it never reached the server. A CategoryTrace on turnike.mail gathers the client's trace, so the
 * tests can check it for passwords.
 */
#include "mail/AlertMail.h"
#include "CategoryTrace.h"
#include "EmbeddedFacility.h"
#include "SmtpTestServer.h"
#include "data/Globals.h"
#include "data/ParamStore.h"
#include "data/Translate.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Subject of the connection alert for a device at ip; three different addresses let the messages
// be told apart.
QString alertSubject(const QString& ip) {
    return ip + QStringLiteral(" IP li Cihaza Bağlanılamadı");
}

// HTML body of the alert; sendAlert sends it with type 1, which the tests show arrives as
// text/html.
QString alertBody(const QString& ip) {
    return QStringLiteral("<h3>") + ip +
           QStringLiteral(" IP li cihaza bağlanılamıyor<br>kontrol ediniz</h1>");
}

// Reads a string field of a server event; a missing field gives an empty string.
QString text(const QJsonObject& event, const char* field) {
    return event.value(QLatin1String(field)).toString();
}

class AlertMailTest : public ::testing::Test {
protected:
    // The mail settings are stored with PROGNAME TURNIKE, as the defaults test checks. The
    // destructor removes the translator that one test installs.
    AlertMailTest() { ProgramCode = QStringLiteral("TURNIKE"); }
    ~AlertMailTest() override { SetTranslator({}); }

    void setMailSetting(const QString& key, const QString& value) {
        WriteParam(AlertMail::Section, key, value);
    }
    void useServer(quint16 port) {
        setMailSetting(AlertMail::HostKey, QStringLiteral("127.0.0.1"));
        setMailSetting(AlertMail::PortKey, QString::number(port));
    }
    // The recipient is fixed; the final 1 selects the HTML form, while the plain-text test passes
    // 0.
    void sendAlert(const QString& ip) {
        mail.SendAlertMail(QStringLiteral("yonetici@example.com"), alertSubject(ip), alertBody(ip),
                           1);
    }
    //! The message of the MailError the send raises; a failed check when it raises none.
    QString failureOf(const std::function<void()>& send) {
        try {
            send();
        } catch (const MailError& error) {
            return QString::fromUtf8(error.what());
        }
        // Only MailError is caught here; any other exception passes through to gtest.
        ADD_FAILURE() << "no MailError";
        return QString();
    }

    //! Sends a good mail through `server` and checks that it opened the server's first
    //! connection: whatever was tried before never connected.
    void expectNoConnectionSoFar(SmtpTestServer& server) {
        useServer(server.port());
        // The sender is reset because an earlier case may have left an invalid or empty one.
        setMailSetting(AlertMail::SenderAddressKey, AlertMail::DefaultAddress);
        sendAlert(QStringLiteral("192.168.1.201"));
        const QList<QJsonObject> messages = server.waitFor(QStringLiteral("message"), 1);
        ASSERT_EQ(messages.size(), 1);
        // Connection number 1 shows that none of the earlier attempts reached the server.
        EXPECT_EQ(messages[0].value(QStringLiteral("connection")).toInt(), 1);
    }

    EmbeddedFacility facility;
    AlertMail mail;

private:
    // Turns on the turnike.mail category for the fixture's lifetime and collects its lines for
    // CategoryTrace::lines().
    CategoryTrace trace_{QStringLiteral("turnike.mail")};
};

// Three alerts must arrive over a single connection, with their headers, body and encoding
// unchanged.
TEST_F(AlertMailTest, ThreeAlertsTravelOverOneConnectionExactlyAsGiven) {
    SmtpTestServer server;
    useServer(server.port());
    const QStringList ips{QStringLiteral("192.168.1.201"), QStringLiteral("192.168.1.202"),
                          QStringLiteral("10.0.0.15")};
    for (const QString& ip : ips)
        sendAlert(ip);

    const QList<QJsonObject> messages = server.waitFor(QStringLiteral("message"), 3);
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(server.events(QStringLiteral("connect")).size(), 1);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject& message = messages[i];
        EXPECT_EQ(message.value(QStringLiteral("connection")).toInt(), 1);
        EXPECT_EQ(text(message, "subject"), alertSubject(ips[i]));
        EXPECT_EQ(text(message, "body"), alertBody(ips[i]));
        EXPECT_EQ(text(message, "content_type"), QStringLiteral("text/html"));
        EXPECT_EQ(text(message, "charset"), QStringLiteral("utf-8"));
        EXPECT_EQ(message.value(QStringLiteral("rcpt_tos")).toArray(),
                  QJsonArray{QStringLiteral("yonetici@example.com")});
        EXPECT_EQ(message.value(QStringLiteral("to")).toArray(),
                  QJsonArray{QStringLiteral("yonetici@example.com")});
        EXPECT_EQ(text(message, "mail_from"), AlertMail::DefaultAddress);
        EXPECT_EQ(text(message, "sender_address"), AlertMail::DefaultAddress);
        EXPECT_EQ(text(message, "sender_name"), AlertMail::DefaultSenderName);
        // The facility's clock reads 17 May 2024 14:00:00, a Friday, and the Date header is
        // formatted in RFC 2822 style.
        EXPECT_TRUE(text(message, "date").startsWith(QStringLiteral("Fri, 17 May 2024 14:00:00")))
            << text(message, "date").toStdString();
        // Parsing the header back must give exactly the facility's time, so the offset is written
        // correctly as well.
        EXPECT_EQ(QDateTime::fromString(text(message, "date"), Qt::RFC2822Date),
                  facility.home.now());
        EXPECT_TRUE(text(message, "message_id").endsWith(QStringLiteral("@example.com>")))
            << text(message, "message_id").toStdString();
        const QByteArray raw =
            QByteArray::fromBase64(message.value(QStringLiteral("raw")).toString().toLatin1());
        // The raw message carries the Turkish subject as a base64 UTF-8 encoded word.
        EXPECT_TRUE(raw.contains("\r\nSubject: =?UTF-8?B?")) << raw.toStdString();
    }
    // Each message gets its own Message-ID, even when several are sent over one connection.
    EXPECT_NE(messages[0].value(QStringLiteral("message_id")),
              messages[1].value(QStringLiteral("message_id")));
}

// With nothing stored, the first send fails because the host is still empty. It also writes all
// six settings with their defaults: host and password empty, port 587, and placeholder user and
// sender values.
TEST_F(AlertMailTest, FirstMailCreatesTheSixKeysWithPlaceholderDefaults) {
    EXPECT_EQ(failureOf([this] { sendAlert(QStringLiteral("192.168.1.201")); }),
              QStringLiteral("Mail Ayarlarınızı Yapınız"));

    const db::Result rows = facility.query(QStringLiteral(
        "SELECT KEYNAME, VALUESTR, PROGNAME FROM CONFIG WHERE SECTIONSTR=N'CRMMailServer'"));
    QMap<QString, QString> stored;
    for (int row = 0; row < rows.rowCount(); ++row) {
        EXPECT_EQ(rows.value(row, 2).toString(), QStringLiteral("TURNIKE"));
        // Empty defaults are stored as empty strings, never as NULL.
        EXPECT_FALSE(rows.value(row, 1).isNull());
        stored.insert(rows.value(row, 0).toString(), rows.value(row, 1).toString());
    }
    const QMap<QString, QString> expected{
        {QStringLiteral("Mail Server Host"), QString()},
        {QStringLiteral("Mail Server Port"), QStringLiteral("587")},
        {QStringLiteral("Mail Server UserName"), QStringLiteral("turnike@example.com")},
        {QStringLiteral("Mail Server Password"), QString()},
        {QStringLiteral("Standart Gönderen Email Adresi"), QStringLiteral("turnike@example.com")},
        {QStringLiteral("Standart GÖnderen Adı"), QStringLiteral("Vestara PDKS Sistem")},
    };
    EXPECT_EQ(stored, expected);
}

// The port points at the live server, but the host is empty. The failure message is returned in
// Turkish first and then passed through the installed translator, showing it goes through
// translation.
TEST_F(AlertMailTest, EmptyHostStopsTheMailBeforeAnyConnectionInTheSessionLanguage) {
    SmtpTestServer server;
    setMailSetting(AlertMail::PortKey, QString::number(server.port()));
    setMailSetting(AlertMail::HostKey, QString());
    EXPECT_EQ(failureOf([this] { sendAlert(QStringLiteral("192.168.1.201")); }),
              QStringLiteral("Mail Ayarlarınızı Yapınız"));

    SetTranslator([](const QString& text, TextKind) {
        return text == QStringLiteral("Mail Ayarlarınızı Yapınız")
                   ? QStringLiteral("Set up your mail")
                   : text;
    });
    EXPECT_EQ(failureOf([this] { sendAlert(QStringLiteral("192.168.1.201")); }),
              QStringLiteral("Set up your mail"));

    expectNoConnectionSoFar(server);
}

// Each case restores a valid host, port and sender and then breaks a single setting or the
// recipient. Port 70000 is above 65535, and the host includes a user part and a path. Addresses
// with CR LF or a non-ASCII local part are refused, and the error shows CR LF as the escapes \r\n.
TEST_F(AlertMailTest, BadSettingsAndAddressesFailBeforeAnyConnection) {
    SmtpTestServer server;
    struct Case {
        QString key;
        QString value;
        QString recipient;
        QString error;
    };
    const QString recipient = QStringLiteral("yonetici@example.com");
    const QList<Case> cases{
        {AlertMail::PortKey, QStringLiteral("abc"), recipient,
         QStringLiteral("Invalid mail server port: 'abc'")},
        {AlertMail::PortKey, QStringLiteral("70000"), recipient,
         QStringLiteral("Invalid mail server port: '70000'")},
        {AlertMail::HostKey, QStringLiteral("user@127.0.0.1/x"), recipient,
         QStringLiteral("Invalid mail server host: 'user@127.0.0.1/x'")},
        {AlertMail::SenderAddressKey, QString(), recipient, QStringLiteral("No sender address")},
        {AlertMail::SenderAddressKey, QStringLiteral("a@example.com>\r\nRCPT TO:<b@example.com"),
         recipient,
         QStringLiteral("Invalid sender address: 'a@example.com>\\r\\nRCPT TO:<b@example.com'")},
        {QString(), QString(), QString(), QStringLiteral("No recipient address")},
        {QString(), QString(), QStringLiteral("a@example.com\r\nBcc: b@example.com"),
         QStringLiteral("Invalid recipient address: 'a@example.com\\r\\nBcc: b@example.com'")},
        {QString(), QString(), QStringLiteral("yönetici@example.com"),
         QStringLiteral("Invalid recipient address: 'yönetici@example.com'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        useServer(server.port());
        setMailSetting(AlertMail::SenderAddressKey, AlertMail::DefaultAddress);
        if (!c.key.isEmpty())
            setMailSetting(c.key, c.value);
        // The lambda captures c by reference, so the case's own recipient is used.
        EXPECT_EQ(failureOf([&] {
                      mail.SendAlertMail(c.recipient, QStringLiteral("s"), QStringLiteral("b"), 1);
                  }),
                  c.error);
    }

    expectNoConnectionSoFar(server);
}

// A plain-text mail (type 0) goes to two recipients, one in the "Name <address>" form and
// separated by a semicolon. The subject is made long and Turkish by repeating it eight times. The
// body holds a line with a lone dot, which SMTP treats as the end of data unless it is escaped,
// yet it must arrive unchanged.
TEST_F(AlertMailTest, PlainTextSeveralRecipientsAndLongTurkishHeadersArriveIntact) {
    SmtpTestServer server;
    useServer(server.port());
    const QString senderName = QStringLiteral("Güvenlik \"Ön\" Büro");
    setMailSetting(AlertMail::SenderNameKey, senderName);
    const QString subject = QStringLiteral("ğüşıöç ĞÜŞİÖÇ 192.168.1.201 ").repeated(8).trimmed();
    const QString body = QStringLiteral("Satır 1\r\nSatır 2 ığüşöç\r\n.\r\nson");
    mail.SendAlertMail(QStringLiteral("a@example.com; Yönetici <b@example.com>"), subject, body, 0);

    const QList<QJsonObject> messages = server.waitFor(QStringLiteral("message"), 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(text(messages[0], "subject"), subject);
    EXPECT_EQ(text(messages[0], "sender_name"), senderName);
    EXPECT_EQ(text(messages[0], "content_type"), QStringLiteral("text/plain"));
    EXPECT_EQ(text(messages[0], "body"), body);
    const QJsonArray both{QStringLiteral("a@example.com"), QStringLiteral("b@example.com")};
    EXPECT_EQ(messages[0].value(QStringLiteral("rcpt_tos")).toArray(), both);
    EXPECT_EQ(messages[0].value(QStringLiteral("to")).toArray(), both);
    const QByteArray raw =
        QByteArray::fromBase64(messages[0].value(QStringLiteral("raw")).toString().toLatin1());
    // Splitting on '\n' leaves the '\r' in each line. Every raw line must still stay within 78
    // bytes, so the long headers have to be folded.
    for (const QByteArray& line : raw.split('\n'))
        EXPECT_LE(line.size(), 78) << line.toStdString();
}

// The right password logs in once and sends one message. A wrong one makes the server answer 535,
// logs a second auth event and sends no second message.
TEST_F(AlertMailTest, LoginWithUserAndPasswordAndNoPasswordInAnyErrorOrTrace) {
    const QString password = QStringLiteral("Gizli-Şifre-4711");
    SmtpTestServer server({QStringLiteral("--auth"), QStringLiteral("alarm:") + password});
    useServer(server.port());
    setMailSetting(AlertMail::UserNameKey, QStringLiteral("alarm"));
    setMailSetting(AlertMail::PasswordKey, password);
    sendAlert(QStringLiteral("192.168.1.201"));
    const QList<QJsonObject> messages = server.waitFor(QStringLiteral("message"), 1);
    ASSERT_EQ(messages.size(), 1);
    const QList<QJsonObject> logins = server.events(QStringLiteral("auth"));
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(text(logins[0], "login"), QStringLiteral("alarm"));
    EXPECT_TRUE(logins[0].value(QStringLiteral("accepted")).toBool());

    const QString wrong = QStringLiteral("Yanlis-Sifre-0815");
    setMailSetting(AlertMail::PasswordKey, wrong);
    const QString refused = failureOf([this] { sendAlert(QStringLiteral("192.168.1.202")); });
    EXPECT_TRUE(refused.contains(QStringLiteral("535"))) << refused.toStdString();
    EXPECT_EQ(server.waitFor(QStringLiteral("auth"), 2).size(), 2);
    EXPECT_EQ(server.events(QStringLiteral("message")).size(), 1);

    // The error, the trace and all shown UI texts are gathered and searched for each password. The
    // search covers both the plain text and the base64 form in which AUTH LOGIN sends it.
    QString everything = refused + CategoryTrace::lines().join(QLatin1Char('\n'));
    for (const HeadlessUiHost::Shown& shown : facility.ui.shown())
        everything += shown.text;
    EXPECT_FALSE(CategoryTrace::lines().isEmpty()) << "the mail trace was switched on";
    for (const QString& secret : {password, wrong}) {
        EXPECT_FALSE(everything.contains(secret));
        EXPECT_FALSE(everything.contains(QString::fromLatin1(secret.toUtf8().toBase64())));
    }
}

// The login crosses the network only inside TLS; a relay on this machine may take it in
// clear. 0.0.0.0 is no loopback address, yet a connection to it reaches this machine, so the
// local server (AUTH without STARTTLS) stands in for a server elsewhere.
TEST_F(AlertMailTest, ALoginIsSentInClearOnlyToALoopbackRelay) {
    SmtpTestServer server({QStringLiteral("--auth"), QStringLiteral("alarm:Gizli-4711")});
    setMailSetting(AlertMail::PortKey, QString::number(server.port()));
    setMailSetting(AlertMail::UserNameKey, QStringLiteral("alarm"));
    setMailSetting(AlertMail::PasswordKey, QStringLiteral("Gizli-4711"));
    const struct {
        const char* host;
        bool sent;
    } cases[] = {{"0.0.0.0", false}, {"127.0.0.1", true}, {"localhost", true}};
    int logins = 0;
    for (const auto& c : cases) {
        setMailSetting(AlertMail::HostKey, QLatin1String(c.host));
        const int messages = int(server.events(QStringLiteral("message")).size());
        if (c.sent) {
            sendAlert(QStringLiteral("192.168.1.201"));
            ++logins;
            EXPECT_EQ(server.waitFor(QStringLiteral("message"), messages + 1).size(), messages + 1)
                << c.host;
        } else {
            const QString error = failureOf([this] { sendAlert(QStringLiteral("192.168.1.201")); });
            EXPECT_TRUE(error.startsWith(QStringLiteral("TLS is required for the mail login")))
                << c.host << ": " << error.toStdString();
            // Waiting for the disconnect settles the event lists before the message and auth
            // counts are compared.
            server.waitFor(QStringLiteral("disconnect"), 1);
            EXPECT_EQ(server.events(QStringLiteral("message")).size(), messages) << c.host;
        }
        EXPECT_EQ(server.events(QStringLiteral("auth")).size(), logins) << c.host;
    }
}

// Listening and then closing yields a local port where nothing listens. The refusal must name that
// port.
TEST_F(AlertMailTest, RefusedConnectionIsAMailError) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    useServer(port);
    const QString error = failureOf([this] { sendAlert(QStringLiteral("192.168.1.201")); });
    EXPECT_TRUE(error.contains(QString::number(port))) << error.toStdString();
}

TEST_F(AlertMailTest, SilentServerTimesOutInsteadOfHangingTheService) {
    QTcpServer silent; // the system accepts the connection; nobody ever greets
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    useServer(silent.serverPort());
    QElapsedTimer waited;
    waited.start();
    const QString error = failureOf([this] { sendAlert(QStringLiteral("192.168.1.201")); });
    EXPECT_TRUE(error.contains(QStringLiteral("timed out"), Qt::CaseInsensitive))
        << error.toStdString();
    // The send must give up within MailTimeoutSeconds plus five seconds of slack.
    EXPECT_LT(waited.elapsed(), (SmtpClient::MailTimeoutSeconds + 5) * 1000);
}

// The server drops the link after each message, so the second alert must open connection 2 instead
// of failing on the closed one.
TEST_F(AlertMailTest, ConnectionClosedByTheServerIsOpenedAgainForTheNextMail) {
    SmtpTestServer server({QStringLiteral("--drop-after-message")});
    useServer(server.port());
    sendAlert(QStringLiteral("192.168.1.201"));
    ASSERT_EQ(server.waitFor(QStringLiteral("dropped"), 1).size(), 1);
    sendAlert(QStringLiteral("192.168.1.202"));

    const QList<QJsonObject> messages = server.waitFor(QStringLiteral("message"), 2);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1].value(QStringLiteral("connection")).toInt(), 2);
    EXPECT_EQ(text(messages[1], "subject"), alertSubject(QStringLiteral("192.168.1.202")));
    EXPECT_EQ(server.events(QStringLiteral("connect")).size(), 2);
}

TEST_F(AlertMailTest, OfferedStarttlsIsUsedAndAnUntrustedCertificateStopsTheMail) {
    QTemporaryDir keys;
    const QString certificate = keys.filePath(QStringLiteral("cert.pem"));
    const QString key = keys.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1")});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

    // The server offers STARTTLS with that certificate. The client takes up the offer, rejects the
    // certificate and stops before any login or message, and the error mentions the certificate
    // but not the password.
    SmtpTestServer server({QStringLiteral("--starttls"), certificate + QLatin1Char(':') + key});
    useServer(server.port());
    setMailSetting(AlertMail::UserNameKey, QStringLiteral("alarm"));
    setMailSetting(AlertMail::PasswordKey, QStringLiteral("Gizli-Şifre-4711"));
    const QString error = failureOf([this] { sendAlert(QStringLiteral("192.168.1.201")); });
    EXPECT_FALSE(error.contains(QStringLiteral("Gizli"))) << error.toStdString();
    EXPECT_EQ(server.waitFor(QStringLiteral("starttls"), 1).size(), 1);
    server.waitFor(QStringLiteral("disconnect"), 1);
    EXPECT_TRUE(server.events(QStringLiteral("auth")).isEmpty());
    EXPECT_TRUE(server.events(QStringLiteral("message")).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << error.toStdString();
}

} // namespace
