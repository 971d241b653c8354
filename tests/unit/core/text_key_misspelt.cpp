// Built only by the test TextKey.MisspeltKeyFailsToBuild, which expects the compiler to refuse
// it: a key the table lacks must stop the build rather than show an empty label.
#include "core/locale_custom.h"

QString misspeltKey(const LocaleCustom& locale) {
    return locale.text(TextKey::conect);
}
