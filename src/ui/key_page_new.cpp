/*
 * Builds the page for adding or editing a key and keeps its widgets in step with a KeyPageModel.
 * Typing, pasting, focus changes and button clicks go to the model; its changed signal, like that
 * of the app state, leads to _redraw, which writes texts, hints, icon colour and button states
 * back into the widgets. The model reaches the page only through the functions made in _hooks,
 * which show dialogs, tell whether the page is open and close it. The fields stay empty until the
 * header has had its first frame, when the model is opened.
 */
#include "ui/key_page_new.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "connection/connection_provider.h"
#include "core/deployment_settings.h"
#include "keys/vpn_keys_provider.h"
#include "models/app_state.h"
#include "ui/alien_key_dialog.h"
#include "ui/change_connected_key_dialog.h"
#include "ui/delete_key_dialog.h"
#include "ui/field_box.h"
#include "ui/key_field.h"
#include "ui/kit/after_first_frame.h"
#include "ui/kit/app_fonts.h"
#include "ui/kit/fill_background.h"
#include "ui/kit/kit_colors.h"
#include "ui/kit/my_button.h"
#include "ui/kit/my_button_b.h"
#include "ui/kit/page_header.h"
#include "ui/kit/pictures.h"
#include "ui/kit/size_factor.h"
#include "ui/navigator.h"
#include "ui/paste_button.h"
#include "ui/qr_adding_key_screen.h"

namespace {

const QString keyPicture = QStringLiteral("assets/keys.webp");
const QString cornerPicture = QStringLiteral("assets/cyber_talvo.webp");

// The key at the field's right end, in the colour of the last check (nothing while none).
class KeyIcon : public QWidget {
public:
    // The icon takes no mouse events, so a click on it lands on the widget beneath.
    explicit KeyIcon(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // _redraw passes the colour on every run, so an unchanged one costs no repaint.
    void setColour(const QColor& colour) {
        if (colour != _colour) {
            _colour = colour;
            update();
        }
    }

    QSize sizeHint() const override {
        const int side = scaledPixels(this, 0.045);
        return {side, side};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A fully transparent colour means there is no outcome to show. It is also the starting
        // value, so nothing is loaded or drawn before the first check.
        if (_colour.alpha() == 0) {
            return;
        }
        // The picture is loaded in device pixels to stay sharp: an icon of 20 by 20 at a ratio of
        // 2 asks for 40 by 40. Marking the tinted image with the same ratio brings it back to 20
        // by 20 when it is drawn.
        const qreal ratio = devicePixelRatioF();
        QPixmap shape = loadPicture(keyPicture, size() * ratio);
        if (shape.isNull()) {
            return;
        }
        // The picture's outline, filled with the colour of the outcome.
        QImage tinted = shape.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&tinted);
        // SourceIn keeps the alpha of what is already in the image and takes the colour from the
        // fill, so the transparent surroundings stay transparent and the smooth edges survive.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), _colour);
        // This painter must let go of the image before the image is changed and drawn by the next
        // one.
        tint.end();
        tinted.setDevicePixelRatio(ratio);
        QPainter painter(this);
        const QSizeF logical = tinted.deviceIndependentSize();
        // Centred by its logical size, since the loaded picture may not fill the square in both
        // directions.
        painter.drawImage(
            QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), tinted);
    }

private:
    QColor _colour = Qt::transparent;
};

QLabel* whiteLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(AppFonts::talvo(sizeFactor(parent) * 0.028));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, KitColors::white);
    label->setPalette(palette);
    // One line: a long translation is cut rather than pushing the fields down.
    label->setWordWrap(false);
    // With an ignored width the text has no say in the page's minimum width; the layout decides
    // how much room the label gets.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// One line in the "talvo" face: a translation too long for the width gets a smaller size
// rather than being cut.
void fitLabel(QLabel* label, const QString& text, int width) {
    // The search starts from the largest size on every call, so a label shrunk on a narrow page
    // grows again on a wide one. With a size factor of 1000 it goes from 28 down in steps of 0.5
    // until the text fits or 16 is reached; a text too wide even then is cut.
    const double largest = sizeFactor(label) * 0.028;
    const double smallest = sizeFactor(label) * 0.016;
    double size = largest;
    while (size > smallest && QFontMetrics(AppFonts::talvo(size)).horizontalAdvance(text) > width) {
        size -= 0.5;
    }
    label->setFont(AppFonts::talvo(size));
    label->setText(text);
}

