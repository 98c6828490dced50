// partyrace: play an offline match headless, run automation scripts, check content.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

#include "app/AppOptions.h"
#include "app/Commands.h"

int main(int argc, char** argv) {
  pr::AppOptions opt;
  CLI::App app{"partyrace: a party obstacle-course race, headless"};
  app.require_subcommand(1);
  auto common = [&](CLI::App* sub) {
    sub->add_option("--content", opt.contentDir, "content directory (scenes/, templates/, items/)");
    sub->add_option("--seed", opt.seed, "random seed; the same seed plays the same match");
    sub->add_option("--profile", opt.profilePath, "the SQLite profile file (default: in the user's data directory)");
  };
  CLI::App* play = app.add_subcommand("play", "play a whole offline match from the home scene to the podium");
  common(play);
  play->add_option("--name", opt.name, "the player's display name");
  play->add_flag("--realtime", opt.realtime, "pace frames to the wall clock");
  play->add_flag("--json", opt.json, "one JSON object per line instead of the report");
  std::string scriptFile;
  CLI::App* script = app.add_subcommand("script", "run an automation script (a JSON list of steps)");
  common(script);
  script->add_option("file", scriptFile, "the script file")->required();
  CLI::App* check = app.add_subcommand("check", "validate every content file");
  check->add_option("--content", opt.contentDir, "content directory");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  const bool given = !opt.contentDir.empty();
  opt.contentDir = pr::ResolveContentDir(opt.contentDir, argv[0]);
  std::error_code ec;
  if (opt.contentDir.empty() || !std::filesystem::is_directory(opt.contentDir, ec)) {
    if (given)
      std::cerr << "partyrace: content directory '" << opt.contentDir << "' does not exist\n";
    else
      std::cerr << "partyrace: no content directory found (give --content DIR)\n";
    return 2;
  }
  if (*check) return pr::RunCheck(opt, std::cout, std::cerr);
  if (*script) return pr::RunScriptFile(opt, scriptFile, std::cout, std::cerr);
  return pr::RunPlay(opt, std::cout, std::cerr);
}
