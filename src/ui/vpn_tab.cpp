/*
 * Wraps a KeyCardList in a layout without margins so that it fills the tab; the list is the tab's
 * child, and the question about the no-keys panel is passed on to it.
 */
#include "ui/vpn_tab.h"

#include <QVBoxLayout>

#include "ui/key_card_list.h"

VpnTab::VpnTab(AppState& appState, ConnectionProvider& connection, VpnKeysProvider& keys,
               const DeploymentSettings& settings, QWidget* parent)
    : QWidget(parent), _list(new KeyCardList(appState, connection, keys, settings, this)) {
    setObjectName(QStringLiteral("vpnTabBody"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_list);
}

WithoutKeysPanel* VpnTab::withoutKeysPanel() const {
    return _list->withoutKeysPanel();
}
