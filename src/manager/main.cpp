// QV_Manager: the desktop manager of the UPS.
#include "manager/manager_app.h"
#include "manager/manager_arguments.h"
#include "manager/single_instance.h"
#include "platform/paths.h"
#include "shared/program_version.h"

#include <QApplication>
#include <iostream>

int main(int argc, char** argv) {
    // The version and the usage are told before Qt starts: they need no display.
    if (auto early = qv::ParseManagerArguments({argv + 1, argv + argc}); early) {
        if (early->version) {
            std::cout << "QV_Manager " << qv::kProgramVersion << "\n";
            return 0;
        }
        if (early->help) {
            std::cout << qv::kManagerUsage;
            return 0;
        }
    }
    QApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    auto arguments = qv::ParseManagerArguments(args);
    if (!arguments) {
        std::cerr << qv::kManagerUsage;
        return 2;
    }
    if (arguments->screenshot) {
        qv::ManagerApp manager(*arguments);
        manager.StartScreenshot(*arguments->screenshot, arguments->page, arguments->waitSeconds);
        return app.exec();
    }
    // One manager per user, display and home: a second start shows the first and ends.
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY"));
    qv::SingleInstance instance(qv::InstanceName(qEnvironmentVariable("USER"), display,
                                                 qv::ResolvePaths(arguments->home).programDir));
    if (!instance.Claim())
        return 0;
    qv::ManagerApp manager(*arguments);
    instance.SetShowRequested([&manager] { manager.ShowRequested(); });
    // Before the window shows: from then on a termination signal closes it the proper way.
    manager.WatchSessionEnd();
    manager.Start();
    return app.exec();
}
