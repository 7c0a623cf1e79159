/*
 * Builds a db::Error; utf8_ is made from message_ after the move, so message_ must stay declared
 * before utf8_.
 */
#include "db/Error.h"

namespace db {

Error::Error(QString message, QString sqlState, int nativeError, int level, int state, int line)
    : message_(std::move(message)), sqlState_(std::move(sqlState)), nativeError_(nativeError),
      level_(level), state_(state), line_(line), utf8_(message_.toStdString()) {}

} // namespace db
