#include <gtest/gtest.h>

#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include "support/resident.h"
#include "ui/kit/window_buffer.h"

// Before the window's first paint, its buffer is made at the window's size and every page of
// it is backed; the paint then keeps that buffer.
TEST(WindowBuffer, IsMadeAtTheWindowsSizeAndBackedBeforeTheFirstPaint) {
    QWidget window;
    window.setFixedSize(393, 752);
    window.show();
    QBackingStore* store = window.backingStore();
    ASSERT_NE(store, nullptr);

    prepareWindowBuffer(&window);
    EXPECT_EQ(store->size(), window.size());
    const QPaintDevice* device = store->paintDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->devType(), QInternal::Image);
    const auto* image = static_cast<const QImage*>(device);
    EXPECT_GE(image->width(), window.width());
    EXPECT_GE(image->height(), window.height());
    const auto resident =
        TestEnv::residentPages(image->constBits(), static_cast<std::size_t>(image->sizeInBytes()));
    if (!resident) {
        GTEST_SKIP() << "this system cannot tell which pages are backed";
    }
    EXPECT_EQ(*resident, std::vector<bool>(resident->size(), true));

    window.repaint();
    EXPECT_EQ(store->paintDevice(), device);
    prepareWindowBuffer(nullptr);
}
