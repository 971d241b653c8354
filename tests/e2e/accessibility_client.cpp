/*
 * Finds, reads and drives the accessible objects of another program over blocking D-Bus calls. The
 * constructor asks the session bus for the address of the accessibility bus and joins that second
 * bus; application() then picks the connection that belongs to a process id. The Ref it returns is
 * the starting point for showing(), find() and dump(), which share the recursive _collect().
 * Nothing read is cached between calls, so a Node is a snapshot, and its object may be gone by the
 * time its Ref is used.
 */
#include "accessibility_client.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// Bits of the AT-SPI state set.
constexpr int stateChecked = 4;
// These are bit positions, not masks: 8 here means the value 256. All five are below 32, so they
// lie in the first word of the set.
constexpr int stateEnabled = 8;
constexpr int stateSelected = 23;
constexpr int stateShowing = 25;
constexpr int stateVisible = 30;
// Calls into the program are answered by its UI thread; a busy one may take a moment.
constexpr int callTimeoutMs = 10000;

// Numbers the clients made in this process. Qt keeps D-Bus connections in a process-wide table by
// name, so two clients alive at once need different names.
QAtomicInt connections;

// Unpacks an array of (bus name, object path) structures. QDBusArgument is read forward only, so
// the begin and end calls must nest exactly as the data does. An empty array gives an empty list.
QList<AccessibilityClient::Ref> refsOf(const QVariant& value) {
    QList<AccessibilityClient::Ref> refs;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        AccessibilityClient::Ref ref;
        // An object path is a D-Bus type of its own, distinct from a string, so it is read into
        // its own class first.
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> ref.service >> path;
        argument.endStructure();
        ref.path = path.path();
        refs.append(ref);
    }
    argument.endArray();
    return refs;
}

}  // namespace

// If the state set could not be read, `states` stays 0, and this and the two tests below answer
// false.
bool AccessibilityClient::Node::checked() const {
    return states & (quint64(1) << stateChecked);
}

bool AccessibilityClient::Node::selected() const {
    return states & (quint64(1) << stateSelected);
}

bool AccessibilityClient::Node::enabled() const {
    return states & (quint64(1) << stateEnabled);
}

// Failure does not throw: it leaves isConnected() false and the reason in error(). QDBusConnection
// has no default constructor, so `_bus` starts as a handle to a name that is not connected. The
// first client in a process is named talvo-e2e-a11y-0.
AccessibilityClient::AccessibilityClient(const QString& sessionBusAddress)
    : _busName(QStringLiteral("talvo-e2e-a11y-%1").arg(connections.fetchAndAddOrdered(1))),
      _bus(QStringLiteral("none")) {
    const QString sessionName = _busName + QStringLiteral("-session");
    {
        // The inner block destroys this handle before disconnectFromBus() below, because Qt keeps
        // a connection open as long as a handle to it exists.
        QDBusConnection session = QDBusConnection::connectToBus(sessionBusAddress, sessionName);
        // The desktop bus starts the accessibility bus when it is first asked for it.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        // The reply may have to wait for the accessibility bus to start, so this call gets 30
        // seconds, not the 10 of later ones.
        const QDBusReply<QString> address = session.call(call, QDBus::Block, 30000);
        // A session bus that could not be joined ends up here too, since a call on an unconnected
        // handle returns an error.
        if (!address.isValid()) {
            _error = QStringLiteral("no accessibility bus: ") + address.error().message();
        } else {
            _bus = QDBusConnection::connectToBus(address.value(), _busName);
            _connected = _bus.isConnected();
            if (!_connected) {
                _error = QStringLiteral("cannot join the accessibility bus: ") +
                         _bus.lastError().message();
            }
        }
    }
    QDBusConnection::disconnectFromBus(sessionName);
}

AccessibilityClient::~AccessibilityClient() {
    // Takes the name out of Qt's table; `_bus` still holds the connection until it is destroyed
    // after this body.
    QDBusConnection::disconnectFromBus(_busName);
}