// A plain line edit unless the caller names another field type; the key field uses this to get a
// KeyField with the same look.
template <typename Field = QLineEdit>
Field* textField(QWidget* parent) {
    auto* field = new Field(parent);
    field->setFont(AppFonts::robotoMono(sizeFactor(parent) * 0.026));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, KitColors::white);
    palette.setColor(QPalette::Text, KitColors::black);
    field->setPalette(palette);
    return field;
}

// Text and colour are set only when they differ, because this runs on every redraw and each setter
// would make the field update itself.
void setHint(QLineEdit* field, const QString& text, const QColor& colour) {
    if (field->placeholderText() != text) {
        field->setPlaceholderText(text);
    }
    QPalette palette = field->palette();
    if (palette.color(QPalette::PlaceholderText) != colour) {
        palette.setColor(QPalette::PlaceholderText, colour);
        field->setPalette(palette);
    }
}

// Wraps an answer known beforehand in the task type the hook has to return. The answer is a
// by-value parameter, so it lives in the coroutine's own frame.
QCoro::Task<std::optional<bool>> answerNow(std::optional<bool> answer) {
    co_return answer;
}

}  // namespace

// _hooks() runs here while the page is still being built. That works because it reads no member
// and only stores lambdas that use the page later, when the model calls them.
KeyPageNew::KeyPageNew(AppState& appState, VpnKeysProvider& keys, ConnectionProvider& connection,
                       const DeploymentSettings& settings, VpnKeyPtr editedKey, QWidget* parent)
    : QWidget(parent),
      _appState(appState),
      _keys(keys),
      _connection(connection),
      _settings(settings),
      _model(appState, keys, connection, std::move(editedKey), _hooks()) {
    const int margin = scaledPixels(this, 0.04);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new PageHeader(this);
    _close = _header->closeButton();
    // Scanning a code is offered only when adding. In editing _qr stays null, so code that uses it
    // has to check first.
    if (!_model.isEditing()) {
        _qr = new MyButtonB(MyButtonB::qrPath, QString(), _header);
        _header->addButton(_qr);
        connect(_qr, &QAbstractButton::clicked, this, &KeyPageNew::_openQrScreen);
    }
    connect(_close, &QAbstractButton::clicked, this, &KeyPageNew::_closePage);
    column->addWidget(_header);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(margin, margin / 2, margin, 0);
    body->setSpacing(scaledPixels(this, 0.015));

    _nameLabel = whiteLabel(this);
    body->addWidget(_nameLabel);
    _nameField = textField(this);
    _nameField->setMaxLength(static_cast<int>(KeyPageModel::maxNameLength));
    _nameBox = new FieldBox(_nameField, nullptr, this);
    body->addWidget(_nameBox);
    body->addSpacing(margin / 2);

    _keyLabel = whiteLabel(this);
    body->addWidget(_keyLabel);
    // The field shows only the head of a huge text; the model always holds all of it.
    _keyField = textField<KeyField>(this);
    _keyIcon = new KeyIcon(this);
    _keyBox = new FieldBox(_keyField, _keyIcon, this);
    _paste = new PasteButton([this] { _pasteFromClipboard(); }, this);
    auto* keyRow = new QHBoxLayout();
    keyRow->setSpacing(scaledPixels(this, 0.015));
    keyRow->addWidget(_keyBox, 1);
    keyRow->addWidget(_paste);
    body->addLayout(keyRow);
    body->addSpacing(margin / 2);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(scaledPixels(this, 0.02));
    // The counterpart of the QR button: it exists only when editing and _delete is null otherwise.
    // It keeps a fixed size, set in _redraw once its label is known, and save takes the rest of
    // the row.
    if (_model.isEditing()) {
        _delete = new MyButton(QString(), KitColors::grey, this);
        _delete->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        buttons->addWidget(_delete);
        connect(_delete, &QAbstractButton::clicked, this, [this] { _model.removeVpnKey(); });
    }
    _save = new MyButton(QString(), KitColors::grey, this);
    buttons->addWidget(_save, 1);
    connect(_save, &QAbstractButton::clicked, this, [this] { _model.saveVpnKey(); });
    body->addLayout(buttons);
    body->addStretch(1);
    column->addLayout(body, 1);

    auto* pictureRow = new QHBoxLayout();
    pictureRow->setContentsMargins(0, 0, margin, margin);
    pictureRow->addStretch(1);
    _picture = new QLabel(this);
    const int side = scaledPixels(this, 0.3);
    // Loaded in device pixels and then marked with the ratio, so the label shows it at the logical
    // side length without blurring.
    QPixmap corner = loadPicture(cornerPicture, QSize(side, side) * devicePixelRatioF());
    corner.setDevicePixelRatio(devicePixelRatioF());
    _picture->setPixmap(corner);
    _picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    pictureRow->addWidget(_picture);
    column->addLayout(pictureRow);

    // Tab walks box, field, box, field, paste, buttons, as they stand on the page.
    setTabOrder(_nameBox, _nameField);
    // Each call puts its second widget right after its first, so the pairs have to be chained in
    // this order.
    setTabOrder(_nameField, _keyBox);
    setTabOrder(_keyBox, _keyField);
    setTabOrder(_keyField, _paste);

    // textEdited is emitted for the user's edits but not for setText, so a text that _redraw
    // writes into the field does not come back to the model as an edit. wholeTextEdited keeps the
    // same rule for the key field.
    connect(_nameField, &QLineEdit::textEdited, this,
            [this](const QString& text) { _model.setNameText(text); });
    connect(_keyField, &KeyField::wholeTextEdited, this,
            [this](const QString& text) { _model.setKeyText(text); });
    // The fields' focus events are seen through eventFilter, which passes them to the model.
    _nameField->installEventFilter(this);
    _keyField->installEventFilter(this);
    // The fields are filled once the page is on screen.
    afterFirstFrame(_header, this, [this] { _model.open(); });
    // The work handed over above runs from the event loop, after this constructor has returned, so
    // these connections are in place when the model opens and its changes reach _redraw.
    connect(&_model, &KeyPageModel::changed, this, &KeyPageNew::_redraw);
    connect(&_appState, &AppState::changed, this, &KeyPageNew::_redraw);
    // Gives the labels, buttons and accessible names their texts for the first frame, before the
    // model is opened.
    _redraw();
}

