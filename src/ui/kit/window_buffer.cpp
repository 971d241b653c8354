#include "ui/kit/window_buffer.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>

#include "platform/resident_pages.h"

void prepareWindowBuffer(QWidget* window) {
    // The X11 plug-in (and the offscreen one) make the buffer when it is resized and hand it
    // out from then on; others (Wayland's) make it only when a paint begins, so there is
    // nothing to back before that.
    const QString platform = QGuiApplication::platformName();
    if (platform != u"xcb" && platform != u"offscreen") {
        return;
    }
    QBackingStore* store = window ? window->backingStore() : nullptr;
    if (!store) {
        return;
    }
    // The paint that follows finds the buffer at the window's size and keeps it.
    if (store->size() != window->size()) {
        store->resize(window->size());
    }
    const QPaintDevice* device = store->paintDevice();
    if (device && device->devType() == QInternal::Image) {
        const auto* image = static_cast<const QImage*>(device);
        makePagesResident(const_cast<uchar*>(image->constBits()),
                          static_cast<std::size_t>(image->sizeInBytes()));
    }
}