// Returns the message as it came. Errors and timeouts are messages too, so each caller must check
// the type or let QDBusReply do it.
QDBusMessage AccessibilityClient::_call(const Ref& ref, const QString& interface,
                                        const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path, interface, method);
    call.setArguments(arguments);
    return _bus.call(call, QDBus::Block, callTimeoutMs);
}

// Reads properties of the Accessible interface only; actions() makes its own Get call for the
// Action interface. The value arrives wrapped in a variant and is unwrapped here. A failed call
// gives an invalid QVariant, which toString() turns into an empty string.
QVariant AccessibilityClient::_property(const Ref& ref, const QString& name) {
    const QDBusMessage reply = _call(ref, QStringLiteral("org.freedesktop.DBus.Properties"),
                                     QStringLiteral("Get"), {accessibleInterface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

std::optional<AccessibilityClient::Ref> AccessibilityClient::application(qint64 pid) {
    if (!_connected) {
        return std::nullopt;
    }
    const Ref daemon{QStringLiteral("org.freedesktop.DBus"),
                     QStringLiteral("/org/freedesktop/DBus")};
    const QDBusReply<QStringList> names =
        _call(daemon, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    if (!names.isValid()) {
        return std::nullopt;
    }
    for (const QString& name : names.value()) {
        // Each connection has one unique name such as ":1.7"; other names are aliases for such a
        // connection. Skipping them avoids asking about the same program twice.
        if (!name.startsWith(QLatin1Char(':'))) {
            continue;
        }
        const QDBusReply<uint> owner = _call(daemon, QStringLiteral("org.freedesktop.DBus"),
                                             QStringLiteral("GetConnectionUnixProcessID"), {name});
        // A connection that closed after ListNames gives an error here and is passed over. A
        // process can hold several connections, so when a matching one does not answer as an
        // application, the search goes on.
        if (owner.isValid() && owner.value() == pid) {
            const Ref root{name, rootPath};
            // The bridge answers only once its application object exists.
            if (_call(root, accessibleInterface, QStringLiteral("GetRoleName")).type() ==
                QDBusMessage::ReplyMessage) {
                return root;
            }
        }
    }
    return std::nullopt;
}

// Appends an object before its children, so a parent precedes its subtree in `out`, with depth 0
// for the starting object. `hiddenWindows` adds entries for things that are not on screen, which
// searches must not see; only dump() sets it.
void AccessibilityClient::_collect(const Ref& ref, int depth, QList<Node>& out,
                                   bool hiddenWindows) {
    Node node;
    node.ref = ref;
    node.depth = depth;
    const QDBusReply<QString> role = _call(ref, accessibleInterface, QStringLiteral("GetRoleName"));
    if (!role.isValid()) {
        return;  // gone meanwhile
    }
    node.role = role.value();
    const QDBusMessage state = _call(ref, accessibleInterface, QStringLiteral("GetState"));
    if (state.type() == QDBusMessage::ReplyMessage && !state.arguments().isEmpty()) {
        QList<uint> words;
        state.arguments().constFirst().value<QDBusArgument>() >> words;
        // The first word fills bits 0 to 31, the second bits 32 to 63: the words {256, 0} set bit
        // 8, enabled. Further words are dropped, as a shift by 64 or more is undefined.
        for (int i = 0; i < words.size() && i < 2; ++i) {
            node.states |= quint64(words[i]) << (32 * i);
        }
    }
    const bool onScreen = (node.states & (quint64(1) << stateShowing)) &&
                          (node.states & (quint64(1) << stateVisible));
    // The starting object is exempt: if the application object lacks these states, the walk would
    // otherwise end before its first window. Below it, an object whose states could not be read
    // counts as hidden, and its children are not visited.
    if (depth > 0 && !onScreen) {
        // For failure messages: a window that is there but not shown explains an empty screen.
        if (hiddenWindows && depth == 1) {
            node.name = _property(ref, QStringLiteral("Name")).toString();
            node.description = QStringLiteral("not shown");
            out.append(node);
        }
        return;
    }
    node.name = _property(ref, QStringLiteral("Name")).toString();
    node.description = _property(ref, QStringLiteral("Description")).toString();
    out.append(node);
    const QDBusMessage children = _call(ref, accessibleInterface, QStringLiteral("GetChildren"));
    if (children.type() != QDBusMessage::ReplyMessage || children.arguments().isEmpty()) {
        if (hiddenWindows) {
            // A placeholder with an empty Ref, which puts the D-Bus error into the listing where
            // the children would be.
            Node silent;
            silent.depth = depth + 1;
            silent.role = QStringLiteral("(children unreadable: ") + children.errorMessage() +
                          QLatin1Char(')');
            out.append(silent);
        }
        return;
    }
    for (const Ref& child : refsOf(children.arguments().constFirst())) {
        _collect(child, depth + 1, out, hiddenWindows);
    }
}

QList<AccessibilityClient::Node> AccessibilityClient::showing(const Ref& root) {
    QList<Node> nodes;
    if (_connected) {
        _collect(root, 0, nodes);
    }
    return nodes;
}

// Reads the whole tree before the first test, so an early match saves no calls. With several
// matches the first in depth-first order wins.
std::optional<AccessibilityClient::Node> AccessibilityClient::find(
    const Ref& root, const std::function<bool(const Node&)>& match) {
    for (const Node& node : showing(root)) {
        if (match(node)) {
            return node;
        }
    }
    return std::nullopt;
}

// Each object takes one line, indented two spaces per level: a ticked box at depth 2 reads as four
// spaces, then check box "Name" [checked].
QString AccessibilityClient::dump(const Ref& root) {
    QString out;
    QList<Node> nodes;
    if (_connected) {
        _collect(root, 0, nodes, true);
    }
    for (const Node& node : nodes) {
        out += QString(node.depth * 2, QLatin1Char(' ')) + node.role + QStringLiteral(" \"") +
               node.name + QLatin1Char('"');
        if (!node.description.isEmpty()) {
            out += QStringLiteral(" (") + node.description + QLatin1Char(')');
        }
        if (node.checked()) {
            out += QStringLiteral(" [checked]");
        }
        if (node.selected()) {
            out += QStringLiteral(" [selected]");
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QStringList AccessibilityClient::actions(const Ref& ref) {
    QStringList names;
    const QDBusMessage reply =
        _call(ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
              {actionInterface, QStringLiteral("NActions")});
    const int n = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                      ? reply.arguments().constFirst().value<QDBusVariant>().variant().toInt()
                      : 0;
    for (int i = 0; i < n; ++i) {
        const QDBusReply<QString> name =
            _call(ref, actionInterface, QStringLiteral("GetName"), {i});
        // An unreadable name still takes its place as an empty string, because doAction() uses the
        // position in this list as the action's index.
        names.append(name.isValid() ? name.value() : QString());
    }
    return names;
}

bool AccessibilityClient::doAction(const Ref& ref, const QString& action) {
    // The list is read afresh each time. If a name occurs twice, the first one is run.
    const int index = actions(ref).indexOf(action);
    if (index < 0) {
        return false;
    }
    const QDBusReply<bool> done = _call(ref, actionInterface, QStringLiteral("DoAction"), {index});
    return done.isValid() && done.value();
}

// The offsets 0 and -1 ask for everything from the start to the end. An empty result can also mean
// that the call failed.
QString AccessibilityClient::text(const Ref& ref) {
    const QDBusReply<QString> reply =
        _call(ref, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
    return reply.isValid() ? reply.value() : QString();
}

bool AccessibilityClient::setText(const Ref& ref, const QString& text) {
    const QDBusReply<bool> reply = _call(ref, QStringLiteral("org.a11y.atspi.EditableText"),
                                         QStringLiteral("SetTextContents"), {text});
    return reply.isValid() && reply.value();
}

// A failed call gives a null rectangle, so callers have to test isValid() before using its centre.
QRect AccessibilityClient::extents(const Ref& ref) {
    // Coordinates relative to the screen.
    const QDBusMessage reply = _call(ref, QStringLiteral("org.a11y.atspi.Component"),
                                     QStringLiteral("GetExtents"), {uint(0)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    int x = 0, y = 0, width = 0, height = 0;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return QRect(x, y, width, height);
}
