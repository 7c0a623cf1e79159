// Switches one logging category's debug trace on for the life of the object and keeps every
// message written meanwhile, in order. One at a time: Qt has one message handler.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

class CategoryTrace {
public:
    explicit CategoryTrace(const QString& category) {
        lines().clear();
        QLoggingCategory::setFilterRules(category + QStringLiteral(".debug=true"));
        previous_ = qInstallMessageHandler(&CategoryTrace::keep);
    }
    ~CategoryTrace() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    CategoryTrace(const CategoryTrace&) = delete;
    CategoryTrace& operator=(const CategoryTrace&) = delete;

    //! The messages written since the trace began.
    static QStringList& lines() {
        static QStringList kept;
        return kept;
    }

private:
    static void keep(QtMsgType, const QMessageLogContext&, const QString& message) {
        lines() << message;
    }

    QtMessageHandler previous_ = nullptr;
};
