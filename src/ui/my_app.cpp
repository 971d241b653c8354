#include "ui/my_app.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/app_info.h"

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QString::fromLatin1(AppInfo::windowTitle), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}
