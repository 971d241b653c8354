/*
 * Builds both language maps once and answers each lookup from the one that _currentLocale points
 * to.
 */
#include "core/locale_custom.h"

#include "core/locale_texts.h"

// _locales and _currentLocale hold addresses of this object's own maps, so the maps must be
// declared, and thus built, before them. Russian is the starting language.
LocaleCustom::LocaleCustom(const QString& maskingExampleSite, const QString& supportContact)
    : _ruLocale(LocaleTexts::russian(maskingExampleSite, supportContact)),
      _enLocale(LocaleTexts::english(maskingExampleSite, supportContact)),
      _locales{&_ruLocale, &_enLocale},
      _currentLocale(&_ruLocale) {}

QString LocaleCustom::text(TextKey key) const {
    return _currentLocale->value(LocaleTexts::name(key));
}

QString LocaleCustom::text(const QString& key) const {
    return _currentLocale->value(key);
}

void LocaleCustom::changeLocale(const TextMap* locale) {
    // Compared by address: a map with equal contents is still not one of the two.
    if (locale == &_ruLocale || locale == &_enLocale) {
        _currentLocale = locale;
    }
}

QString LocaleCustom::localeName(const TextMap* locale) const {
    if (locale == &_ruLocale) {
        return ruName;
    }
    if (locale == &_enLocale) {
        return enName;
    }
    return {};
}
