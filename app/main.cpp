/*
 * Turns the command line into a client run and returns its exit code; a usage error gives 2, while
 * help and the condition list give 0.
 */
#include <iostream>
#include <string>
#include <vector>

#include "app/Client.h"
#include "app/ClientOptions.h"
#include "app/SceneOrderCondition.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Comes before the listing and the run, so that both know "scenes".
  app::RegisterSceneOrderCondition();
  if (args.size() == 1 && args[0] == "--conditions") {
    for (const auto& [name, help] : app::StopConditions::List()) std::cout << "  " << help << "\n";
    return 0;
  }
  std::string error;
  auto options = app::ParseClientOptions(args, error);
  if (!options) {
    std::cerr << "client: " << error << "\n\n" << app::ClientUsage();
    return 2;
  }
  if (options->help) {
    std::cout << app::ClientUsage();
    return 0;
  }
  return app::RunClient(*options, std::cout, std::cerr).exitCode;
}
