// Must not compile: the log layer may not see the application layer.
#include "app/TFMain.h"

int main() {
    return 0;
}
