#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "keys/vpn_key_import.h"
#include "keys/vpn_key_new.h"

class AppState;
class ConnectionProvider;
class VpnKeysProvider;

// What the key page knows and decides, without a widget: the two field texts, the check of the
// key text as it is typed, the hints of the empty fields, and the order of the questions asked
// before a key is saved or deleted. The page shows it and supplies the dialogs through Hooks.
class KeyPageModel : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxNameLength = 256;

    // The key icon's colour, as a meaning.
    enum class KeyIconState { none, valid, invalid };

    // What the page does for the model. A question that gets no answer counts as a no.
    struct Hooks {
        // The connected key may only change after the connection goes: true to go on.
        std::function<QCoro::Task<std::optional<bool>>()> confirmConnectedKey;
        // A key that is not the service's own; `isBase64` for a key without a subscription
        // link. Must answer true when no dialog can be shown, so that the save goes on.
        std::function<QCoro::Task<std::optional<bool>>(bool isBase64)> confirmAlienKey;
        // Shows the delete confirmation; `onDelete` runs once the user confirmed and the
        // confirmation has closed. Completes when the confirmation has closed.
        std::function<QCoro::Task<void>(std::function<void()> onDelete)> showDeleteDialog;
        // Whether the page is still on screen.
        std::function<bool()> isShown;
        // Closes the page.
        std::function<void()> close;
    };

    // `editedKey` is the list's own record of the key when editing, none when adding.
    KeyPageModel(AppState& appState, VpnKeysProvider& keys, ConnectionProvider& connection,
                 VpnKeyPtr editedKey, Hooks hooks, QObject* parent = nullptr);

    bool isEditing() const { return _editedKey != nullptr; }
    const VpnKeyPtr& editedKey() const { return _editedKey; }

    const QString& nameText() const { return _nameText; }
    const QString& keyText() const { return _keyText; }
    const VpnKeyPtr& parsedKey() const { return _parsedKey; }
    bool isKeyValid() const { return _isKeyValid; }
    bool isChecking() const { return _isChecking; }
    // Checks not yet ended, those whose result will be dropped included.
    int checksRunning() const { return _checksRunning; }
    KeyIconState keyIconState() const;

    // The hints of the empty fields: the field's own name, or "*required" after a save that
    // found the field empty.
    QString hintKeyNameText() const;
    QString hintKeyText() const;
    bool isNameRequired() const { return _nameRequired; }
    bool isKeyRequired() const { return _keyRequired; }

    // Fills the fields once the page's first frame is up: the default name when adding; the
    // key's name and text when editing, followed by a check.
    void open();

    // The user changed the name (cut to maxNameLength).
    void setNameText(const QString& text);
    // The user changed the key text: a check follows.
    void setKeyText(const QString& text);
    // The paste button with the clipboard's text: an empty clipboard changes nothing.
    void paste(const QString& clipboardText);
    void nameFocused();
    void keyFocused();

    // The check of the key field's text (`_validateVpnKey`). A check whose text has left the
    // field by the time it ends changes nothing.
    QCoro::Task<void> validateVpnKey();
    // `_saveVpnKey`: the confirmations in their order, then the key store, then the close.
    QCoro::Task<void> saveVpnKey();
    // `_removeVpnKey`: editing only.
    QCoro::Task<void> removeVpnKey();

    static inline const QString requiredHint = QStringLiteral("*required");

Q_SIGNALS:
    void changed();

private:
    // Step 3 of save and step 1 of delete: true when the page may go on.
    QCoro::Task<bool> _confirmIfConnected();

    AppState& _appState;
    VpnKeysProvider& _keys;
    ConnectionProvider& _connection;
    VpnKeyImport _import;
    VpnKeyPtr _editedKey;
    Hooks _hooks;

    QString _nameText;
    QString _keyText;
    VpnKeyPtr _parsedKey;
    bool _isKeyValid = false;
    bool _isChecking = false;
    int _checksRunning = 0;
    bool _nameRequired = false;
    bool _keyRequired = false;
};
