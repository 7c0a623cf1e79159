/*
 * Keeps the translator and the dictionary loader in function-local statics built on first use, so
 * they can be installed at any time. Translate answers the input itself when no translator is set
 * or the translation is blank.
 */
#include "data/Translate.h"

namespace {
std::function<QString(const QString&, TextKind)>& translatorSetting() {
    static std::function<QString(const QString&, TextKind)> translator;
    return translator;
}

std::function<void()>& loaderSetting() {
    static std::function<void()> loader;
    return loader;
}
} // namespace

QString Translate(const QString& text, TextKind kind) {
    const auto& translator = translatorSetting();
    if (!translator)
        return text;
    const QString translated = translator(text, kind);
    // A translation of only spaces, e.g. " ", falls back to the original text.
    return translated.trimmed().isEmpty() ? text : translated;
}

void SetTranslator(std::function<QString(const QString&, TextKind)> translator) {
    translatorSetting() = std::move(translator);
}

void SetDictionaryLoader(std::function<void()> loader) {
    loaderSetting() = std::move(loader);
}

void LoadSessionDictionary() {
    if (const auto& loader = loaderSetting())
        loader();
}
