#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

#include "keys/vpn_key_new.h"
#include "models/key_page_model.h"

class PageHeader;
class AppState;
class ConnectionProvider;
class DeploymentSettings;
class FieldBox;
class KeyField;
class MyButton;
class MyButtonB;
class Navigator;
class PasteButton;
class QLabel;
class QLineEdit;
class VpnKeysProvider;

// The full-window page on which the user adds a key, or edits or deletes one: a name, the key
// text checked as it is typed (the key icon's colour tells the outcome), the paste button while
// the key field is empty, and save (and delete when editing). What it decides lives in
// KeyPageModel; the page shows it and asks the questions the model needs.
class KeyPageNew : public QWidget {
    Q_OBJECT
public:
    // `editedKey` is a key of the list to edit, or none to add one.
    KeyPageNew(AppState& appState, VpnKeysProvider& keys, ConnectionProvider& connection,
               const DeploymentSettings& settings, VpnKeyPtr editedKey, QWidget* parent = nullptr);

    // Pushes the page: for the key with id `keyId`, or for a new key without one. Gives the
    // page, or null when the key is no longer in the list.
    static KeyPageNew* open(Navigator& navigator, AppState& appState, VpnKeysProvider& keys,
                            ConnectionProvider& connection, const DeploymentSettings& settings,
                            std::optional<QString> keyId = std::nullopt);

    KeyPageModel& model() { return _model; }

    QLabel* nameLabel() const { return _nameLabel; }
    QLabel* keyLabel() const { return _keyLabel; }
    QLineEdit* nameField() const { return _nameField; }
    KeyField* keyField() const { return _keyField; }
    FieldBox* nameBox() const { return _nameBox; }
    FieldBox* keyBox() const { return _keyBox; }
    PasteButton* pasteButton() const { return _paste; }
    // Null when editing.
    MyButtonB* qrButton() const { return _qr; }
    MyButtonB* closeButton() const { return _close; }
    MyButton* saveButton() const { return _save; }
    // Null when adding.
    MyButton* deleteButton() const { return _delete; }
    // Transparent while the field is empty or a check runs; green for a key, red for none.
    QColor keyIconColour() const;
    // The colour of the hints of the empty fields.
    QColor nameHintColour() const;
    QColor keyHintColour() const;

    static inline const QColor validColour{0x00, 0xBC, 0x4B};
    static inline const QColor invalidColour{0xFF, 0x00, 0x00};
    static inline const QColor hintColour{0x7E, 0x7E, 0x7E};
    static inline const QColor requiredColour{0xFF, 0x00, 0x00};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    KeyPageModel::Hooks _hooks();
    void _redraw();
    void _pasteFromClipboard();
    void _openQrScreen();
    void _closePage();
    bool _isShown() const;

    AppState& _appState;
    VpnKeysProvider& _keys;
    ConnectionProvider& _connection;
    const DeploymentSettings& _settings;
    KeyPageModel _model;

    PageHeader* _header;
    MyButtonB* _qr = nullptr;
    MyButtonB* _close;
    QLabel* _nameLabel;
    QLabel* _keyLabel;
    QLineEdit* _nameField;
    KeyField* _keyField;
    FieldBox* _nameBox;
    FieldBox* _keyBox;
    QWidget* _keyIcon;
    PasteButton* _paste;
    MyButton* _save;
    MyButton* _delete = nullptr;
    QLabel* _picture;
};
