#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "connection/connection_provider.h"

class DeploymentSettings;
class ModelRegistry;
class MyApp;

// The window program from its start to its end, in the order its start needs: checks the home,
// reads the settings, shows the window, makes the key store, the models and the root screen,
// holds the start's chores until the first frame is out, runs the event loop and takes it all
// down. talvovpn is nothing but this; the screenshot program adds a screen opener through
// `Addition`.
class WindowProgram {
public:
    // What the screens and models built by the start are, for an addition to drive.
    struct Parts {
        MyApp& root;
        ModelRegistry& registry;
        const DeploymentSettings& settings;
    };
    // Made once the root screen is set; it goes before the screens and models it reads.
    using Addition = std::function<std::unique_ptr<QObject>(const Parts&)>;

    // Runs the program to its end and gives its exit code. The connection is made with
    // `connectionConfig`.
    static int run(int argc, char** argv, const Addition& addition = {},
                   const ConnectionProvider::Config& connectionConfig = {});
};
