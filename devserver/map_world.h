#pragma once
// The demo Valheim world behind the live map: terrain, settlements, roads,
// points of interest, players and vehicles, all made up in code from fixed
// seeds so that every run (and every test) sees the same world. The object
// is immutable after construction and may be shared between threads.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace twk::dev {

class MapWorld {
 public:
  static constexpr double radius = 10500;  // world units from the centre to the edge
  static constexpr int picSize = 1024;      // edge of the overview picture in pixels
  static constexpr int tileUnits = 64;      // edge of a detail tile in world units (and pixels)
  static constexpr const char* worldName = "Glimmerholm";

  struct Spot {
    std::string id;
    double x = 0, z = 0;
    std::string name;  // empty: the map shows its own name for the id
  };

  MapWorld();

  // Terrain height; above 0 is land.
  double height(double x, double z) const;
  // Whether a point has been explored at an exploration stage (1, 2, …);
  // every stage uncovers more around the spawn.
  bool explored(double x, double z, int stage) const;

  // The contents of the plug-in's files at a stage, as the map tab reads
  // them: "map.json", "tiles.json" (tile key → revision) and "overlay.json".
  nlohmann::json mapFile(int stage) const;
  nlohmann::json tilesFile(int stage) const;
  nlohmann::json overlayFile() const;
  // "status.json" at a moment in seconds; players and vehicles move along
  // fixed paths, so the same second always gives the same positions.
  nlohmann::json statusFile(int64_t second) const;

  // The overview picture (PNG, picSize square, unexplored land fogged).
  std::string picture(int stage) const;
  // One detail tile (PNG, tileUnits square) at one pixel per world unit.
  std::string tile(int zx, int zz) const;
  // Whether a tile belongs to the index at a stage; its revision is the
  // stage that uncovered it.
  int tileRev(int zx, int zz, int stage) const;  // 0: not in the index

 private:
  struct Rgb {
    double r, g, b;
  };
  struct RoadPoint {
    double x, z, width;
  };
  Rgb ground(double x, double z, double h, double slope) const;
  double exploredPercent(int stage) const;

  std::vector<Spot> places_;     // settlements
  std::vector<Spot> locations_;  // points of interest
  std::vector<Spot> visits_;     // far spots that players have uncovered, one more per stage
  std::vector<RoadPoint> roads_;
  Spot harbourWater_, spawnShore_;
};

}  // namespace twk::dev
