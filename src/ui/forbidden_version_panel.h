#pragma once

#include <functional>

#include "ui/error_dialog.h"

// The warning panel of the forbidden-version layer: `isForbiddenVersionDescr` and one `update`
// button that runs `onUpdate` and leaves the panel in place. It is placed into its layer
// directly, not opened as a dialog, so it never closes.
class ForbiddenVersionPanel : public ErrorDialog {
    Q_OBJECT
public:
    ForbiddenVersionPanel(AppState& appState, std::function<void()> onUpdate,
                          QWidget* parent = nullptr);

protected:
    void retranslate() override;
};
