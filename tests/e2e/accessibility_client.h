#pragma once

#include <QDBusConnection>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What a screen reader sees of another program: its accessible objects over the desktop's
// accessibility bus (AT-SPI), their roles, names, states and actions. Tests find controls by
// role and name here and press them as assistive technology does.
class AccessibilityClient {
public:
    // One accessible object: the bus name of its program and its object path.
    struct Ref {
        QString service;
        QString path;
        bool operator==(const Ref&) const = default;
    };

    // One object as last read, with what searches and failure messages need.
    struct Node {
        Ref ref;
        QString role;  // the role's name: "push button", "check box", "page tab", ...
        QString name;
        QString description;
        quint64 states = 0;
        int depth = 0;
        bool checked() const;
        bool selected() const;
        bool enabled() const;
    };

    // Asks the desktop bus at `sessionBusAddress` for the accessibility bus and connects to it.
    explicit AccessibilityClient(const QString& sessionBusAddress);
    ~AccessibilityClient();
    AccessibilityClient(const AccessibilityClient&) = delete;
    AccessibilityClient& operator=(const AccessibilityClient&) = delete;

    bool isConnected() const { return _connected; }
    QString error() const { return _error; }

    // The application object of process `pid` once its toolkit has joined the bus.
    std::optional<Ref> application(qint64 pid);

    // Every object on screen under `root`, depth first (hidden subtrees are skipped).
    QList<Node> showing(const Ref& root);
    // The first object on screen that `match` accepts.
    std::optional<Node> find(const Ref& root, const std::function<bool(const Node&)>& match);
    // An indented listing of what is on screen, for failure messages.
    QString dump(const Ref& root);

    QStringList actions(const Ref& ref);
    // Runs the named action ("Press", "Toggle", ...); false when the object has no such action.
    bool doAction(const Ref& ref, const QString& action);
    // The text of a text object, and its replacement through the editable-text interface.
    QString text(const Ref& ref);
    bool setText(const Ref& ref, const QString& text);
    // Where the object is on the screen.
    QRect extents(const Ref& ref);

private:
    void _collect(const Ref& ref, int depth, QList<Node>& out, bool hiddenWindows = false);
    QDBusMessage _call(const Ref& ref, const QString& interface, const QString& method,
                       const QVariantList& arguments = {});
    QVariant _property(const Ref& ref, const QString& name);

    QString _busName;
    QDBusConnection _bus;
    bool _connected = false;
    QString _error;
};
