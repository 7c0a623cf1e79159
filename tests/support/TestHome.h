// A fresh program folder and a pinned clock for one test; both are undone when it ends.
#pragma once

#include "data/Clock.h"
#include "data/Globals.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TestHome {
public:
    TestHome() {
        EXPECT_TRUE(dir_.isValid());
        SetProgramFolder(dir_.path());
        SetClock([this] { return now_; });
    }
    ~TestHome() {
        SetClock({});
        SetProgramFolder(QString());
    }

    QString path(const QString& relative = QString()) const {
        return relative.isEmpty() ? dir_.path() : QDir(dir_.path()).filePath(relative);
    }
    void setNow(const QDateTime& now) { now_ = now; }
    const QDateTime& now() const { return now_; }

private:
    QTemporaryDir dir_;
    QDateTime now_{QDate(2024, 5, 17), QTime(14, 0, 0)};
};
