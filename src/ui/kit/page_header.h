#pragma once

#include <QWidget>

class MyButtonB;
class QHBoxLayout;

// The bar at the top of a full-window page (the settings, the key page, the QR screen): dark
// blue, an eighth of the size factor high, its picture buttons at the right end with the close
// button last. The page connects the close button and gives it its name in the page's language.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    explicit PageHeader(QWidget* parent = nullptr);

    MyButtonB* closeButton() const { return _close; }
    // Puts `button` into the bar, left of the close button.
    void addButton(MyButtonB* button);

private:
    QHBoxLayout* _row;
    MyButtonB* _close;
};
