#pragma once

class QColor;
class QWidget;

// Gives `w` a solid background of `colour` (its palette's window role, filled automatically).
void fillBackground(QWidget* w, const QColor& colour);
