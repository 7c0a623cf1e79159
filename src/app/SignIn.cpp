/*
 * Signs the operator in through the login dialog, or directly with a code and password, and reads
 * a command-line password. Both sign-ins answer from the session's LoginDone flag, which the steps
 * they run set.
 */
#include "app/SignIn.h"

#include "access/LoginSteps.h"
#include "access/Session.h"
#include "data/Messages.h"
#include "ui/FormOpening.h"
#include "ui/TFLogin.h"

#include <QFile>
#include <cstdio>
#include <unistd.h>

namespace {
// Keeps the text before the first newline and drops a trailing carriage return, so
// "secret\r\nrest" gives "secret".
QString firstLine(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    if (end >= 0)
        text.truncate(end);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}
} // namespace

bool SignInWithDialog() {
    TFLogin* login = nullptr;
    ShowModalForm(login, 0, 0);
    return Session().LoginDone;
}

bool SignInAs(const QString& code, const QString& password) {
    RunEvent([&] { SignInDirectly(code, password); });
    return Session().LoginDone;
}

std::optional<QString> ReadCommandLinePassword(const QString& file, QString& error) {
    if (!file.isEmpty()) {
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the password file ") + file;
            return std::nullopt;
        }
        return firstLine(source.readAll());
    }
    // A terminal on standard input gives an empty password instead of waiting for typing.
    if (isatty(STDIN_FILENO))
        return QString();
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read standard input");
        return std::nullopt;
    }
    return firstLine(input.readAll());
}
