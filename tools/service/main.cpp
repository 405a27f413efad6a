// tavri-service: the local stand-in of the voice-post service's API and object store.
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <iostream>
#include <thread>

#include "options.h"
#include "server.h"
#include "service.h"
#include "service_settings.h"

int main(int argc, char** argv) {
  // The library's memory statistics take one lock shared by every connection on each allocation;
  // nothing here reads them. Set before the library starts.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = service::ParseOptions(args, &error);
  if (!options) {
    std::cerr << "tavri-service: " << error << "\n" << service::kUsage << "\n";
    return 2;
  }
  auto settings = service::LoadServiceSettings(options->settingsPath, &error);
  if (!settings) {
    std::cerr << "tavri-service: " << error << "\n";
    return 1;
  }

  if (options->sessionLifetime) settings->sessionLifetime = *options->sessionLifetime;
  // Every connection takes a descriptor or two: use as many as the system allows.
  if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  // Stop signals are taken by one thread; every other thread (the workers too) has them blocked.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  auto clock = service::SystemClock();
  if (!options->clockFile.empty()) {
    double offset = 0;
    if (!service::ReadClockOffset(options->clockFile, &offset)) {
      std::cerr << "tavri-service: --clock-file " << options->clockFile
                << " does not hold a number of seconds\n";
      return 1;
    }
    clock = service::OffsetFileClock(options->clockFile);
  }
  service::Service svc(*settings, options->dataDir, clock);
  if (!svc.open(&error)) {
    std::cerr << "tavri-service: " << error << "\n";
    return 1;
  }
  if (options->seedLatitude && !svc.seed(*options->seedLatitude, *options->seedLongitude, &error)) {
    std::cerr << "tavri-service: cannot seed: " << error << "\n";
    return 1;
  }
  svc.setTilesDir(options->tilesDir);
  service::Server server(svc);
  if (!server.bind(*options, &error)) {
    std::cerr << "tavri-service: " << error << "\n";
    return 1;
  }
  svc.setBaseURL(server.baseURL());

  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
  });
  std::cout << "listening on " << server.baseURL() << std::endl;
  bool ok = server.run();
  if (!ok) std::cerr << "tavri-service: the listener stopped with an error\n";
  // Wake the waiter if the listener ended on its own.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return ok ? 0 : 1;
}
