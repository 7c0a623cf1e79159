// The world of the window tests: a fresh facility database, a scripted operator in place of
// the message boxes and prompts, and the session and rights cache reset before and after.
#pragma once

#include "EmbeddedFacility.h"
#include "access/Rights.h"
#include "access/Session.h"
#include "data/Globals.h"
#include "data/HeadlessUiHost.h"

#include <gtest/gtest.h>
#include <optional>

//! The operator of these tests: answers questions with `yes`, types `input` into prompts.
class ScriptedUi : public HeadlessUiHost {
public:
    bool yes = true;
    std::optional<QString> input;
    bool messageBox(MessageKind kind, const QString& text) override {
        HeadlessUiHost::messageBox(kind, text);
        return kind != MessageKind::Question || yes;
    }
    bool askYesNoCancel(const QString& text) override {
        HeadlessUiHost::askYesNoCancel(text);
        return yes;
    }
    std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                    const QString& initial, bool secret) override {
        HeadlessUiHost::inputBox(caption, prompt, initial, secret);
        return input;
    }
    //! Whether a window of kind `what` ("Error", "YesNoCancel", …) showed exactly `text`.
    bool showed(const QString& what, const QString& text) const {
        for (const Shown& shown : shown())
            if (shown.what == what && shown.text == text)
                return true;
        return false;
    }
};

class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        ProgramCode = QStringLiteral("TURNIKE");
        UiHost::install(&ui);
        resetSession();
    }
    ~WindowTest() override {
        resetSession();
        UiHost::install(&facility.ui);
    }
    static void resetSession() {
        Session() = SessionValues();
        ClearRightsCache();
    }

    EmbeddedFacility facility;
    ScriptedUi ui;
};
