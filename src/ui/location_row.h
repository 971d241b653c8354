#pragma once

#include <QPixmap>

#include "models/location_picker_model.h"
#include "ui/kit/kit_button.h"

class MarqueeLabel;
class PingLoadingIndicator;

// One line of the location picker: the radio mark, the flag in a thin white frame, the tags
// line over the title, and at the right "(auto)" or the delay display. A click anywhere on it
// or the activation keys run it (`clicked()`); the pointer carries the keyboard focus with it.
// The list reuses rows for whichever lines are on screen, so a row is given its line's index
// and contents from outside.
class LocationRow : public KitButton {
    Q_OBJECT
public:
    static inline const QString radioPicture = QStringLiteral("assets/radioButton.png");
    static inline const QString radioActivePicture = QStringLiteral("assets/radioButtonActive.png");
    static inline const QColor unreachableColour{0x7E, 0x7E, 0x7E};

    explicit LocationRow(QWidget* parent = nullptr);

    int index() const { return _index; }
    void setIndex(int index) { _index = index; }
    const LocationPickerModel::Row& row() const { return _row; }
    // Redraws only when something shown changed.
    void setRow(const LocationPickerModel::Row& row);

    // The flag drawn (the "notfound" flag stands in for a picture that failed to load, which is
    // known once the row has been painted).
    QString shownFlag() const { return _shownFlag; }
    // The title as drawn, cut to the room with an ellipsis.
    QString shownTitle() const;
    MarqueeLabel* tagsLine() const { return _tags; }
    PingLoadingIndicator* loadingIndicator() const { return _loading; }

protected:
    void paintContent(QPainter& painter, const QRect& inner) override;
    bool hasBevel() const override { return false; }
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Geometry {
        QRect radio;
        QRect flag;
        QRect tags;
        QRect title;
        QRect bars;
        QRect delay;
    };
    Geometry _geometry() const;
    void _placeChildren();
    void _paintBars(QPainter& painter, const QRect& area, bool unreachable) const;

    int _index = -1;
    bool _bound = false;
    LocationPickerModel::Row _row;
    QString _shownFlag;
    MarqueeLabel* _tags;
    PingLoadingIndicator* _loading;
    // The elided title for the width it was cut for.
    mutable QString _elidedTitle;
    mutable int _elidedFor = -1;
};
