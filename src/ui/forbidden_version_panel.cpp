/*
 * Reuses the warning form with closeOnButton false, so a click only runs the callback, and reloads
 * its own texts along with the title.
 */
#include "ui/forbidden_version_panel.h"

#include "models/app_state.h"

ForbiddenVersionPanel::ForbiddenVersionPanel(AppState& appState, std::function<void()> onUpdate,
                                             QWidget* parent)
    : ErrorDialog(appState, appState.localeCustom().text(QStringLiteral("isForbiddenVersionDescr")),
                  true, false,
                  QList<DialogButton>{DialogButton{
                      appState.localeCustom().text(QStringLiteral("update")), std::move(onUpdate)}},
                  parent) {
    // The base constructor's call could not reach this override, so it is repeated here.
    retranslate();
}

void ForbiddenVersionPanel::retranslate() {
    ErrorDialog::retranslate();
    const LocaleCustom& locale = appState().localeCustom();
    setErrorText(locale.text(QStringLiteral("isForbiddenVersionDescr")));
    setButtonLabel(0, locale.text(QStringLiteral("update")));
}
