// The headless operator who answers every question with Yes.
#pragma once

#include "data/HeadlessUiHost.h"

class YesHost : public HeadlessUiHost {
public:
    bool messageBox(MessageKind kind, const QString& text) override {
        HeadlessUiHost::messageBox(kind, text);
        return true;
    }
};
