#include "ui/vpn_tab.h"

VpnTab::VpnTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vpnTabBody"));
}
