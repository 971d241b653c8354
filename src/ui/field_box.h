#pragma once

#include <QWidget>

class QLineEdit;
class QTimer;

// The box around a text field of the key page. The box itself can hold the keyboard focus
// without editing (the dotted rectangle shows it); Enter or Select on the focused box puts the
// caret into the field after a short pause, and Enter in the field hands the focus back to the
// box. A sunken white surface, like the fields of the rest of the retro look.
class FieldBox : public QWidget {
    Q_OBJECT
public:
    // The field (and an optional widget at its right end) are laid out inside; the box takes
    // them as children.
    FieldBox(QLineEdit* field, QWidget* trailing, QWidget* parent = nullptr);

    QLineEdit* field() const { return _field; }

    // How long after Enter on the box the caret arrives in the field.
    static constexpr int caretDelayMs = 100;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLineEdit* _field;
    QTimer* _caretTimer;
};
