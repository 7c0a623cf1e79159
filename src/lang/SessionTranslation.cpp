/*
 * Connects the sign-in's dictionary load to LoadDictionary and translates the given screens one
 * after another.
 */
#include "lang/SessionTranslation.h"

#include "data/Translate.h"
#include "lang/LanguageDictionary.h"
#include "lang/ScreenTranslation.h"

void InstallSessionTranslation() {
    SetDictionaryLoader(&LoadDictionary);
}

void TranslateSessionScreens(const QList<QObject*>& screens) {
    for (QObject* screen : screens)
        TranslateScreen(screen);
}
