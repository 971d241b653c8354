#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include "ui/kit/bevel_panel.h"

class MyButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The look every message dialog shares: a grey retro window with a dark-blue title bar (an
// optional picture and a one-line title cut with an ellipsis), the body text centred in
// "robotoMono" (a scrollable body keeps its scrollbar visible), and the grey buttons one under
// the other. The title is also the dialog's accessible name.
class MessageDialog : public BevelPanel {
    Q_OBJECT
public:
    enum class Body { plain, elidedLine, scrollable };

    explicit MessageDialog(Body body, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return _title; }
    // An empty path: no picture.
    void setTitlePicture(const QString& assetPath);
    QString titlePicture() const { return _titlePicture; }

    void setBodyText(const QString& text);
    QString bodyText() const { return _bodyText; }

    // Adds a grey button under the others and returns it (owned by the dialog).
    MyButton* addButton(const QString& label);
    QList<MyButton*> buttons() const { return _buttons; }

    // Whether the body shows its scrollbar (only the scrollable body has one).
    QScrollArea* scrollArea() const { return _scrollArea; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _applySizes();
    void _updateTitleText();

    Body _body;
    QString _title;
    QString _titlePicture;
    QString _bodyText;
    QWidget* _titleBar;
    QLabel* _titlePictureLabel;
    QLabel* _titleLabel;
    QLabel* _bodyLabel;
    QScrollArea* _scrollArea = nullptr;
    QVBoxLayout* _buttonColumn;
    QList<MyButton*> _buttons;
};
