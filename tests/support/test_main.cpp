#include <gtest/gtest.h>

#ifdef TALVO_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QCoreApplication>
#include <QEvent>

#include "core/app_info.h"
#include "support/test_env.h"

namespace {
class FreshFolderPerCase : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { TestEnv::setUpCase(); }
    void OnTestEnd(const testing::TestInfo&) override {
        settlePendingWork();
        TestEnv::tearDownCase();
    }

    // An object destroyed by the case ends what it waited for (a request aborted, a process
    // killed), and the coroutines that waited resume on the next turns of the event loop, as
    // they would in the running program. Those turns are given here, so that every such
    // coroutine finishes within its case and nothing is left for the end of the process.
    static void settlePendingWork() {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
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
