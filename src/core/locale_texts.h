#pragma once

#include "core/locale_custom.h"

// The fixed key/text pairs of both languages. `maskingExampleSite` goes inside
// `trafficMaskingDescr`, `supportContact` ends `betaVersionNotificationWindows`.
namespace LocaleTexts {
TextMap russian(const QString& maskingExampleSite, const QString& supportContact);
TextMap english(const QString& maskingExampleSite, const QString& supportContact);
}  // namespace LocaleTexts
