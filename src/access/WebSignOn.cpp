/*
 * Signs the user on and off at the web service. A request template from the "Login" settings, or
 * the default, gets the escaped user and password and is posted as SOAP while a local event loop
 * blocks. The text of the result element is then unescaped and read as the service's JSON answer.
 * Each completed call then sets WebSessionOpen: true after login, false after logout.
 */
#include "access/WebSignOn.h"

#include "access/Session.h"
#include "data/Messages.h"
#include "data/ParamStore.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <memory>

namespace {

// Passed to setTransferTimeout: a transfer idle this long is aborted, which reaches
// PostSoapRequest as a reply error and is thrown.
constexpr int kTransferTimeoutMs = 10000;

const QString kEnvelopeStart =
    QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                   "<soap:Body>");
const QString kEnvelopeEnd = QStringLiteral("</soap:Body></soap:Envelope>");

// toHtmlEscaped covers <, >, & and the double quote but leaves the apostrophe, so that is replaced
// too; a user or password cannot break the template's XML.
QString xmlText(const QString& text) {
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&apos;"));
}

// &amp; is replaced last so that "&amp;lt;" yields "&lt;" and not "<".
QString xmlUnescaped(QString text) {
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// Empty when `open` is absent; the whole rest of the text when `close` never follows it.
QString between(const QString& text, const QString& open, const QString& close) {
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return QString();
    const qsizetype from = start + open.size();
    const qsizetype end = text.indexOf(close, from);
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

struct ServiceAnswer {
    bool success = false;
    QString description;
};

// The JSON object of the result; a result that does not parse is read as text: success when
// it holds "Success":true, the description between "Description":" and ","Object".
ServiceAnswer readAnswer(const QString& result) {
    const QJsonDocument document = QJsonDocument::fromJson(result.toUtf8());
    if (document.isObject()) {
        const QJsonObject object = document.object();
        return {object.value(QLatin1String("Success")).toBool(),
                object.value(QLatin1String("Description")).toString()};
    }
    ServiceAnswer answer;
    answer.success = result.contains(QLatin1String("\"Success\":true"));
    const qsizetype description = result.indexOf(QLatin1String("\"Description\""));
    const qsizetype object = result.indexOf(QLatin1String("\"Object\""));
    // 15 skips "Description": and its opening quote, and object - 2 drops the quote and comma
    // before "Object". For {"Success":true,"Description":"ok","Object": the key sits at 16, the
    // text starts at 31 and "Object" at 35, so mid(31, 2) gives "ok".
    if (description >= 0 && object - 2 > description + 15)
        answer.description = result.mid(description + 15, object - 2 - (description + 15));
    return answer;
}

// Every occurrence of each placeholder is replaced; [APPID] is always filled with nothing.
QString filledRequest(QString request, const QString& user, const QString& password) {
    request.replace(QLatin1String("[USER]"), xmlText(user));
    request.replace(QLatin1String("[PSWD]"), xmlText(password));
    request.replace(QLatin1String("[APPID]"), QString());
    return request;
}

// The address and template come from the "Login" settings under the given keys, else the defaults;
// the answer is the JSON carried inside <resultElement> of the reply.
ServiceAnswer callService(const QString& urlKey, const QString& defaultUrl,
                          const QString& requestKey, const QString& defaultRequest,
                          const QString& resultElement, const QString& user,
                          const QString& password) {
    const QString section = QStringLiteral("Login");
    const QString url = ReadParam(section, urlKey, defaultUrl);
    const QString request = ReadParam(section, requestKey, defaultRequest);
    const QString reply = PostSoapRequest(url, filledRequest(request, user, password));
    const QString result = between(reply, QLatin1Char('<') + resultElement + QLatin1Char('>'),
                                   QStringLiteral("</") + resultElement + QLatin1Char('>'));
    // The JSON travels as text inside an XML element, so its quotes arrive as entities and must be
    // unescaped before readAnswer looks for them.
    return readAnswer(xmlUnescaped(result));
}

} // namespace

QString DefaultLoginRequest() {
    return kEnvelopeStart +
           QStringLiteral("<Login xmlns=\"http://tempuri.org/\"><kullaniciadi>[USER]</kullaniciadi>"
                          "<sifre>[PSWD]</sifre><uygulamaid>[APPID]</uygulamaid></Login>") +
           kEnvelopeEnd;
}

QString DefaultLogoutRequest() {
    return kEnvelopeStart +
           QStringLiteral("<LogOut xmlns=\"http://tempuri.org/\"><kullaniciadi>[USER]"
                          "</kullaniciadi><uygulamaid>[APPID]</uygulamaid></LogOut>") +
           kEnvelopeEnd;
}

QString DefaultLoginUrl() {
    return QStringLiteral("http://localhost/QuentaService/loginService.asmx");
}

QString DefaultLogoutUrl() {
    return DefaultLoginUrl();
}

// The local loop excludes user input, so timers and network events keep running while the operator
// cannot act.
QString PostSoapRequest(const QString& url, const QString& request) {
    QNetworkAccessManager network;
    QNetworkRequest post{QUrl(url)};
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    post.setTransferTimeout(kTransferTimeoutMs);
    // Declared after the manager, so the reply is deleted before it when the function returns.
    const std::unique_ptr<QNetworkReply> reply(network.post(post, request.toUtf8()));
    QEventLoop wait;
    QObject::connect(reply.get(), &QNetworkReply::finished, &wait, &QEventLoop::quit);
    // The loop only runs while the reply is still open, so a reply that already finished does not
    // wait for a signal that will not come again.
    if (!reply->isFinished())
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    const QString failed = QStringLiteral("İşlem gerçekleştirilemedi. URL:") + url;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200)
        ShowErrorMessage(failed);
    // Covers time-outs and refused connections; the text holds the URL and Qt's error string but
    // not the request body, so the password stays out of it.
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error(
            (failed + QStringLiteral("\r\n") + reply->errorString()).toStdString());
    return QString::fromUtf8(reply->readAll());
}

bool WebServiceLogin(const QString& user, const QString& password) {
    const ServiceAnswer answer = callService(QStringLiteral("Login SOAP URL"), DefaultLoginUrl(),
                                             QStringLiteral("Login Request"), DefaultLoginRequest(),
                                             QStringLiteral("LoginResult"), user, password);
    if (!answer.success)
        ShowErrorMessage(QStringLiteral("Sisteme Giriş Yapılamadı.\r\nWeb Servis Hata : ") +
                         answer.description);
    Session().WebSessionOpen = true;
    return true;
}

// Passes an empty password; the default logout template has no [PSWD] to receive it.
bool WebServiceLogout(const QString& user) {
    const ServiceAnswer answer = callService(
        QStringLiteral("Logout SOAP URL"), DefaultLogoutUrl(), QStringLiteral("Logout Request"),
        DefaultLogoutRequest(), QStringLiteral("LogOutResult"), user, QString());
    if (!answer.success)
        ShowErrorMessage(QStringLiteral("Sisteme Çıkış Yapılamadı.\r\nWeb Servis Hata :") +
                         answer.description);
    Session().WebSessionOpen = false;
    return true;
}
