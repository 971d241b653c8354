#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the desktop session's polite stop requests (SIGTERM, SIGINT, SIGHUP) into a signal on
// the UI loop, so the program leaves the same way as through the tray's "Quit".
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested();

private:
    QSocketNotifier* _notifier = nullptr;
};
