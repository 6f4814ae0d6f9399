/*
 * Derives terrain, pictures and the map's JSON from hashed noise, so nothing is stored but the
 * spots and roads that the constructor places. height() is the base: biomeAt() turns it into a
 * biome, ground() into a colour, and findNear() searches it for building sites. The constructor
 * fills the settlements, then the points of interest, then the roads between them, and later steps
 * pick earlier results by index. The const methods then compute their answer from these lists and
 * the noise, with explored() deciding what a stage reveals in the picture, the locations and the
 * tile index.
 */
#include "map_world.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "png_encode.h"

namespace twk::dev {

using json = nlohmann::json;

namespace {

constexpr double pi = 3.14159265358979323846;

// Shifts and multiplications spread every input bit over the whole word, so neighbouring grid
// points get unrelated values. Unsigned overflow wraps by definition, which keeps the result the
// same on every platform.
uint32_t mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

// The seed goes in with z before the inner mix, so each seed gives an independent noise field.
// Negative coordinates simply wrap when cast to unsigned.
uint32_t hash2(int32_t x, int32_t z, uint32_t seed) {
  return mix(static_cast<uint32_t>(x) * 0x27d4eb2du ^ mix(static_cast<uint32_t>(z) + seed * 0x9e3779b9u));
}

double unit(uint32_t h) { return static_cast<double>(h) / 4294967296.0; }

// Smooth value noise in [0, 1).
double noise(double x, double z, uint32_t seed) {
  // floor rather than a plain cast: truncation would round -0.5 to 0 and make the cells on both
  // sides of zero overlap. With floor, tx and tz stay within 0 to 1 for negative coordinates too.
  double fx = std::floor(x), fz = std::floor(z);
  auto ix = static_cast<int32_t>(fx), iz = static_cast<int32_t>(fz);
  double tx = x - fx, tz = z - fz;
  // The weight 3t² - 2t³ has zero slope at both ends, so neighbouring cells join without visible
  // creases.
  tx = tx * tx * (3 - 2 * tx);
  tz = tz * tz * (3 - 2 * tz);
  double a = unit(hash2(ix, iz, seed)), b = unit(hash2(ix + 1, iz, seed));
  double c = unit(hash2(ix, iz + 1, seed)), d = unit(hash2(ix + 1, iz + 1, seed));
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * tz;
}

// Adds octaves of halving strength and roughly doubling frequency, each with its own seed.
// Dividing by the summed strengths (1.9375 for five octaves) keeps the result in the range of
// noise(), which the biome limits count on.
double fbm(double x, double z, uint32_t seed, int octaves) {
  double sum = 0, amp = 1, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * noise(x, z, seed + static_cast<uint32_t>(i) * 101u);
    total += amp;
    amp *= 0.5;
    x *= 2.03;
    z *= 2.03;
  }
  return sum / total;
}

// Rises from 0 at a to 1 at b and stays flat outside. Needs a and b to differ, since their
// distance is the divisor.
double smooth(double a, double b, double v) {
  double t = std::clamp((v - a) / (b - a), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

double round1(double v) { return std::round(v * 10) / 10; }

// A small fixed-seed generator for scattering things.
struct Lcg {
  // The state is the whole generator, so the order of the next() calls is part of the world: an
  // extra draw anywhere shifts everything drawn after it.
  uint64_t s;
  double next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps the upper 53 bits, as many as a double holds exactly, and divides by 2^53, so the
    // result is at least 0 and always below 1.
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  }
};

enum class Biome { water, meadows, blackForest, swamp, mountain, plains, mistlands, ashlands, deepNorth };

}  // namespace

double MapWorld::height(double x, double z) const {
  double d = std::hypot(x, z);
  // Maps the noise to about -1.02 to 0.98, with the small offset tipping the balance towards sea.
  double h = (fbm(x / 2200, z / 2200, 1, 5) - 0.5) * 2.0 - 0.02;
  h += 0.3 * std::exp(-(d / 1800) * (d / 1800));  // the spawn always lies on a sizeable island
  // Between 8610 and 10290 units from the centre, up to 0.9 is taken off, so little more than 0.08
  // can remain at the rim and nearly all of it is sea.
  h -= 0.9 * smooth(radius * 0.82, radius * 0.98, d);
  return h;
}

namespace {

// The order of the tests decides: water beats everything, the polar regions beat mountains, and
// only what is left is sorted by distance from the centre and the second noise field b. With b =
// 0.5 the north begins at z = 5900, the south at -5900.
Biome biomeAt(double x, double z, double h) {
  if (h <= 0) return Biome::water;
  double d = std::hypot(x, z);
  double b = fbm(x / 1500 + 77, z / 1500 - 31, 2, 3);
  // The far north freezes and the far south burns, with ragged borders.
  if (z > 6800 - b * 1800) return Biome::deepNorth;
  if (z < -6800 + b * 1800) return Biome::ashlands;
  if (h > 0.36) return Biome::mountain;
  if (d < 1400) return Biome::meadows;
  // Swamp needs both b of at least 0.55 and low ground: at b = 0.6 a height of 0.05 gives swamp,
  // 0.2 gives meadows.
  if (d < 3800) return b < 0.45 ? Biome::blackForest : (b < 0.55 || h > 0.1 ? Biome::meadows : Biome::swamp);
  if (d < 6000) return b < 0.42 ? Biome::blackForest : (b < 0.6 || h > 0.1 ? Biome::plains : Biome::swamp);
  return b < 0.5 ? Biome::mistlands : Biome::plains;
}

// The chance that one 7-unit cell holds a tree. Zero lets tile() skip the tree search for that
// pixel.
double treeChance(Biome b) {
  switch (b) {
    case Biome::blackForest: return 0.75;
    case Biome::meadows: return 0.22;
    case Biome::swamp: return 0.3;
    case Biome::mistlands: return 0.45;
    case Biome::mountain: return 0.08;
    default: return 0;
  }
}

}  // namespace

MapWorld::Rgb MapWorld::ground(double x, double z, double h, double slope) const {
  Biome b = biomeAt(x, z, h);
  Rgb c{};
  if (b == Biome::water) {
    // Blends from shallow to deep colour down to a depth of 0.3. At h = -0.15, t is 0.5 and the
    // colour {38, 82, 120}. Water returns here, without shading or grain.
    double t = std::clamp(-h / 0.3, 0.0, 1.0);
    c = {52 + (24 - 52) * t, 112 + (52 - 112) * t, 152 + (88 - 152) * t};
    return c;
  }
  switch (b) {
    case Biome::meadows: c = {108, 160, 72}; break;
    case Biome::blackForest: c = {50, 92, 54}; break;
    case Biome::swamp: c = {96, 82, 50}; break;
    case Biome::mountain: c = h > 0.42 ? Rgb{226, 232, 240} : Rgb{140, 140, 146}; break;
    case Biome::plains: c = {204, 184, 98}; break;
    case Biome::mistlands: c = {96, 92, 124}; break;
    case Biome::ashlands: c = {116, 46, 36}; break;
    case Biome::deepNorth: c = {232, 240, 248}; break;
    case Biome::water: break;
  }
  if (h < 0.025 && b != Biome::swamp && b != Biome::ashlands) c = {214, 198, 142};  // beaches
  // Shading stays between 0.65 and 1.35 and reaches its limit at a slope of 0.00025. Bright ground
  // can pass 255 here, which byte() cuts off later.
  double shade = 1 + std::clamp(slope * 1400, -0.35, 0.35);
  double grain = 0.94 + 0.12 * noise(x / 37, z / 37, 9);
  return {c.r * shade * grain, c.g * shade * grain, c.b * shade * grain};
}

namespace {

// Clamps before the cast, because converting a double outside the target's range is undefined
// behaviour.
uint8_t byte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// The nearest point to (x, z) along a widening spiral whose height passes ok.
MapWorld::Spot findNear(const MapWorld& w, std::string id, double x, double z, const std::function<bool(double)>& ok) {
  for (int i = 0; i < 6000; ++i) {
    // Step 0 tests the target itself. After that a full turn takes about ten steps, so the arms
    // lie some 41 units apart, and the search ends just short of 24000 units out.
    double a = i * 0.61, r = i * 4.0;
    double px = x + r * std::cos(a), pz = z + r * std::sin(a);
    if (ok(w.height(px, pz))) return {std::move(id), round1(px), round1(pz), ""};
  }
  // When no sample passes, the target itself comes back, unrounded and without ok holding for it.
  return {std::move(id), x, z, ""};
}

// The lower limit lies above the beach band of ground() and the upper one below the mountain limit
// of biomeAt().
bool land(double h) { return h > 0.04 && h < 0.3; }
bool high(double h) { return h > 0.4; }
bool sea(double h) { return h < -0.06; }

}  // namespace

// findNear() may use the half-built object because height() reads no data members, only the
// constant radius.
MapWorld::MapWorld() {
  // Settlements first: roads run between them and the start temple.
  places_ = {findNear(*this, "Glimmerholm", -600, -300, land), findNear(*this, "Tidewick Hafen", 1290, -2010, land),
             findNear(*this, "Nebelhain", -860, 1890, land), findNear(*this, "Eschenfurt", -1480, -2400, land)};
  for (auto& p : places_) p.name = p.id;

  struct Target {
    const char* id;
    double x, z;
    bool (*ok)(double);
  };
  // The order matters: entry 0 is the temple where the roads start, and entries 3 to 7 become
  // visits_.
  const Target fixed[] = {
      {"StartTemple", 0, 0, land},
      {"Eikthyrnir", 700, 450, land},
      {"GDKing", -1800, 1500, land},
      {"Bonemass", 2600, -2200, land},
      {"Dragonqueen", -3900, -2600, high},
      {"GoblinKing", 5200, 2100, land},
      {"Mistlands_DvergrBossEntrance1", -6500, 3600, land},
      {"FaderLocation", 1500, -8400, land},
      {"Vendor_BlackForest", -1500, -1200, land},
      {"Hildir_camp", 2100, 1700, land},
      {"BogWitch_Camp", 3000, -1800, land},
  };
  for (const auto& t : fixed) locations_.push_back(findNear(*this, t.id, t.x, t.z, t.ok));

  // Ordinary points of interest scattered over the inner world; the kinds
  // cover every category of the map tab's menu.
  const char* kinds[] = {"Crypt4", "SunkenCrypt3", "TrollCave02", "MountainCave01", "Mistlands_DvergrTownEntrance1",
                         "CharredFortress", "MorgenHole1", "PutridHole", "Vegvisir_Eikthyr", "Runestone_Meadows",
                         "Waymarker01", "GoblinCamp2", "Greydwarf_camp1", "WoodVillage1", "WoodFarm1",
                         "ShipSetting01", "StoneHenge3", "StoneTowerRuins04", "SwampHut2", "Swamp_Ruin3",
                         "SwampWell1", "AbandonedLogCabin02", "MountainGrave01", "MountainWell1", "Dolmen01",
                         "Ruin1", "DrakeNest01", "FireHole", "TarPit1", "Meadows_Giant_Ribs",
                         "Mistlands_Excavation1", "ShipWreck01", "Hildir_crypt", "Hildir_cave",
                         "Hildir_plainsfortress", "Plains_Statue1", "Meadows_Boar_Rock3", "Leviathan"};
  Lcg rng{20240611};
  const size_t kindCount = sizeof kinds / sizeof kinds[0];
  // Two rounds through the kinds. Each pass draws an angle and then a distance of 300 to 5500
  // units, so adding or moving a kind changes where the others land.
  for (size_t i = 0; i < kindCount * 2; ++i) {
    std::string id = kinds[i % kindCount];
    double a = rng.next() * 2 * pi, r = 300 + rng.next() * 5200;
    locations_.push_back(findNear(*this, id, r * std::cos(a), r * std::sin(a), id == "Leviathan" ? sea : land));
  }
  // One point carries a name of its own, as the plug-in sends for marked places.
  auto hall = findNear(*this, "Marker_Guildhall", places_[0].x + 60, places_[0].z + 40, land);
  hall.name = "Gildenhalle";
  locations_.push_back(hall);

  // explored() opens one of these per stage, in this order: stage 2 shows the surroundings of the
  // first two.
  visits_ = {locations_[3], locations_[4], locations_[5], locations_[6], locations_[7]};

  // Roads: points every few units between settlements, winding a little,
  // left out where they would cross water.
  const Spot& temple = locations_[0];
  // The links point into places_ and locations_, so neither vector may grow until the roads are
  // done.
  const std::pair<const Spot*, const Spot*> links[] = {
      {&temple, &places_[0]}, {&places_[0], &places_[1]}, {&places_[0], &places_[2]}, {&temple, &places_[3]}};
  for (const auto& [a, b] : links) {
    double len = std::hypot(b->x - a->x, b->z - a->z);
    // The unit vector at right angles to the link, along which the road swings. The two ends must
    // not coincide, or len would be zero.
    double nx = -(b->z - a->z) / len, nz = (b->x - a->x) / len;
    int steps = static_cast<int>(len / 3);
    for (int i = 0; i <= steps; ++i) {
      // Three half-waves of up to 45 units. The sine is zero at t = 0 and t = 1, so the road still
      // meets both ends.
      double t = static_cast<double>(i) / steps, wob = 45 * std::sin(t * pi * 3);
      double x = a->x + (b->x - a->x) * t + nx * wob, z = a->z + (b->z - a->z) * t + nz * wob;
      if (height(x, z) > 0.01) roads_.push_back({round1(x), round1(z), 4});
    }
  }

  harbourWater_ = findNear(*this, "", places_[1].x, places_[1].z, sea);
  spawnShore_ = findNear(*this, "", -900, -600, sea);
}

bool MapWorld::explored(double x, double z, int stage) const {
  // Shifts the border by up to 800 units either way, so at stage 1 it runs between 2500 and 4100
  // units from the centre. The noise doesn't depend on the stage, so a later stage never hides
  // what an earlier one showed.
  double wobble = (fbm(x / 900 + 5, z / 900 + 9, 3, 3) - 0.5) * 1600;
  if (std::hypot(x, z) + wobble < 3300 + 900 * (stage - 1)) return true;
  for (size_t i = 0; i < visits_.size() && static_cast<int>(i) < stage; ++i)
    if (std::hypot(x - visits_[i].x, z - visits_[i].z) + wobble * 0.3 < 520) return true;
  return false;
}

double MapWorld::exploredPercent(int stage) const {
  // A coarse sample is plenty for a percentage with one decimal.
  int inside = 0, seen = 0;
  const int n = 200;
  for (int iy = 0; iy < n; ++iy)
    for (int ix = 0; ix < n; ++ix) {
      // Samples cell centres 105 units apart. Cells outside the disc are left out, so the
      // percentage refers to the round world, sea included.
      double x = (ix + 0.5) / n * 2 * radius - radius, z = radius - (iy + 0.5) / n * 2 * radius;
      if (std::hypot(x, z) > radius) continue;
      ++inside;
      if (explored(x, z, stage)) ++seen;
    }
  return round1(100.0 * seen / inside);
}

json MapWorld::mapFile(int stage) const {
  json locs = json::array();
  for (const auto& l : locations_) {
    // The same test that fogs the picture, so spots and terrain appear at the same stage.
    if (!explored(l.x, l.z, stage)) continue;
    json one = {{"id", l.id}, {"x", l.x}, {"z", l.z}};
    if (!l.name.empty()) one["name"] = l.name;
    locs.push_back(one);
  }
  return {{"size", picSize}, {"radius", radius}, {"world", worldName}, {"explored", exploredPercent(stage)},
          {"locations", locs}};
}

int MapWorld::tileRev(int zx, int zz, int stage) const {
  double cx = zx * tileUnits, cz = zz * tileUnits;
  // Returns the first stage that fits, so a tile keeps its revision at all later stages. Tile 20_0
  // has its centre at 1280: too far for stage 1 (1100), within stage 2 (1400), so its revision is
  // 2.
  for (int s = 1; s <= stage; ++s)
    if (std::hypot(cx, cz) < 1100 + 300 * (s - 1) && explored(cx, cz, s)) return s;
  return 0;
}

json MapWorld::tilesFile(int stage) const {
  json tiles = json::object();
  // Must follow the distance formula in tileRev(), or outer tiles would be missing. At stage 1,
  // 1100 / 64 gives 17, and the extra one covers the remainder cut off by integer division.
  int reach = (1100 + 300 * (stage - 1)) / tileUnits + 1;
  for (int zx = -reach; zx <= reach; ++zx)
    for (int zz = -reach; zz <= reach; ++zz)
      if (int rev = tileRev(zx, zz, stage)) tiles[std::to_string(zx) + "_" + std::to_string(zz)] = rev;
  return {{"tiles", tiles}};
}

json MapWorld::overlayFile() const {
  json roads = json::array(), places = json::array();
  // Three bare numbers become a JSON array, while the key and value pairs of the places become
  // objects.
  for (const auto& r : roads_) roads.push_back({r.x, r.z, r.width});
  for (const auto& p : places_) places.push_back({{"x", p.x}, {"z", p.z}, {"name", p.name}});
  return {{"roads", roads}, {"places", places}};
}

json MapWorld::statusFile(int64_t second) const {
  const double t = static_cast<double>(second);
  // The period is in seconds per turn; a negative one, as for one walker below, reverses the
  // direction.
  auto onCircle = [&](double cx, double cz, double r, double period, double phase) {
    double a = 2 * pi * t / period + phase;
    return std::pair{round1(cx + r * std::cos(a)), round1(cz + r * std::sin(a))};
  };
  struct Walker {
    const char* name;
    double cx, cz, r, period, phase;
  };
  const Walker walkers[] = {
      {"Kiesel", places_[0].x + 40, places_[0].z + 20, 90, 120, 0},
      {"Ostwind", places_[2].x, places_[2].z - 300, 300, 400, 1.3},
      {"Maren Tide", places_[1].x, places_[1].z, 60, -90, 2.1},
      {"Sturmfeder", -300, -1000, 500, 900, 4.0},
  };
  json players = json::array();
  for (const auto& w : walkers) {
    auto [x, z] = onCircle(w.cx, w.cz, w.r, w.period, w.phase);
    players.push_back({{"name", w.name}, {"x", x}, {"z", z}});
  }

  json vehicles = json::array();
  auto [kx, kz] = onCircle(harbourWater_.x, harbourWater_.z, 120, 150, 0);
  vehicles.push_back({{"type", "Karve"}, {"x", kx}, {"z", kz}});
  vehicles.push_back({{"type", "VikingShip"}, {"x", harbourWater_.x + 40}, {"z", harbourWater_.z - 60}});
  auto [rx, rz] = onCircle(spawnShore_.x, spawnShore_.z, 40, 600, 0.5);
  vehicles.push_back({{"type", "Raft"}, {"x", rx}, {"z", rz}});
  // The cart goes back and forth along the first road.
  if (!roads_.empty()) {
    // Runs from 0 to 2 in ten minutes and is folded back at 1: after 450 seconds the phase is 1.5
    // and the cart is halfway on its return.
    double phase = std::fmod(t, 600.0) / 300.0;
    double along = phase < 1 ? phase : 2 - phase;
    // roads_ keeps the order of the links, so its first points belong to the first one. Using n -
    // 1 below keeps the index valid at the far end.
    size_t n = std::min<size_t>(roads_.size(), 300);
    const auto& p = roads_[static_cast<size_t>(along * static_cast<double>(n - 1))];
    vehicles.push_back({{"type", "Cart"}, {"x", p.x}, {"z", p.z}});
  }

  const int64_t dayLength = 1800;  // a Valheim day lasts half an hour
  // Second 4500 is day 3 with a fraction of 0.5. The day number returns to 1 after 1000.
  return {{"world", worldName},
          {"day", 1 + (second / dayLength) % 1000},
          {"dayFraction", std::round(static_cast<double>(second % dayLength) / dayLength * 1000) / 1000},
          {"online", static_cast<int>(players.size()) + 1},  // one more plays without sharing the position
          {"players", players},
          {"gefaehrte", vehicles},
          {"share", {{"orte", true}, {"gefaehrte", true}, {"spieler", true}}}};
}

std::string MapWorld::picture(int stage) const {
  const int n = picSize;
  const double upp = 2 * radius / n;  // world units per pixel
  // Heights are computed once per pixel and kept, so the slope can read its neighbours without
  // running the noise again.
  std::vector<float> h(static_cast<size_t>(n) * n);
  auto wx = [&](int ix) { return (ix + 0.5) * upp - radius; };
  // z grows to the north while rows run downwards, so row 0 is the northern edge.
  auto wz = [&](int iy) { return radius - (iy + 0.5) * upp; };
  for (int iy = 0; iy < n; ++iy)
    for (int ix = 0; ix < n; ++ix) h[static_cast<size_t>(iy) * n + ix] = static_cast<float>(height(wx(ix), wz(iy)));
  auto at = [&](int ix, int iy) {
    // At the picture's border a missing neighbour is replaced by the edge pixel itself.
    ix = std::clamp(ix, 0, n - 1);
    iy = std::clamp(iy, 0, n - 1);
    return static_cast<double>(h[static_cast<size_t>(iy) * n + ix]);
  };

  std::vector<uint8_t> rgb(static_cast<size_t>(n) * n * 3);
  for (int iy = 0; iy < n; ++iy)
    for (int ix = 0; ix < n; ++ix) {
      double x = wx(ix), z = wz(iy);
      Rgb c{11, 26, 43};
      if (std::hypot(x, z) <= radius) {
        // Light falls from the north-west: ground that rises towards the
        // south-east faces it.
        double slope = (at(ix + 1, iy + 1) - at(ix - 1, iy - 1)) / (2 * std::sqrt(2.0) * upp);
        c = ground(x, z, at(ix, iy), slope);
        // Fog keeps 30 per cent of the ground colour and mixes in 70 per cent of a dark blue, so
        // coasts still show faintly.
        if (!explored(x, z, stage)) c = {c.r * 0.3 + 14 * 0.7, c.g * 0.3 + 22 * 0.7, c.b * 0.3 + 32 * 0.7};
      }
      uint8_t* p = &rgb[(static_cast<size_t>(iy) * n + ix) * 3];
      p[0] = byte(c.r);
      p[1] = byte(c.g);
      p[2] = byte(c.b);
    }
  return encodePng(n, n, rgb);
}

std::string MapWorld::tile(int zx, int zz) const {
  const int n = tileUnits;
  // Tiles are centred on multiples of 64, matching tileRev(): tile 1 spans 32 to 96.
  const double left = zx * tileUnits - tileUnits / 2.0, top = zz * tileUnits + tileUnits / 2.0;

  // What lies on or near the tile: road points and settlement houses.
  std::vector<RoadPoint> roads;
  // The margin of 8 exceeds half a road's width, so a point just outside still paints its part
  // inside and roads cross tile borders unbroken.
  for (const auto& r : roads_)
    if (r.x > left - 8 && r.x < left + n + 8 && r.z < top + 8 && r.z > top - n - 8) roads.push_back(r);
  struct House {
    double x0, z0, x1, z1;
  };
  std::vector<House> houses;
  for (size_t i = 0; i < places_.size(); ++i) {
    // Seeded by settlement and started afresh on each call, so every tile that shows part of a
    // house computes the same house.
    Lcg rng{1000 + i};
    for (int k = 0; k < 9; ++k) {
      double a = rng.next() * 2 * pi, r = 14 + rng.next() * 40;
      double hx = places_[i].x + r * std::cos(a), hz = places_[i].z + r * std::sin(a);
      double w = 5 + rng.next() * 4, d = 4 + rng.next() * 3;
      houses.push_back({hx - w / 2, hz - d / 2, hx + w / 2, hz + d / 2});
    }
  }

  std::vector<uint8_t> rgb(static_cast<size_t>(n) * n * 3);
  for (int py = 0; py < n; ++py)
    for (int px = 0; px < n; ++px) {
      double x = left + px + 0.5, z = top - py - 0.5;
      double hh = height(x, z);
      // Asks height() beyond the tile's border instead of clamping as picture() does, so shading
      // runs on across neighbouring tiles.
      double slope = (height(x + 1, z - 1) - height(x - 1, z + 1)) / (2 * std::sqrt(2.0));
      Rgb c = ground(x, z, hh, slope);
      Biome b = biomeAt(x, z, hh);

      // Trees: at most one per 7-unit cell, placed at random inside it.
      double chance = treeChance(b);
      if (chance > 0) {
        int cx = static_cast<int>(std::floor(x / 7)), cz = static_cast<int>(std::floor(z / 7));
        // A tree stands 1.05 to 5.95 units into its cell but its crown has a radius of 2.4, so
        // crowns reach into neighbouring cells and those must be checked too.
        for (int dx = -1; dx <= 1; ++dx)
          for (int dz = -1; dz <= 1; ++dz) {
            uint32_t hv = hash2(cx + dx, cz + dz, 41);
            if (unit(hv) >= chance) continue;
            // The position comes from further mixes of the cell's own hash, so every pixel and
            // tile finds the tree in the same place. Where crowns overlap, the darkening applies
            // twice.
            double tx = (cx + dx + 0.15 + 0.7 * unit(mix(hv))) * 7, tz = (cz + dz + 0.15 + 0.7 * unit(mix(hv + 1))) * 7;
            double dist = std::hypot(x - tx, z - tz);
            if (dist < 2.4) c = {c.r * 0.45 + 12, c.g * 0.55 + 24, c.b * 0.45 + 10};
          }
      }
      // Roads are painted over trees, and houses over both, so this order must stay.
      for (const auto& r : roads)
        if (std::hypot(x - r.x, z - r.z) < r.width / 2) c = {176, 146, 98};
      for (const auto& hs : houses) {
        if (x < hs.x0 || x > hs.x1 || z < hs.z0 || z > hs.z1) continue;
        bool edge = x < hs.x0 + 0.8 || x > hs.x1 - 0.8 || z < hs.z0 + 0.8 || z > hs.z1 - 0.8;
        c = edge ? Rgb{92, 52, 30} : Rgb{140, 78, 44};
      }
      uint8_t* p = &rgb[(static_cast<size_t>(py) * n + px) * 3];
      p[0] = byte(c.r);
      p[1] = byte(c.g);
      p[2] = byte(c.b);
    }
  return encodePng(n, n, rgb);
}

}  // namespace twk::dev
