#pragma once

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/message_dialog.h"

class AppState;

// Warns before a key that is not the service's own is used. `buyKey` opens the purchase page and
// answers false; the second button (`continue` for a pasted key, `riskDataButton` for a foreign
// subscription link) answers true; a click beside it gives no answer.
class AlienKeyDialog : public MessageDialog {
    Q_OBJECT
public:
    AlienKeyDialog(AppState& appState, bool isBase64, QString purchasePageUrl,
                   std::function<void()> onCancel, std::function<void()> onContinue,
                   QWidget* parent = nullptr);

    bool isBase64() const { return _isBase64; }

    using MessageDialog::show;
    // Opens the warning from `from`'s window and answers true, false or none (callers treat
    // none as false). `purchasePageUrl` is opened in the browser by `buyKey`; empty: nothing is
    // opened.
    static QCoro::Task<std::optional<bool>> show(QWidget* from, AppState& appState,
                                                 QString purchasePageUrl, bool isBase64 = false);

    static constexpr double barrierOpacity = 0.75;

private:
    void _retranslate();

    AppState& _appState;
    bool _isBase64;
    QString _purchasePageUrl;
    std::function<void()> _onCancel;
    std::function<void()> _onContinue;
};
