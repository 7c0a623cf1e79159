// Text boxes whose letters are forced to upper case as they are typed.
#pragma once

class QLineEdit;

//! Forces `box`'s letters to upper case (`on`), or takes them as typed.
void ForceUpperCase(QLineEdit* box, bool on);
