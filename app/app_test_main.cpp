#include <gtest/gtest.h>

#include <QApplication>

// The window tests need one QApplication for the whole run, made before any test, on a screen of their own.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
