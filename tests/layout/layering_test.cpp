// The layers of src/ only ever lean downwards: the script on the run-time, the run-time
// subsystems on the error vocabulary and the platform interface, the hosts on that interface.
// Every quoted #include of the product code is checked against that order, so an upward edge
// fails here before it becomes a habit.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Layer {
  program,
  splitter,
  runctl,
  console,
  files,
  errors,
  platform,
  sim,
  linuxCodeset,
  linuxEvents,
  linuxKeys,
  linuxDisk,
  linuxTerminal,
  linuxSound,
  linuxHost,
  webHost
};

const char* nameOf(Layer layer) {
  switch (layer) {
    case Layer::program:
      return "program";
    case Layer::splitter:
      return "splitter";
    case Layer::runctl:
      return "runctl";
    case Layer::console:
      return "console";
    case Layer::files:
      return "files";
    case Layer::errors:
      return "errors";
    case Layer::platform:
      return "platform";
    case Layer::sim:
      return "sim";
    case Layer::linuxCodeset:
      return "linux codeset";
    case Layer::linuxEvents:
      return "linux events";
    case Layer::linuxKeys:
      return "linux keys";
    case Layer::linuxDisk:
      return "linux disk";
    case Layer::linuxTerminal:
      return "linux terminal";
    case Layer::linuxSound:
      return "linux sound";
    case Layer::linuxHost:
      return "linux host";
    case Layer::webHost:
      return "web host";
  }
  return "?";
}

