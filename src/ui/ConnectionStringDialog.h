// A small dialog that builds a company's OLE DB connection string from a server, a database
// and a login. The string it yields holds no password: the workstation adds its own when it
// connects, so no password is ever stored in the shared company list.
//
// Thread affinity: UI thread only.
#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;

class ConnectionStringDialog : public QDialog {
    Q_OBJECT
public:
    //! Starts from the parts of `initial` (a connection string, possibly empty).
    ConnectionStringDialog(const QString& caption, const QString& initial,
                           QWidget* parent = nullptr);

    QLineEdit* Server;
    QLineEdit* Database;
    QLineEdit* Login;

    //! The connection string of the boxes; nothing when a box is empty or holds ";" or a quote.
    std::optional<QString> connectionString() const;
    //! Runs the dialog; the string when confirmed with valid boxes.
    std::optional<QString> ask();
};
