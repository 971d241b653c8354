#pragma once

#include <QString>
#include <QWidget>

class MyButtonC;
class QLabel;

// The dialogs' retro title bar: a dark-blue bar of fixed height, the title in white centred
// between the close box on the right and a hidden twin of it on the left (it keeps the title in
// the middle and is never shown), and, where a dialog has one, a small picture before the
// title. Without a picture the title takes the whole middle and is cut short with an ellipsis
// when it does not fit; with one, picture and title stand together in the middle.
class DialogFrame : public QWidget {
    Q_OBJECT
public:
    struct Look {
        double heightFraction;
        double titleFontFraction;
        double closeFraction;
        bool closePadded = false;
        int sideMargin = 0;  // left and right, in pixels
        int spacing = -1;    // between the parts, in pixels; -1 takes the style's
        QString picture{};   // none when empty
        double pictureFraction = 0;
    };

    DialogFrame(const Look& look, QWidget* parent);

    void setTitle(const QString& title);
    QString title() const { return _titleText; }
    MyButtonC* closeButton() const { return _close; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _showTitle();

    bool _titleFills;
    QString _titleText;
    QLabel* _title;
    MyButtonC* _close;
};