// What each layer may include besides itself. The rooms of the Linux host lean on the platform
// interface and on the two small rooms below them (the character sets; the notices from outside
// with the terminal modes a signal handler gives back); the terminal reads keys; only the host
// joins the disk, the terminal and the sound.
const std::map<Layer, std::set<Layer>>& allowedEdges() {
  static const std::map<Layer, std::set<Layer>> edges{
      {Layer::program, {Layer::splitter, Layer::linuxHost, Layer::webHost, Layer::platform}},
      {Layer::splitter,
       {Layer::runctl, Layer::console, Layer::files, Layer::errors, Layer::platform}},
      {Layer::runctl, {Layer::console, Layer::files, Layer::errors, Layer::platform}},
      {Layer::console, {Layer::errors, Layer::platform}},
      {Layer::files, {Layer::errors, Layer::platform}},
      {Layer::errors, {}},
      {Layer::platform, {}},
      {Layer::sim, {Layer::platform}},
      {Layer::linuxCodeset, {}},
      {Layer::linuxEvents, {Layer::platform}},
      {Layer::linuxKeys, {Layer::platform, Layer::linuxCodeset}},
      {Layer::linuxDisk, {Layer::platform, Layer::linuxCodeset}},
      {Layer::linuxTerminal,
       {Layer::platform, Layer::linuxCodeset, Layer::linuxEvents, Layer::linuxKeys}},
      {Layer::linuxSound, {Layer::platform, Layer::linuxEvents}},
      {Layer::linuxHost,
       {Layer::platform, Layer::linuxCodeset, Layer::linuxEvents, Layer::linuxKeys,
        Layer::linuxDisk, Layer::linuxTerminal, Layer::linuxSound}},
      {Layer::webHost, {Layer::platform}},
  };
  return edges;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The folders under src/ that are layers, in the order they are looked at (a room of the Linux
// host before the host itself). An #include spells a header with the same folder.
const std::vector<std::pair<std::string, Layer>>& layerFolders() {
  static const std::vector<std::pair<std::string, Layer>> folders{
      {"splitter/", Layer::splitter},
      {"runctl/", Layer::runctl},
      {"console/", Layer::console},
      {"files/", Layer::files},
      {"errors/", Layer::errors},
      {"platform/sim/", Layer::sim},
      {"platform/linux/codeset/", Layer::linuxCodeset},
      {"platform/linux/events/", Layer::linuxEvents},
      {"platform/linux/keys/", Layer::linuxKeys},
      {"platform/linux/disk/", Layer::linuxDisk},
      {"platform/linux/terminal/", Layer::linuxTerminal},
      {"platform/linux/sound/", Layer::linuxSound},
      {"platform/linux/", Layer::linuxHost},
      {"platform/web/", Layer::webHost},
  };
  return folders;
}

std::optional<Layer> layerByFolder(const std::string& path) {
  for (const auto& [prefix, layer] : layerFolders()) {
    if (startsWith(path, prefix)) {
      return layer;
    }
  }
  return std::nullopt;
}

// The layer a header named in an #include belongs to, by the folder it is spelled with.
std::optional<Layer> layerOfInclude(const std::string& spelled) {
  if (const auto layer = layerByFolder(spelled)) {
    return layer;
  }
  if (startsWith(spelled, "platform/")) {
    return Layer::platform;
  }
  return std::nullopt;  // a header of the including file's own folder
}

// The layer a source file belongs to, by where it lies under src/.
Layer layerOfFile(const std::string& relative) {
  if (relative == "main.cpp" || relative == "web_main.cpp") {
    return Layer::program;
  }
  // The public headers of the simulated PC and the web host stand in the platform's include
  // folder.
  if (startsWith(relative, "platform/include/platform/sim/")) {
    return Layer::sim;
  }
  if (startsWith(relative, "platform/include/platform/web/")) {
    return Layer::webHost;
  }
  return layerByFolder(relative).value_or(Layer::platform);
}

struct Edge {
  std::string file;
  std::string included;
  Layer from;
  Layer to;
};

struct Walk {
  std::vector<Edge> edges;
  std::set<Layer> layers;  // of the files read
};

// Every quoted #include of the .h and .cpp files under `source`.
Walk includeEdges(const fs::path& source) {
  const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
  Walk walk;
  for (const auto& item : fs::recursive_directory_iterator(source)) {
    const auto extension = item.path().extension();
    if (!item.is_regular_file() || (extension != ".h" && extension != ".cpp")) {
      continue;
    }
    const std::string relative = fs::relative(item.path(), source).generic_string();
    const Layer from = layerOfFile(relative);
    walk.layers.insert(from);
    std::ifstream in(item.path());
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
      if (std::regex_search(line, match, quoted)) {
        const std::string included = match[1];
        walk.edges.push_back({relative, included, from, layerOfInclude(included).value_or(from)});
      }
    }
  }
  return walk;
}

// One line for each edge that climbs.
std::vector<std::string> upwardEdges(const std::vector<Edge>& edges) {
  std::vector<std::string> found;
  for (const Edge& edge : edges) {
    if (edge.from != edge.to && !allowedEdges().at(edge.from).contains(edge.to)) {
      found.push_back(edge.file + " includes \"" + edge.included + "\": " + nameOf(edge.from) +
                      " may not reach " + nameOf(edge.to));
    }
  }
  return found;
}

TEST(Layering, EveryIncludeOfTheProductCodeLeansDownwards) {
  const Walk walk = includeEdges(fs::path(KVELIT_SOURCE_DIR) / "src");
  for (const std::string& upward : upwardEdges(walk.edges)) {
    ADD_FAILURE() << upward;
  }
  // The walk found the tree it guards: every layer has files.
  for (const auto& [layer, allowed] : allowedEdges()) {
    EXPECT_TRUE(walk.layers.contains(layer))
        << "no file of the layer " << nameOf(layer) << " was read";
  }
}

// A small tree with one file per case shows which edges the check refuses.
TEST(Layering, UpwardEdgesAreFoundWhereverTheyAre) {
  const fs::path root = fs::temp_directory_path() / ("kvelit-layers-" + std::to_string(::getpid()));
  fs::remove_all(root);
  struct Case {
    const char* file;
    const char* included;
    bool upward;
  };
  const std::vector<Case> cases{
      {"console/screen.cpp", "errors/run_error.h", false},
      {"console/screen_b.cpp", "runctl/run_control.h", true},
      {"files/reading.cpp", "console/screen.h", true},
      {"files/opening.cpp", "device_table.h", false},
      {"splitter/frame.cpp", "platform/sim/simulated_pc.h", true},
      {"runctl/ways_out.cpp", "splitter/script.h", true},
      {"platform/machine.cpp", "platform/linux/host.h", true},
      {"platform/linux/disk/disk.cpp", "platform/dos_files.h", false},
      {"platform/linux/disk/disk_b.cpp", "disk_names.h", false},
      {"platform/linux/disk/disk_names.cpp", "platform/linux/codeset/locale_codeset.h", false},
      {"platform/linux/disk/disk_c.cpp", "platform/linux/terminal/linux_terminal.h", true},
      {"platform/linux/disk/disk_d.cpp", "platform/linux/host.h", true},
      {"platform/linux/keys/key_decoder.cpp", "platform/linux/disk/disk.h", true},
      {"platform/linux/keys/pipe_keys.cpp", "platform/linux/terminal/screen_model.h", true},
      {"platform/linux/keys/typed_characters.cpp", "platform/linux/codeset/cp437.h", false},
      {"platform/linux/terminal/renderer.cpp", "platform/linux/keys/key_decoder.h", false},
      {"platform/linux/terminal/screen_model.cpp", "platform/linux/sound/sound.h", true},
      {"platform/linux/terminal/linux_terminal.cpp", "platform/linux/events/host_events.h", false},
      {"platform/linux/sound/sound.cpp", "platform/linux/events/host_events.h", false},
      {"platform/linux/sound/sound_tick.cpp", "platform/linux/terminal/linux_terminal.h", true},
      {"platform/linux/events/host_events.cpp", "platform/linux/terminal/linux_terminal.h", true},
      {"platform/linux/codeset/cp437.cpp", "platform/linux/keys/typed_characters.h", true},
      {"platform/linux/codeset/cp437_b.cpp", "platform/machine.h", true},
      {"platform/linux/host/host.cpp", "platform/linux/sound/sound.h", false},
      {"platform/linux/host/host_b.cpp", "platform/linux/disk/disk.h", false},
      {"platform/linux/host/include/platform/linux/host.h", "platform/platform.h", false},
      {"platform/sim/sim_disk.cpp", "platform/linux/host.h", true},
      {"errors/include/errors/run_error.h", "platform/machine.h", true},
      {"errors/include/errors/run_error_b.h", "runctl/run_control.h", true},
      {"main.cpp", "platform/linux/host.h", false},
      {"web_main.cpp", "platform/web/host.h", false},
      {"platform/web/web_disk.cpp", "splitter/kvelit.h", true},
      {"platform/web/web_screen.cpp", "platform/linux/host.h", true},
      {"platform/linux/host/host_c.cpp", "platform/web/host.h", true},
  };
  std::set<std::string> expected;
  for (const Case& c : cases) {
    fs::create_directories((root / c.file).parent_path());
    std::ofstream(root / c.file) << "// a case\n#include <vector>\n  #include \"" << c.included
                                 << "\"\n";
    if (c.upward) {
      expected.insert(std::string(c.file) + " includes \"" + c.included + "\"");
    }
  }
  std::set<std::string> found;
  for (const std::string& upward : upwardEdges(includeEdges(root).edges)) {
    found.insert(upward.substr(0, upward.find(':')));
  }
  fs::remove_all(root);
  EXPECT_EQ(found, expected);
}

}  // namespace
