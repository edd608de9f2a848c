#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// GUI tests run headless unless the caller chose a platform (e.g. xcb under Xvfb to watch them).
int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
