// The one exception type of the data-access layer.
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace db {

//! A database error as the driver or the server reported it.
//!
//! message() is the server's own text (driver prefixes such as "[FreeTDS][SQL Server]"
//! removed; passwords never appear in it), sqlState() the five-character SQL state,
//! nativeError() the server's error number (SQL Server numbering on both drivers: 208
//! invalid object, 2627 duplicate key, ...). level(), state() and line() are the severity,
//! state and batch line SQL Server reports with the number; drivers that do not report
//! them give 16, 1 and 1.
class Error : public std::exception {
public:
    Error(QString message, QString sqlState, int nativeError, int level = 16, int state = 1,
          int line = 1);

    const char* what() const noexcept override { return utf8_.c_str(); }

    const QString& message() const { return message_; }
    const QString& sqlState() const { return sqlState_; }
    int nativeError() const { return nativeError_; }
    int level() const { return level_; }
    int state() const { return state_; }
    int line() const { return line_; }

    //! True for SQL states of class 08 (connection exception): the connection cannot be
    //! used any more and should be closed.
    bool isConnectionFailure() const { return sqlState_.startsWith(QLatin1String("08")); }
    //! True when the statement gave up waiting: the statement time-out ran out (HYT00,
    //! HYT01) or a lock was not granted in time (error 1222). The connection stays usable.
    bool isTimeout() const {
        return sqlState_ == QLatin1String("HYT00") || sqlState_ == QLatin1String("HYT01") ||
               nativeError_ == 1222;
    }

private:
    QString message_;
    QString sqlState_;
    int nativeError_;
    int level_;
    int state_;
    int line_;
    std::string utf8_;
};

} // namespace db