KeyPageNew* KeyPageNew::open(Navigator& navigator, AppState& appState, VpnKeysProvider& keys,
                             ConnectionProvider& connection, const DeploymentSettings& settings,
                             std::optional<QString> keyId) {
    VpnKeyPtr edited;
    if (keyId) {
        // An id that is no longer in the list ends here, before a page is made. Without an id the
        // key stays null, which is how the page is told to add one.
        edited = keys.keyWithId(*keyId);
        if (!edited) {
            return nullptr;
        }
    }
    auto* page = new KeyPageNew(appState, keys, connection, settings, std::move(edited));
    navigator.push(page);
    return page;
}

// The lambdas hold the bare page pointer. They are handed to _model, a member of the page.
KeyPageModel::Hooks KeyPageNew::_hooks() {
    // None of these is a coroutine itself: each hands its values to a dialog's own coroutine,
    // which outlives this page if it has to.
    KeyPageModel::Hooks hooks;
    hooks.confirmConnectedKey = [this] {
        return showChangeConnectedKeyDialog(this, _appState, _connection);
    };
    hooks.confirmAlienKey = [this](bool isBase64) {
        if (!Navigator::of(this)) {
            // Nothing to ask with: the save goes on.
            return answerNow(true);
        }
        return AlienKeyDialog::show(this, _appState, _settings.purchasePageUrl.value_or(QString()),
                                    isBase64);
    };
    hooks.showDeleteDialog = [this](std::function<void()> onDelete) {
        return DeleteKeyDialog::show(this, _appState, std::move(onDelete));
    };
    hooks.isShown = [this] { return _isShown(); };
    hooks.close = [this] { _closePage(); };
    return hooks;
}

// Also false while the page belongs to no navigator, as before it is pushed.
bool KeyPageNew::_isShown() const {
    const Navigator* navigator = Navigator::of(this);
    return navigator && navigator->isOpen(this);
}

void KeyPageNew::_closePage() {
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->popIfTop(this);
    }
}

void KeyPageNew::_openQrScreen() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !_isShown()) {
        return;
    }
    // In this page's place: closing the QR screen leads back to where the key page came from.
    AppState& appState = _appState;
    VpnKeysProvider& keys = _keys;
    const DeploymentSettings& settings = _settings;
    // Closing may end this page's life, so everything needed afterwards was copied into locals
    // above. No member may be used from here on.
    _closePage();
    QrAddingKeyScreen::open(*navigator, appState, keys, settings);
}

