/*
 * Forces a line edit's letters to upper case with a validator that rewrites each input and always
 * accepts it.
 */
#include "ui/UpperCase.h"

#include <QLineEdit>
#include <QValidator>

namespace {
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};
} // namespace

void ForceUpperCase(QLineEdit* box, bool on) {
    // Deletes whatever validator the box had before the new one is set.
    delete box->validator();
    box->setValidator(on ? new UpperCaseValidator(box) : nullptr);
}
