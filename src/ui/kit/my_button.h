#pragma once

#include <QString>

#include "ui/kit/kit_button.h"

class Spinner;

// The kit's text button: an optional leading icon and the label, centred, in the "talvo" face,
// on the given background. While loading, a dark-blue spinner replaces the content and the
// button ignores presses and keys.
class MyButton : public KitButton {
    Q_OBJECT
public:
    MyButton(const QString& label, const QColor& background, QWidget* parent = nullptr);

    QString label() const { return text(); }
    void setLabel(const QString& label);

    // Shown before the label; an empty path removes it.
    void setLeadingIcon(const QString& assetPath);
    QString leadingIcon() const { return _leadingIcon; }

    bool isLoading() const { return _loading; }
    void setLoading(bool loading);

    // The label's pixel size as a fraction of the size factor (0.028 by default).
    void setFontFraction(double fraction);
    // The preferred height as a fraction of the size factor (0.075 by default).
    void setHeightFraction(double fraction);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter& painter, const QRect& inner) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont _font() const;

    QString _leadingIcon;
    bool _loading = false;
    double _fontFraction = 0.028;
    double _heightFraction = 0.075;
    Spinner* _spinner = nullptr;
};
