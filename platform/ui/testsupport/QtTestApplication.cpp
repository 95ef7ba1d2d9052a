// Linked into GUI test programs that share one application object: it lives from before the first
// test to after the last, and is gone before the process's exit handlers run.
#include "platform/ui/Message.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "qv_gui_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        // The message dispatcher is made on the GUI thread before any other thread posts to it.
        platform::ui::PostToGui([] {});
        platform::ui::DrainPosted();
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] const ::testing::Environment* const g_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
