// The configuration table editor: the standard list form over the parameter table CONFIG,
// opened filtered to this program's section "Turnike". Posting a row adds it to the
// parameter cache only when its key is not cached yet (a value the service already read
// keeps its cached value while the editor is open); closing empties the whole cache, so
// every later read sees the table.
//
// Thread affinity: UI thread only.
#pragma once

#include "ui/TFStdDev.h"

class TFConfig : public TFStdDev {
    Q_OBJECT
public:
    explicit TFConfig(QWidget* parent = nullptr);

    QLabel* LDB; //!< the database the list works on

protected:
    void FormShow() override;
    void FormClose() override;
    void tDBGAfterPost() override;
};

//! The menu command "Konfigurasyon Tablosu": the system password, then the editor over this
//! program's rows of the section "Turnike". Nothing opens on a wrong or cancelled password.
void OpenConfigurationEditor(QWidget* parent);
