// Must compile: the log layer sees the data layer it builds on.
#include "data/IniFile.h"

int main() {
    return IniFile(QString()).path().isEmpty() ? 0 : 1;
}
