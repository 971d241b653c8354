#pragma once

#include <QString>

#include "keys/vpn_key_new.h"
#include "ui/kit/kit_button.h"

// One mask of the traffic-masking dialog: a radio mark (filled when the key uses this mask) and
// the mask's name on one line. Focus follows the pointer like the kit's buttons and shows the
// dotted frame; a click or Enter/Space activates it (`clicked()`). Its accessible name is the
// mask's name.
class SniRow : public KitButton {
    Q_OBJECT
public:
    SniRow(VpnKeyPtr vpnKey, QString maskName, QWidget* parent = nullptr);

    QString maskName() const { return _maskName; }
    // The key's mask equals this row's name.
    bool isActive() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static inline const QString activePicture = QStringLiteral("assets/radioButtonActive.png");
    static inline const QString inactivePicture = QStringLiteral("assets/radioButton.png");
    // The row's height as a fraction of the size factor.
    static constexpr double heightFraction = 0.06;

protected:
    bool hasBevel() const override { return false; }
    void paintBackground(QPainter& painter) override;
    void paintContent(QPainter& painter, const QRect& inner) override;

private:
    VpnKeyPtr _vpnKey;
    QString _maskName;
};
