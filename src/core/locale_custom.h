#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "core/text_key.h"

using TextMap = QHash<QString, QString>;

// Every translated text of the client in Russian and English, under short keys.
// A language is named by the identity of its map (`ruLocale()` or `enLocale()`).
class LocaleCustom {
public:
    // The two values that the deployment puts inside two texts: the example site of the traffic
    // masking explanation and the support contact at the end of the beta notice.
    explicit LocaleCustom(const QString& maskingExampleSite = {},
                          const QString& supportContact = {});

    // The text of `key` in the language in force. Code names its texts this way; every key has
    // a text in both languages.
    QString text(TextKey key) const;
    // The same for a key known only as a string: empty when the table has no such key.
    QString text(const QString& key) const;

    // Makes `locale` current if it is one of the two maps; anything else changes nothing.
    void changeLocale(const TextMap* locale);

    // "Русский", "English", or empty for a map that is neither.
    QString localeName(const TextMap* locale) const;

    const QList<const TextMap*>& locales() const { return _locales; }
    const TextMap* currentLocale() const { return _currentLocale; }
    const TextMap* ruLocale() const { return &_ruLocale; }
    const TextMap* enLocale() const { return &_enLocale; }

    static inline const QString ruName = QStringLiteral("Русский");
    static inline const QString enName = QStringLiteral("English");

private:
    TextMap _ruLocale;
    TextMap _enLocale;
    QList<const TextMap*> _locales;
    const TextMap* _currentLocale;
};
