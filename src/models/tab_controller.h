#pragma once

// The main page's two tabs, as the app state drives them. The page implements it; the core
// library knows no widgets.
class TabController {
public:
    virtual ~TabController() = default;
    // Moves to the tab at `index` (0 = VPN, 1 = About) with the page's animation.
    virtual void animateTo(int index) = 0;
};
