/*
 * Keeps a line edit responsive with very long keys by storing the full text in _whole and showing
 * a cut, read-only head. setWholeText picks between the plain and the shortened view, and the
 * other methods learn the current one from isShortened. User edits reach listeners by two routes:
 * textEdited while the text is shown in full, _replaceWhole when a whole text is put in place at
 * once.
 */
#include "ui/key_field.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace {

// The two key tests catch Backspace and Delete under any modifier, and the sequences add platform
// shortcuts on other keys.
bool isDeletion(QKeyEvent* event) {
    return event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
           event->matches(QKeySequence::Delete) || event->matches(QKeySequence::Backspace) ||
           event->matches(QKeySequence::DeleteStartOfWord) ||
           event->matches(QKeySequence::DeleteEndOfWord) ||
           event->matches(QKeySequence::DeleteEndOfLine) ||
           event->matches(QKeySequence::DeleteCompleteLine);
}

// A key press that types text, as a line edit would insert it (AltGr arrives as Ctrl+Alt on
// some systems).
bool typesText(QKeyEvent* event) {
    const QString typed = event->text();
    // Enter, Tab and Escape carry control characters or no text, so they fail here and keep their
    // usual handling.
    if (typed.isEmpty() || !typed.at(0).isPrint()) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    return !control || (modifiers & Qt::AltModifier);
}

}  // namespace

KeyField::KeyField(QWidget* parent) : QLineEdit(parent) {
    // Keys and base64 blocks run far past the line edit's usual limit.
    setMaxLength(std::numeric_limits<int>::max());
    // textEdited stays silent on setText, so filling the field from code is not reported as a
    // user's edit.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!isShortened()) {
            Q_EMIT wholeTextEdited(text);
        }
    });
}

QString KeyField::wholeText() const {
    return isShortened() ? _whole : text();
}

// A text of exactly 4096 characters is shown in full and stays editable; one of 4097 is cut. The
// empty text takes the first branch, which is what lets an empty _whole mean "not shortened".
void KeyField::setWholeText(const QString& text) {
    if (text.size() <= headLength) {
        _whole.clear();
        setReadOnly(false);
        setText(text);
        return;
    }
    _whole = text;
    setReadOnly(true);
    qsizetype head = headLength;
    if (text.at(head - 1).isHighSurrogate()) {
        // Never half a character.
        --head;
    }
    setText(text.left(head) + ellipsis);
}

void KeyField::_replaceWhole(const QString& text) {
    setWholeText(text);
    if (!isShortened()) {
        end(false);
    }
    // Emitted last, so a listener that calls wholeText() already gets the new text.
    Q_EMIT wholeTextEdited(text);
}

void KeyField::_copyWhole() {
    QApplication::clipboard()->setText(wholeText());
}

void KeyField::_paste() {
    const QString clip = QApplication::clipboard()->text();
    if (isShortened()) {
        if (!clip.isEmpty()) {
            _replaceWhole(clip);
        }
        return;
    }
    // With 4000 characters in the field, a clip of 96 takes the normal paste and one of 97 does
    // not. A selection is not subtracted, which is harmless: if the result fits after all,
    // setWholeText still shows it in full.
    if (text().size() + clip.size() <= headLength) {
        paste();
        return;
    }
    QString whole = text();
    if (hasSelectedText()) {
        whole.replace(selectionStart(), selectionLength(), clip);
    } else {
        whole.insert(cursorPosition(), clip);
    }
    _replaceWhole(whole);
}

void KeyField::keyPressEvent(QKeyEvent* event) {
    // Tested before the view is considered, because a long paste into a short text must also avoid
    // the line edit's own paste.
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        _paste();
        return;
    }
    if (!isShortened()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        // Cut is tested before deletion, since Shift+Delete means cut on some platforms and would
        // otherwise clear the key without copying it. The copy precedes the clearing, which drops
        // _whole.
        _copyWhole();
    } else if (event->matches(QKeySequence::Cut)) {
        event->accept();
        _copyWhole();
        _replaceWhole(QString());
    } else if (isDeletion(event)) {
        event->accept();
        _replaceWhole(QString());
    } else if (typesText(event)) {
        event->accept();
        _replaceWhole(event->text());
    } else {
        // Moving, selecting, Enter: as in any read-only field.
        QLineEdit::keyPressEvent(event);
    }
}

// popup() returns at once, so the menu has to outlive this call and deletes itself on closing.
// Actions are found by object name because their labels are translated.
void KeyField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The standard actions copy and paste through the shown text; these go through the whole.
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        if (name == QLatin1String("edit-paste")) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, &KeyField::_paste);
        } else if (isShortened() && name == QLatin1String("edit-copy")) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            // The standard copy action is disabled without a selection, but here it copies the
            // whole text and needs none.
            action->setEnabled(true);
            connect(action, &QAction::triggered, this, &KeyField::_copyWhole);
        }
    }
    menu->popup(event->globalPos());
    event->accept();
}
