#pragma once

#include <QWidget>

// The update dialog's framed bar: one blue segment for every started 5 % of the download, 20
// of them with their gaps filling the bar.
class UpdateProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit UpdateProgressBar(QWidget* parent = nullptr);

    int segments() const { return _segments; }
    void setSegments(int segments);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _segments = 0;
};
