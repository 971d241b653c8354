#pragma once

#include <QWidget>

// The main page's first tab. Its content (the key cards and the no-keys panel) is not built
// yet: until then the tab is an empty body on the page's blue background, kept alive while
// the About tab is shown like the finished tab will be.
class VpnTab : public QWidget {
    Q_OBJECT
public:
    explicit VpnTab(QWidget* parent = nullptr);
};
