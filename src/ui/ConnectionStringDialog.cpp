/*
 * Shows three line edits for server, database and login, filled from a parsed connection string,
 * and builds an SQLOLEDB connection string from them without a password. The OK button closes the
 * dialog only when connectionString() yields a value, so invalid boxes keep it open. ask() runs
 * the dialog modally and rebuilds the string after acceptance.
 */
#include "ui/ConnectionStringDialog.h"

#include "data/ConnectionSettings.h"
#include "db/ConnectionString.h"
#include "db/Error.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

bool usable(const QString& value) {
    // ";" separates the key=value pairs of the built string, where values go in unquoted, so these
    // characters are refused; blank or whitespace-only values are refused too.
    static const QString forbidden = QStringLiteral(";\"'{}");
    if (value.trimmed().isEmpty())
        return false;
    for (const QChar character : value) {
        if (forbidden.contains(character))
            return false;
    }
    return true;
}

} // namespace

ConnectionStringDialog::ConnectionStringDialog(const QString& caption, const QString& initial,
                                               QWidget* parent)
    : QDialog(parent), Server(new QLineEdit(this)), Database(new QLineEdit(this)),
      Login(new QLineEdit(this)) {
    setObjectName(QStringLiteral("FConnectionString"));
    setWindowTitle(caption);
    Server->setObjectName(QStringLiteral("edServer"));
    Database->setObjectName(QStringLiteral("edDatabase"));
    Login->setObjectName(QStringLiteral("edLogin"));
    // parse throws db::Error on a string it cannot read; catching it leaves the boxes empty
    // instead of failing the dialog.
    try {
        const db::ConnectionString parts = db::ConnectionString::parse(initial);
        Server->setText(parts.dataSource());
        Database->setText(parts.initialCatalog());
        Login->setText(parts.userId());
    } catch (const db::Error&) {
        // An unreadable stored string starts the boxes empty.
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (connectionString())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("SQL Server"), Server);
    form->addRow(QStringLiteral("Veritabanı"), Database);
    form->addRow(QStringLiteral("SQL Kullanıcı Adı"), Login);
    form->addRow(buttons);
    setMinimumWidth(380);
}

std::optional<QString> ConnectionStringDialog::connectionString() const {
    if (!usable(Server->text()) || !usable(Database->text()) || !usable(Login->text()))
        return std::nullopt;
    // The values are trimmed here, while usable checked the untrimmed text for forbidden
    // characters.
    return StorableConnectionString(QStringLiteral("Provider=SQLOLEDB;User ID=") +
                                    Login->text().trimmed() + QStringLiteral(";Initial Catalog=") +
                                    Database->text().trimmed() + QStringLiteral(";Data Source=") +
                                    Server->text().trimmed());
}

std::optional<QString> ConnectionStringDialog::ask() {
    if (exec() != Accepted)
        return std::nullopt;
    return connectionString();
}
