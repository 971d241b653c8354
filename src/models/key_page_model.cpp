#include "models/key_page_model.h"

#include <QPointer>
#include <QRegularExpression>

#include "connection/connection_provider.h"
#include "keys/vpn_keys_provider.h"
#include "models/app_state.h"

namespace {

// A subscription link among other words: only the link is kept. Unicode white space ends it too,
// since pasted text often carries non-breaking spaces.
const QRegularExpression& subscriptionLinkPattern() {
    // Greedy up to the first white space, so punctuation directly after a link stays part of it.
    // Text without a match is handed to the importer unchanged.
    static const QRegularExpression pattern(QStringLiteral("https://[^\\s]+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

}  // namespace

KeyPageModel::KeyPageModel(AppState& appState, VpnKeysProvider& keys,
                           ConnectionProvider& connection, VpnKeyPtr editedKey, Hooks hooks,
                           QObject* parent)
    : QObject(parent),
      _appState(appState),
      _keys(keys),
      _connection(connection),
      _import(keys.import()),
      _editedKey(std::move(editedKey)),
      _hooks(std::move(hooks)) {}

// An empty field and a running check both give no verdict; without the check test, the icon would
// turn invalid as soon as a check began.
KeyPageModel::KeyIconState KeyPageModel::keyIconState() const {
    if (_keyText.isEmpty() || _isChecking) {
        return KeyIconState::none;
    }
    return _isKeyValid ? KeyIconState::valid : KeyIconState::invalid;
}

QString KeyPageModel::hintKeyNameText() const {
    return _nameRequired ? requiredHint : _appState.localeCustom().text(TextKey::keyTitle);
}

QString KeyPageModel::hintKeyText() const {
    return _keyRequired ? requiredHint : _appState.localeCustom().text(TextKey::key);
}

void KeyPageModel::open() {
    if (!_editedKey) {
        _nameText = _appState.localeCustom().text(TextKey::myVpnKey).left(maxNameLength);
        Q_EMIT changed();
        return;
    }
    _nameText = _editedKey->title.left(maxNameLength);
    _keyText = _editedKey->subscriptionLink ? *_editedKey->subscriptionLink
                                            : _editedKey->collectVlessStaticsToBase64();
    Q_EMIT changed();
    validateVpnKey();
}

void KeyPageModel::setNameText(const QString& text) {
    const QString cut = text.left(maxNameLength);
    const bool hintBack = _nameRequired && !cut.isEmpty();
    // The comparison uses the cut text: with 256 characters stored, a 257th typed at the end gives
    // the same name, so no signal is sent.
    if (cut == _nameText && !hintBack) {
        return;
    }
    _nameText = cut;
    if (hintBack) {
        _nameRequired = false;
    }
    Q_EMIT changed();
}

void KeyPageModel::setKeyText(const QString& text) {
    _keyText = text;
    // The check notifies at once, with the outcome of the last check already cleared.
    validateVpnKey();
}

void KeyPageModel::paste(const QString& clipboardText) {
    if (clipboardText.isEmpty()) {
        return;
    }
    setKeyText(clipboardText);
}

void KeyPageModel::nameFocused() {
    if (_nameRequired) {
        _nameRequired = false;
        Q_EMIT changed();
    }
}

void KeyPageModel::keyFocused() {
    if (_keyRequired) {
        _keyRequired = false;
        Q_EMIT changed();
    }
}

QCoro::Task<void> KeyPageModel::validateVpnKey() {
    const QRegularExpressionMatch link = subscriptionLinkPattern().match(_keyText);
    if (link.hasMatch() && link.capturedLength() != _keyText.size()) {
        _keyText = link.captured(0);
    }
    const QString text = _keyText;
    _parsedKey.reset();
    _isKeyValid = false;
    _isChecking = true;
    Q_EMIT changed();

    QPointer<KeyPageModel> self(this);
    // The importer is copied: the page may close while a subscription is being fetched.
    const VpnKeyImport import = _import;
    ++_checksRunning;
    QCoro::Task<std::shared_ptr<VpnKeyNew>> check = import.extractFrom(text);
    const std::shared_ptr<VpnKeyNew> key = co_await std::move(check);
    if (self) {
        --self->_checksRunning;
    }
    if (!self || self->_keyText != text) {
        // The field changed meanwhile: the check that change started decides.
        co_return;
    }
    self->_parsedKey = key;
    if (key) {
        if (self->_editedKey) {
            // Saving then replaces the edited key in the list.
            key->id = self->_editedKey->id;
        }
        self->_isKeyValid = true;
    }
    self->_isChecking = false;
    Q_EMIT self->changed();
}

QCoro::Task<bool> KeyPageModel::_confirmIfConnected() {
    // By id: a refresh of the connected key, while the page is open, connects a newer record of
    // it than the one the page was opened with.
    const VpnKeyPtr connected = _connection.currentKey();
    if (_connection.state() == ConnectionProviderState::disconnect || !_editedKey || !connected ||
        connected->id != _editedKey->id) {
        co_return true;
    }
    if (!_hooks.confirmConnectedKey) {
        co_return false;
    }
    QCoro::Task<std::optional<bool>> question = _hooks.confirmConnectedKey();
    const std::optional<bool> answer = co_await std::move(question);
    co_return answer.value_or(false);
}

QCoro::Task<void> KeyPageModel::saveVpnKey() {
    if (!_isKeyValid || !_parsedKey) {
        co_return;
    }
    const bool nameEmpty = _nameText.isEmpty();
    const bool keyEmpty = _keyText.isEmpty();
    if (nameEmpty || keyEmpty) {
        _nameRequired = _nameRequired || nameEmpty;
        _keyRequired = _keyRequired || keyEmpty;
        Q_EMIT changed();
        co_return;
    }
    // Held here: the dialogs below give the user no way to change the key field, and the key
    // saved must be the one that was checked.
    const VpnKeyPtr key = _parsedKey;
    QPointer<KeyPageModel> self(this);

    const bool goOn = co_await _confirmIfConnected();
    if (!self || !goOn) {
        co_return;
    }
    if (self->_hooks.isShown && !self->_hooks.isShown()) {
        co_return;
    }

    std::optional<bool> confirmAs;  // the isBase64 of the question, when one is asked
    if (!key->subscriptionLink) {
        confirmAs = true;
    } else if (!VpnKeyImport::isTalvoKey(*key->subscriptionLink)) {
        confirmAs = false;
    }
    if (confirmAs && self->_hooks.confirmAlienKey) {
        QCoro::Task<std::optional<bool>> question = self->_hooks.confirmAlienKey(*confirmAs);
        const std::optional<bool> answer = co_await std::move(question);
        if (!self || !answer.value_or(false)) {
            co_return;
        }
    }

    // A record of its own: the checked key stays as it was checked, whatever the store does
    // with the saved one.
    auto saved = std::make_shared<VpnKeyNew>(*key);
    saved->title = self->_nameText;
    if (self->_editedKey) {
        self->_keys.changeKey(std::move(saved));
    } else {
        self->_keys.addKey(std::move(saved));
    }
    if (self->_hooks.close) {
        self->_hooks.close();
    }
}

QCoro::Task<void> KeyPageModel::removeVpnKey() {
    if (!_editedKey) {
        co_return;
    }
    QPointer<KeyPageModel> self(this);
    const bool goOn = co_await _confirmIfConnected();
    if (!self || !goOn || !self->_hooks.showDeleteDialog) {
        co_return;
    }
    // The callback gets its own hold on the key and a plain pointer to the store, so the deletion
    // works even if the page has gone. The store must outlive the dialog.
    const VpnKeyPtr edited = self->_editedKey;
    VpnKeysProvider* keys = &self->_keys;
    // Built before the co_await: g++ 12 destroys some temporaries of an awaited expression
    // twice.
    std::function<void()> onDelete = [self, keys, edited] {
        keys->deleteKey(*edited);
        if (self && self->_hooks.close) {
            self->_hooks.close();
        }
    };
    QCoro::Task<void> dialog = self->_hooks.showDeleteDialog(std::move(onDelete));
    // The deletion happens inside the callback, so the end of this wait does not tell whether the
    // user confirmed.
    co_await std::move(dialog);
}
