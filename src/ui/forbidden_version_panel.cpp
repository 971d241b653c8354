/*
 * Keeps a warning with one button in the current language: the base constructor receives the first
 * texts, and each app state change puts them again.
 */
#include "ui/forbidden_version_panel.h"

#include "models/app_state.h"

ForbiddenVersionPanel::ForbiddenVersionPanel(AppState& appState, std::function<void()> onUpdate,
                                             QWidget* parent)
    : ErrorDialog(appState, appState.localeCustom().text(TextKey::isForbiddenVersionDescr), true,
                  false,
                  QList<DialogButton>{DialogButton{appState.localeCustom().text(TextKey::update),
                                                   std::move(onUpdate)}},
                  parent) {
    // The base constructor could not reach this override, so it is called here.
    retranslate();
}

void ForbiddenVersionPanel::retranslate() {
    ErrorDialog::retranslate();
    const LocaleCustom& locale = appState().localeCustom();
    setErrorText(locale.text(TextKey::isForbiddenVersionDescr));
    setButtonLabel(0, locale.text(TextKey::update));
}
