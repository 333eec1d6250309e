// QV_Manager: the desktop manager of the UPS.
#include "manager/manager_app.h"
#include "manager/manager_arguments.h"

#include <QApplication>
#include <iostream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    auto arguments = qv::ParseManagerArguments(args);
    if (!arguments) {
        std::cerr << qv::kManagerUsage;
        return 2;
    }
    qv::ManagerApp manager(*arguments);
    if (arguments->screenshot) {
        manager.StartScreenshot(*arguments->screenshot, arguments->page, arguments->waitSeconds);
    } else {
        manager.Start();
    }
    return app.exec();
}
