// Marks the framework's own form classes (multi-language forms, simple dialogs, list forms):
// the form openers ask the user's rights before showing one of them.
#pragma once

class FrameworkForm {
public:
    virtual ~FrameworkForm() = default;
};
