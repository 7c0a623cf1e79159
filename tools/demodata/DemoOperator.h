// The demo's operator: the user "DEMO" of the group "GENEL", so the demo signs in without a
// prompt.
#pragma once

#include "db/Connection.h"

#include <QString>

namespace demodata {

inline const QString DemoOperatorCode = QStringLiteral("DEMO");

//! Creates the group "GENEL" (level 7) when missing and gives the user "DEMO" (created when
//! missing) a new random password, stored encoded as the login reads it; answers the password.
QString addDemoOperator(db::Connection& facility);

} // namespace demodata
