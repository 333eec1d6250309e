// QV_Manager: the desktop manager of the UPS.
#include "manager/manager_app.h"
#include "manager/manager_arguments.h"
#include "manager/single_instance.h"
#include "platform/paths.h"
#include "shared/program_version.h"

#include <QApplication>
#include <iostream>
#include <optional>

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
    // One manager per user, display and home: a second start shows the first and ends. Without
    // a directory of the user's own for its socket, the manager runs without that guard.
    std::string error;
    std::string runtime = qv::PrivateRuntimeDirectory(error);
    std::optional<qv::SingleInstance> instance;
    if (runtime.empty()) {
        std::cerr << "QV_Manager: a second start will not find this one: " << error << "\n";
    } else {
        QString display = qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY"));
        instance.emplace(
            qv::InstancePath(runtime, display, qv::ResolvePaths(arguments->home).programDir));
        if (!instance->Claim())
            return 0;
    }
    qv::ManagerApp manager(*arguments);
    if (instance)
        instance->SetShowRequested([&manager] { manager.ShowRequested(); });
    // Before the window shows: from then on a termination signal closes it the proper way.
    manager.WatchSessionEnd();
    manager.Start();
    return app.exec();
}