// The text goes to the model rather than into the field; the field gets it from _redraw when the
// model reports the change.
void KeyPageNew::_pasteFromClipboard() {
    _model.paste(QApplication::clipboard()->text());
}

QColor KeyPageNew::keyIconColour() const {
    switch (_model.keyIconState()) {
        case KeyPageModel::KeyIconState::valid:
            return validColour;
        case KeyPageModel::KeyIconState::invalid:
            return invalidColour;
        case KeyPageModel::KeyIconState::none:
            break;
    }
    // Transparent makes KeyIcon draw nothing, which covers both an empty field and a check still
    // running.
    return Qt::transparent;
}

QColor KeyPageNew::nameHintColour() const {
    return _model.isNameRequired() ? requiredColour : hintColour;
}

QColor KeyPageNew::keyHintColour() const {
    return _model.isKeyRequired() ? requiredColour : hintColour;
}

// Brings every widget in line with the model and the locale. It may run at any time and
// repeatedly, so it must not disturb a field the user is typing in.
void KeyPageNew::_redraw() {
    const LocaleCustom& locale = _appState.localeCustom();
    const QString nameLabel = locale.text(TextKey::enterKeyName);
    const QString keyLabel = locale.text(TextKey::pasteKey);
    // The width between the side margins, with the same 0.04 the constructor uses for them: a page
    // 400 wide with margins of 16 leaves 368. The two places must change together.
    const int labelWidth = width() - 2 * scaledPixels(this, 0.04);
    fitLabel(_nameLabel, nameLabel, labelWidth);
    fitLabel(_keyLabel, keyLabel, labelWidth);
    // The fields are named by their labels, as a screen reader user sees them.
    _nameField->setAccessibleName(nameLabel);
    _nameBox->setAccessibleName(nameLabel);
    _keyField->setAccessibleName(keyLabel);
    _keyBox->setAccessibleName(keyLabel);
    if (_qr) {
        _qr->setAccessibleName(locale.text(TextKey::qrCode));
    }
    _close->setAccessibleName(locale.text(TextKey::close));
    _paste->setAccessibleName(locale.text(TextKey::paste));
    const QString save = locale.text(TextKey::save);
    _save->setLabel(save);
    _save->setAccessibleName(save);
    if (_delete) {
        const QString remove = locale.text(TextKey::deleteButton);
        _delete->setLabel(remove);
        _delete->setAccessibleName(remove);
        // Measured after the label is set, since the size hint depends on it. A short word still
        // gets the minimum width.
        _delete->setFixedSize(std::max(_delete->sizeHint().width(), scaledPixels(this, 0.2)),
                              _delete->sizeHint().height());
    }

    // After a key press the model already holds the field's text, so nothing is written. An
    // unconditional setText would move the cursor to the end and drop the undo history at every
    // character.
    if (_nameField->text() != _model.nameText()) {
        _nameField->setText(_model.nameText());
    }
    // Compared by the whole text, not by what is on show: a key of 10000 characters shows only its
    // head and an ellipsis, which would never equal the model's text and would be set again on
    // every redraw.
    if (_keyField->wholeText() != _model.keyText()) {
        _keyField->setWholeText(_model.keyText());
        // A long key shows its beginning, where its kind can be seen.
        _keyField->setCursorPosition(0);
    }
    setHint(_nameField, _model.hintKeyNameText(), nameHintColour());
    setHint(_keyField, _model.hintKeyText(), keyHintColour());
    // The header knows the icon only as a QWidget because KeyIcon is local to this source; the
    // constructor puts nothing else there, so the cast holds.
    static_cast<KeyIcon*>(_keyIcon)->setColour(keyIconColour());
    // A hidden button takes no room in the row, so the key box widens as soon as there is a key
    // text.
    _paste->setVisible(_model.keyText().isEmpty());
    _save->setLoading(_model.isChecking());
}

bool KeyPageNew::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == _nameField) {
            _model.nameFocused();
        } else if (watched == _keyField) {
            _model.keyFocused();
        }
    }
    // The event is only observed and always passed on, so the fields still handle their focus
    // themselves.
    return QWidget::eventFilter(watched, event);
}

void KeyPageNew::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The labels are fitted to the page's width, so a new width needs a new fit.
    _redraw();
}

void KeyPageNew::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A plain widget paints no background of its own as a child, so without this whatever lies
    // behind the page would show through.
    painter.fillRect(rect(), KitColors::darkBlue);
}
