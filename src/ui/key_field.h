#pragma once

#include <QLineEdit>

// The key page's key field. Keys and base64 blocks can run to megabytes, and a line edit lays
// out its whole line on every change: such a text would hold the window for seconds on the
// paste and again on every key press after it. So a text longer than headLength shows only its
// head and an ellipsis, and that view is read-only: the head stands for the whole text, which
// cannot be edited in place. Any edit of a shortened view applies to the whole text: a deletion
// (Backspace, Delete, cut) clears it, a typed character replaces it, a paste replaces it by the
// clipboard's text, and copying copies all of it. Shorter texts edit as in any line edit; a
// keyboard or menu paste that would make one longer than headLength goes to the shortened view
// at once instead of through the slow layout.
class KeyField : public QLineEdit {
    Q_OBJECT
public:
    // Enough characters to see what kind of text it is, few enough to lay out at once.
    static constexpr qsizetype headLength = 4096;
    static inline const QString ellipsis = QStringLiteral("\u2026");

    explicit KeyField(QWidget* parent = nullptr);

    // The whole text, however much of it is on show.
    QString wholeText() const;
    // Shows `text`, only its head when it is longer than headLength. Emits nothing.
    void setWholeText(const QString& text);
    // The field shows only the head of its text.
    bool isShortened() const { return !_whole.isEmpty(); }

Q_SIGNALS:
    // The user changed the text: edited in place, or a shortened view replaced or cleared.
    void wholeTextEdited(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void _replaceWhole(const QString& text);
    void _paste();
    void _copyWhole();

    // Held only while the view is shortened (so never empty then); otherwise the line edit's
    // own text is the whole.
    QString _whole;
};
