#include "mail/SmtpClient.h"

#include "mail/MailError.h"
#include "mail/MailMessage.h"

#include "data/Clock.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <winsock2.h>
#define poll WSAPoll
#else
#include <poll.h>
#endif

Q_LOGGING_CATEGORY(lcMail, "turnike.mail", QtInfoMsg)

namespace {

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

CURL* newEasyHandle() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl)
        throw MailError(QStringLiteral("The mail client could not be created"));
    return curl;
}

//! The host without the brackets an IPv6 address may be written in.
QString bareHost(const QString& host) {
    return host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))
               ? host.mid(1, host.size() - 2)
               : host;
}

// A host name or an IPv4 or IPv6 address: nothing that could add a user, a path or a second
// URL to the server's address.
QByteArray serverUrl(const QString& host, int port) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9.\\-]+$"));
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    const QString bare = bareHost(host);
    QString urlHost;
    if (name.match(bare).hasMatch())
        urlHost = bare;
    else if (bare.contains(QLatin1Char(':')) && ipv6.match(bare).hasMatch())
        urlHost = QLatin1Char('[') + bare + QLatin1Char(']');
    else
        throw MailError(
            QStringLiteral("Invalid mail server host: %1").arg(MailError::quoted(host)));
    return QStringLiteral("smtp://%1:%2").arg(urlHost).arg(port).toLatin1();
}

// A relay on this machine: a loopback address, or the name that always means one. What a
// login sent to it in clear crosses is this machine, not the network.
bool isLoopbackHost(const QString& host) {
    const QString bare = bareHost(host);
    return bare.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(bare).isLoopback();
}

Slist recipientList(const QStringList& addresses) {
    curl_slist* list = nullptr;
    for (const QString& address : addresses) {
        curl_slist* grown = curl_slist_append(list, ('<' + address.toLatin1() + '>').constData());
        if (!grown) {
            curl_slist_free_all(list);
            throw MailError(QStringLiteral("Out of memory"));
        }
        list = grown;
    }
    return Slist(list);
}

// Whether the server has spoken or hung up since the last mail: a server closing an idle
// connection sends "421" and then ends the stream. libcurl takes a connection with unread
// data for alive and would fail the next mail on that "421".
bool serverLeft(curl_socket_t socket) {
    if (socket == CURL_SOCKET_BAD)
        return false;
    pollfd watched{};
    watched.fd = socket;
    watched.events = POLLIN;
    return poll(&watched, 1, 0) != 0;
}

} // namespace

struct SmtpClient::Handle {
    CURL* curl = newEasyHandle();
    char errors[CURL_ERROR_SIZE] = {};
    QByteArray upload;
    qsizetype uploaded = 0;
    Slist recipients;
    QByteArray pendingReply;
    QString lastReply;
    curl_socket_t openConnection = CURL_SOCKET_BAD;

    ~Handle() { curl_easy_cleanup(curl); }

    static size_t read(char* buffer, size_t size, size_t count, void* self) {
        auto* handle = static_cast<Handle*>(self);
        const size_t left = static_cast<size_t>(handle->upload.size() - handle->uploaded);
        const size_t length = std::min(size * count, left);
        std::memcpy(buffer, handle->upload.constData() + handle->uploaded, length);
        handle->uploaded += static_cast<qsizetype>(length);
        return length;
    }

    // Keeps the server's last reply line for the error text. Only the server's side of the
    // exchange is looked at: the client's side holds the AUTH command.
    static int trace(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        if (type != CURLINFO_HEADER_IN)
            return 0;
        auto* handle = static_cast<Handle*>(self);
        handle->pendingReply.append(data, static_cast<qsizetype>(size));
        qsizetype end;
        while ((end = handle->pendingReply.indexOf('\n')) >= 0) {
            handle->lastReply = QString::fromUtf8(handle->pendingReply.left(end)).trimmed();
            handle->pendingReply.remove(0, end + 1);
        }
        return 0;
    }

    void prepare(const MailMessage& message) {
        curl_easy_reset(curl);
        errors[0] = '\0';
        upload = message.mimeText(Now());
        uploaded = 0;
        recipients = recipientList(message.recipientAddresses());
        pendingReply.clear();
        lastReply.clear();
    }
};

SmtpClient::SmtpClient() = default;
SmtpClient::~SmtpClient() = default;

void SmtpClient::send(const MailMessage& message) {
    const QByteArray url = serverUrl(Host, Port);
    message.checkAddresses();
    if (!handle_)
        handle_ = std::make_unique<Handle>();
    Handle& h = *handle_;
    h.prepare(message);

    const QByteArray from = '<' + message.senderAddress().toLatin1() + '>';
    const QByteArray user = Username.toUtf8();
    const QByteArray password = Password.toUtf8();

    CURL* curl = h.curl;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    // The login goes only inside TLS, unless it stays on this machine; without a login
    // STARTTLS is used when offered.
    const bool tlsRequired = !user.isEmpty() && !isLoopbackHost(Host);
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     static_cast<long>(tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, h.recipients.get());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Handle::read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &h);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(h.upload.size()));
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Handle::trace);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &h);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, h.errors);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, ServerReplyTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, MailTimeoutSeconds);
    if (serverLeft(h.openConnection))
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);

    const CURLcode code = curl_easy_perform(curl);
    long connects = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    h.openConnection = CURL_SOCKET_BAD;
    if (code == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &h.openConnection);
    qCDebug(lcMail) << "mail to" << message.recipientAddresses() << "over"
                    << (connects > 0 ? "a new connection" : "the open connection") << ":"
                    << curl_easy_strerror(code);
    if (code == CURLE_OK)
        return;

    QString text = QString::fromUtf8(h.errors[0] ? h.errors : curl_easy_strerror(code));
    if (code == CURLE_USE_SSL_FAILED)
        text =
            QStringLiteral("TLS is required for the mail login, the login was not sent: ") + text;
    if (h.lastReply.startsWith(QLatin1Char('4')) || h.lastReply.startsWith(QLatin1Char('5')))
        text += QStringLiteral(" (%1)").arg(h.lastReply);
    if (!Password.isEmpty() && text.contains(Password))
        text = QString::fromUtf8(curl_easy_strerror(code));
    throw MailError(text);
}
