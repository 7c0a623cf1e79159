#include "lang/SessionTranslation.h"

#include "lang/LanguageDictionary.h"
#include "lang/ScreenTranslation.h"

void StartSessionTranslation(const QList<QObject*>& screens) {
    LoadDictionary();
    for (QObject* screen : screens)
        TranslateScreen(screen);
}
