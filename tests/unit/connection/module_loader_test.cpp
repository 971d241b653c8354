#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "platform/module_loader.h"
#include "support/test_env.h"

// The loader finds a module in the first folder that holds it and resolves its exports; an
// export the module lacks is a failure of its own that leaves the module usable.
TEST(ModuleLoader, ResolvesExportsOfTheFirstFolderThatHoldsTheModule) {
    ModuleLoader loader(QStringLiteral("talvo_xray_api"),
                        {TestEnv::dir() + QStringLiteral("/empty"), QStringLiteral(TALVO_BIN_DIR)});
    const auto missing = loader.resolve("noSuchExport");
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().text.contains(QStringLiteral("noSuchExport")))
        << missing.error().text.toStdString();
    const auto found = loader.resolve("talvoCreateXrayApiClient");
    ASSERT_TRUE(found.has_value()) << found.error().text.toStdString();
    EXPECT_NE(found.value(), nullptr);
}

TEST(ModuleLoader, DefaultFoldersAreTheProgramsOwn) {
    const QString bin = QCoreApplication::applicationDirPath();
    EXPECT_EQ(ModuleLoader::defaultSearchDirs(),
              (QStringList{bin, QDir::cleanPath(bin + QStringLiteral("/../lib/talvovpn"))}));
}
