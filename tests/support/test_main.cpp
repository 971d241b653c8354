#include <gtest/gtest.h>

#ifdef TALVO_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include "core/app_info.h"
#include "support/test_env.h"

namespace {
class FreshFolderPerCase : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { TestEnv::setUpCase(); }
    void OnTestEnd(const testing::TestInfo&) override { TestEnv::tearDownCase(); }
};
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TestApplication app(argc, argv);
    AppInfo::applyApplicationIdentity();
    testing::UnitTest::GetInstance()->listeners().Append(new FreshFolderPerCase);
    return RUN_ALL_TESTS();
}
