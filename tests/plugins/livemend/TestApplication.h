#pragma once
// A Qt application for a test that shows pages, as the window's process has one.

#include <QApplication>

struct TestApplication {
    int argc = 1;
    char name[8] = "test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};
