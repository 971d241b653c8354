#pragma once

#include "core/locale_custom.h"
#include "core/text_key.h"

// The fixed key/text pairs of both languages. `maskingExampleSite` goes inside
// `trafficMaskingDescr`, `supportContact` ends `betaVersionNotificationWindows`.
namespace LocaleTexts {
TextMap russian(const QString& maskingExampleSite, const QString& supportContact);
TextMap english(const QString& maskingExampleSite, const QString& supportContact);
// The table's own string for `key`, as the maps hold it.
QString name(TextKey key);
}  // namespace LocaleTexts
