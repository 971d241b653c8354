#pragma once

class QWidget;

// Makes the top-level `window`'s paint buffer at the window's size now and backs it with
// memory in one go, so that the paint that follows writes into it without stopping at each of
// its pages for a fault (a few hundred of them for this window; on a virtual machine each can
// cost as much as drawing a few rows). For a window about to be drawn all over: its first
// frame. Does nothing on display plug-ins that make the buffer only as a paint begins.
void prepareWindowBuffer(QWidget* window);
