// The company definitions: the standard list form over the setup database's SIRKETLER, one
// row per company with its name and the connection string of its database. A stored
// connection string never holds a password (a typed one is dropped when the row is saved).
//
// Thread affinity: UI thread only.
#pragma once

#include "ui/TFStdDev.h"

class TFSIRKETLER : public TFStdDev {
    Q_OBJECT
public:
    explicit TFSIRKETLER(QWidget* parent = nullptr);

    //! "Bağlantı Sözdizesi Tanımla": builds the current company's connection string.
    void BaglantiSozdizesiTanimla();
    //! The dialog that builds the string (replaceable by tests); nothing when cancelled.
    std::function<std::optional<QString>(const QString& caption, const QString& initial)>
        AskConnectionString;

protected:
    void tDBGBeforePost() override;
};
