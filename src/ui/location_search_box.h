#pragma once

#include <QWidget>

class QLineEdit;

// The picker's search box: a white field with a pixel-style magnifier and the hint
// "search...". The box as a whole and the text input inside it each take the keyboard focus;
// while either has it the box shows a dotted frame. Enter ends the editing: the focus moves
// from the input to the box, and the text stays.
class LocationSearchBox : public QWidget {
    Q_OBJECT
public:
    static inline const QString hint = QStringLiteral("search...");

    explicit LocationSearchBox(QWidget* parent = nullptr);

    QLineEdit* field() const { return _field; }
    QString text() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect _iconRect() const;

    QLineEdit* _field;
};
