#pragma once

#include <QAccessible>

class QWidget;

// The program's one accessibility factory: the interfaces of checkable kit buttons and tab
// buttons, and the role a widget was given with announceAs. Everything else gets Qt's own.
namespace KitAccessible {

// Installs the factory; once per program, whoever asks first.
void install();

// Makes `widget` report `role` (a dialog, a page tab list) instead of a plain widget's. Called
// while the widget is being built, before anything has asked for its interface.
void announceAs(QWidget* widget, QAccessible::Role role);

}  // namespace KitAccessible
