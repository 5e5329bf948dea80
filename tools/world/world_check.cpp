/*
 * Checks that a world can be played to its end, replays a written route through it, and plans such
 * a route. All three rest on one model: Build sets up a copy of a room from the world and the
 * progress made, and Press plays one direction on that copy. CheckWorld tests values, then static
 * rules, then searches the reachable rooms; ReplayRoute feeds tokens to a Player; PlanRoute
 * searches ahead and plays what it finds through a Player too. Presence and value checks must come
 * first, because later code casts the values to int, indexes arrays and shifts bits by them.
 */
#include "tools/world/world_check.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <queue>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace worldtool {

namespace {

constexpr int kCells = kRoomSide * kRoomSide;
// The direction tables share one order, left, right, up, down, and the tests of d against 0 to 3
// further down rely on it. y grows downwards, so up is -1.
constexpr int kDx[4] = {-1, 1, 0, 0};
constexpr int kDy[4] = {0, 0, -1, 1};
constexpr char kDirName[4] = {'L', 'R', 'U', 'D'};
constexpr const char* kEdgeName[4] = {"left", "right", "top", "bottom"};
constexpr uint32_t kAllTreasures = (1u << kTreasureCount) - 1;
constexpr int kSealedMonster = 18;
// A room whose bricks allow more arrangements than this is refused rather than searched for ever.
constexpr size_t kMaxVisitStates = 400000;
// Compared with the nodes of one PlanRoute segment, including those a cheaper path has since
// replaced.
constexpr size_t kMaxPlanStates = 20000000;

// Bosses stay gone once beaten, through their bit in Progress::beaten; other monsters stand again
// whenever their room is built.
bool IsBoss(int m) { return m == 3 || m == 5 || m == 11 || m == 14 || m == 17 || m == 18 || m == 19; }
bool Inside(int x, int y) { return x >= 0 && y >= 0 && x < kRoomSide && y < kRoomSide; }
// Free to stand on. Pushing tells the two apart: a brick slides onto an empty cell but not onto a
// floor tile.
bool FreeKind(int kind) { return kind == kEmpty || kind == kFloor; }
// Columns outer, 0 to 255: room (8, 8) is 136. Callers undo it with / and % by kWorldSide.
int RoomIndex(int rx, int ry) { return rx * kWorldSide + ry; }

std::string Cell(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }
std::string Where(int rx, int ry, int x, int y) { return SectionName(rx, ry) + " " + Cell(x, y); }

const char* KindName(int kind) {
  static const char* kNames[6] = {"nothing", "a floor tile", "a wall", "a brick", "an item", "a monster"};
  return kind >= 0 && kind <= 5 ? kNames[kind] : "no kind";
}

// What outlasts a room visit. Reach and Player only ever add bits, which is why Reach can stop as
// soon as a round leaves both masks equal.
struct Progress {
  uint32_t treasures = 0;  // bit t: treasure t held
  uint32_t beaten = 0;     // bit m: boss m beaten
  bool AllTreasures() const { return treasures == kAllTreasures; }
  bool operator!=(const Progress& o) const { return treasures != o.treasures || beaten != o.beaten; }
};

// One room as it stands while the explorer is in it: what each cell holds now (kinds as instances:
// 0 nothing, 1 tile, 2 wall, 3 brick, 4 item, 5 monster) and the explorer's cell.
struct Visit {
  int rx = 0, ry = 0, px = 0, py = 0;
  uint8_t inst[kCells] = {};
  // These repeat what inst holds, so changes must go through Put; writing inst alone would leave
  // Key describing an older state.
  uint64_t bricks = 0, standing = 0;  // cells holding a brick; an item or a monster
  uint8_t At(int x, int y) const { return inst[x * kRoomSide + y]; }
  void Put(int cell, int kind) {
    const uint64_t bit = uint64_t{1} << cell;
    inst[cell] = static_cast<uint8_t>(kind);
    bricks = kind == kBrick ? bricks | bit : bricks & ~bit;
    standing = kind == kItem || kind == kMonster ? standing | bit : standing & ~bit;
  }
  void Put(int x, int y, int kind) { Put(x * kRoomSide + y, kind); }
  // Walls and tiles never change: the bricks, the items and monsters still standing, the explorer's
  // cell and the room tell states apart.
  unsigned __int128 Key() const {
    // Bits 0 to 48 hold the bricks, 49 to 97 the items and monsters, 98 to 103 the cell (at most
    // 48) and 104 to 111 the room (at most 255). The casts come before the shifts, since a 64-bit
    // value would lose its upper bits.
    return bricks | static_cast<unsigned __int128>(standing) << kCells |
           static_cast<unsigned __int128>(px * kRoomSide + py) << (2 * kCells) |
           static_cast<unsigned __int128>(rx * kWorldSide + ry) << (2 * kCells + 6);
  }
};

// State key -> number, open addressing: the searches make hundreds of thousands of states.
class StateTable {
 public:
  // The size must stay a power of two, because Slot and the probing wrap with a mask. Stored
  // values must be 0 or more, as a negative one marks a free slot.
  StateTable() : keys_(1024), values_(1024, -1) {}
  // The value stored for key, or -1.
  int Find(unsigned __int128 key) const {
    // Probes slot by slot from the key's home. The table is at most half full, so the loop meets a
    // free slot and ends; keys are never removed, so a free slot proves the key absent.
    for (size_t i = Slot(key);; i = (i + 1) & (keys_.size() - 1)) {
      if (values_[i] < 0) return -1;
      if (keys_[i] == key) return values_[i];
    }
  }
  // Stores value unless the key is there; returns the value now stored.
  int Insert(unsigned __int128 key, int value) {
    // Grows before the table passes half: with 1024 slots, the 513th key doubles it. This comes
    // before probing, as growing moves the keys.
    if ((count_ + 1) * 2 > keys_.size()) Grow();
    for (size_t i = Slot(key);; i = (i + 1) & (keys_.size() - 1)) {
      if (values_[i] < 0) {
        keys_[i] = key;
        values_[i] = value;
        ++count_;
        return value;
      }
      if (keys_[i] == key) return values_[i];
    }
  }
  // Unlike Insert, replaces the value of a known key; PlanRoute lowers a state's cost this way.
  void Set(unsigned __int128 key, int value) {
    if ((count_ + 1) * 2 > keys_.size()) Grow();
    for (size_t i = Slot(key);; i = (i + 1) & (keys_.size() - 1)) {
      if (values_[i] < 0 || keys_[i] == key) {
        if (values_[i] < 0) ++count_;
        keys_[i] = key;
        values_[i] = value;
        return;
      }
    }
  }

 private:
  // Both halves must count, because the explorer's cell and the room lie in the upper 64 bits. The
  // final shift brings high bits down to the low ones that the mask keeps.
  size_t Slot(unsigned __int128 k) const {
    const uint64_t lo = static_cast<uint64_t>(k), hi = static_cast<uint64_t>(k >> 64);
    const uint64_t h = (lo * 0x9E3779B97F4A7C15ull) ^ ((hi + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full);
    return static_cast<size_t>(h ^ (h >> 29)) & (keys_.size() - 1);
  }
  // A key's slot depends on the table size, so the keys are inserted afresh. Insert cannot call
  // Grow again here, since the old keys fill at most a quarter of the new slots.
  void Grow() {
    std::vector<unsigned __int128> keys;
    std::vector<int> values;
    keys.swap(keys_);
    values.swap(values_);
    keys_.assign(keys.size() * 2, 0);
    values_.assign(keys.size() * 2, -1);
    count_ = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (values[i] >= 0) Insert(keys[i], values[i]);
    }
  }
  std::vector<unsigned __int128> keys_;
  std::vector<int> values_;  // -1: free slot
  size_t count_ = 0;
};

int RoomMonster(const World& w, int rx, int ry) { return static_cast<int>(w.At(rx, ry).monster); }
int RoomTreasure(const World& w, int rx, int ry) { return static_cast<int>(w.At(rx, ry).treasure); }

// The room as the set-up builds it on entry.
Visit Build(const World& w, int rx, int ry, int px, int py, const Progress& p) {
  // Play changes this copy and not the world, so entering a room again starts from its layout as
  // read, less what the progress removes.
  Visit v;
  v.rx = rx;
  v.ry = ry;
  v.px = px;
  v.py = py;
  const Room& room = w.At(rx, ry);
  const int treasure = RoomTreasure(w, rx, ry);
  const int monster = RoomMonster(w, rx, ry);
  for (int x = 0; x < kRoomSide; ++x) {
    for (int y = 0; y < kRoomSide; ++y) {
      int kind = room.Kind(x, y);
      // A held treasure is not built again. A doorway's items are exempt and stay, and the range
      // test keeps the shift within the mask.
      if (kind == kItem && treasure != kDoorway && treasure >= 0 && treasure < kTreasureCount &&
          (p.treasures >> treasure & 1u))
        kind = kEmpty;
      if (kind == kMonster && IsBoss(monster) && (p.beaten >> monster & 1u)) kind = kEmpty;
      if (kind < 0 || kind > kMonster) kind = kEmpty;
      if (x == px && y == py) kind = kEmpty;  // nothing is built on the explorer's cell
      v.Put(x, y, kind);
    }
  }
  return v;
}

// Two or more bricks in a line closed by walls at both ends break.
void BreakLines(Visit* v) {
  // Lines are marked first and cleared afterwards, so a brick shared by a row and a column can
  // break both; clearing at once would cut the second run short.
  bool busted[kCells] = {};
  for (int x = 0; x < kRoomSide; ++x) {
    for (int y = 0; y < kRoomSide; ++y) {
      if (v->At(x, y) != kWall) continue;
      for (int d = 0; d < 4; ++d) {
        // Walks from the wall over the bricks. With walls at x 0 and 3 and bricks at 1 and 2 in
        // one row, run is 2, the walk stops on the wall at 3, and cells 1 and 2 are marked. The
        // line is found from both walls, and marking twice changes nothing.
        int cx = x + kDx[d], cy = y + kDy[d], run = 0;
        while (Inside(cx, cy) && v->At(cx, cy) == kBrick) {
          ++run;
          cx += kDx[d];
          cy += kDy[d];
        }
        // The room's border is no wall: a run that reaches it stays whole, as does a single brick
        // between two walls.
        if (run >= 2 && Inside(cx, cy) && v->At(cx, cy) == kWall) {
          for (int i = 1; i <= run; ++i) busted[(x + i * kDx[d]) * kRoomSide + (y + i * kDy[d])] = true;
        }
      }
    }
  }
  for (int i = 0; i < kCells; ++i) {
    if (busted[i]) v->Put(i, kEmpty);
  }
}

// Move, Push and Take have already changed the Visit when Press returns; the others leave it as it
// was, for the caller to act on.
enum class Ev { Move, Refused, Push, Take, Doorway, Meet, Leave, LeaveWorld };

struct Outcome {
  Ev ev = Ev::Refused;
  int tx = 0, ty = 0;            // the cell pressed into (inside the room)
  int nrx = 0, nry = 0;          // Leave: the next room
  int npx = 0, npy = 0;          // Leave: the cell it is entered on
};

// One press of a direction by the standing explorer. Take removes the item; Meet changes nothing
// (the fight decides).
Outcome Press(const World& w, Visit* v, int d) {
  Outcome o;
  const int tx = v->px + kDx[d], ty = v->py + kDy[d];
  if (!Inside(tx, ty)) {
    o.nrx = v->rx + kDx[d];
    o.nry = v->ry + kDy[d];
    // Entry is on the opposite edge: left from cell (0, 4) enters the neighbour on (6, 4), down
    // from (2, 6) enters on (2, 0).
    o.npx = d == 0 ? kRoomSide - 1 : d == 1 ? 0 : v->px;
    o.npy = d == 2 ? kRoomSide - 1 : d == 3 ? 0 : v->py;
    const bool inWorld = o.nrx >= 0 && o.nry >= 0 && o.nrx < kWorldSide && o.nry < kWorldSide;
    // For LeaveWorld nrx or nry is -1 or 16, so they must not index the world.
    o.ev = inWorld ? Ev::Leave : Ev::LeaveWorld;
    return o;
  }
  o.tx = tx;
  o.ty = ty;
  switch (v->At(tx, ty)) {
    case kEmpty:
    case kFloor:
      v->px = tx;
      v->py = ty;
      o.ev = Ev::Move;
      return o;
    case kBrick: {
      // The brick moves one cell and the explorer stays put; following it takes another press.
      // Anything but an empty cell behind the brick, or the room's edge, refuses the push.
      const int bx = tx + kDx[d], by = ty + kDy[d];
      if (!Inside(bx, by) || v->At(bx, by) != kEmpty) return o;
      v->Put(bx, by, kBrick);
      v->Put(tx, ty, kEmpty);
      // Comes after both cells are written, so lines are judged by the brick's new place.
      BreakLines(v);
      o.ev = Ev::Push;
      return o;
    }
    case kItem:
      // A doorway's item stays and can be pressed again; a treasure's cell is emptied at once,
      // with the explorer still beside it.
      if (RoomTreasure(w, v->rx, v->ry) == kDoorway) {
        o.ev = Ev::Doorway;
      } else {
        v->Put(tx, ty, kEmpty);
        o.ev = Ev::Take;
      }
      return o;
    case kMonster:
      o.ev = Ev::Meet;
      return o;
    default:
      return o;
  }
}

// The landing cell of a doorway room: the last item cell, columns outer; -1 when none.
bool Landing(const World& w, int rx, int ry, int* lx, int* ly) {
  *lx = -1;
  *ly = -1;
  // Reads the world and not a Visit, so the landing does not shift during play. With items on (1,
  // 5) and (4, 0) it is (4, 0), as x is the outer loop.
  const Room& room = w.At(rx, ry);
  for (int x = 0; x < kRoomSide; ++x) {
    for (int y = 0; y < kRoomSide; ++y) {
      if (room.Kind(x, y) == kItem) {
        *lx = x;
        *ly = y;
      }
    }
  }
  return *lx >= 0;
}

// ------------------------------------------------------------------------------------------------
// Reach: the search over the explorer's cell and the bricks' places, room visit by room visit,
// repeated while treasures taken and bosses beaten open more of the world.

struct VisitFacts {
  std::set<std::tuple<int, int, int, int>> leaves;  // next room and entry cell
  std::set<std::pair<int, int>> worldExits;          // cell index, direction
  std::set<int> doorwayCells, metCells;              // cell indices pressed into
  uint32_t takes = 0, beats = 0;
  bool tooLarge = false;
  int shutX = -1, shutY = -1;  // where the explorer can be shut in, if anywhere
};

// Searches breadth-first through the states one stay in the room can take, then walks backwards to
// find states that lead to no way out. p stays fixed: gains go into takes and beats and do not
// unseal monster 18 within this visit. sealForever keeps that monster standing even with all
// treasures held.
VisitFacts SearchVisit(const World& w, const Visit& start, const Progress& p, bool sealForever) {
  VisitFacts f;
  StateTable index;
  std::vector<Visit> states{start};
  std::vector<std::pair<int, int>> edges;  // (to, from)
  std::vector<char> out{0};                // a way out of the room from this state
  index.Insert(start.Key(), 0);
  const int monster = RoomMonster(w, start.rx, start.ry);
  const int treasure = RoomTreasure(w, start.rx, start.ry);
  for (size_t i = 0; i < states.size(); ++i) {
    for (int d = 0; d < 4; ++d) {
      const Visit& v = states[i];
      // Each direction is played on its own copy. v points into states and must not be used after
      // the push_back below, which can move the vector.
      Visit n = v;
      const Outcome o = Press(w, &n, d);
      const int cell = o.tx * kRoomSide + o.ty;
      bool next = false;
      switch (o.ev) {
        case Ev::Move:
        case Ev::Push: next = true; break;
        case Ev::Refused: break;
        case Ev::Take:
          // The shift is in range: Press reports Doorway for 12, and CheckValues has refused other
          // values outside 0 to 11.
          f.takes |= 1u << treasure;
          next = true;
          break;
        case Ev::Doorway:
          f.doorwayCells.insert(cell);
          out[i] = 1;  // the world map leads out, if only back into this room
          break;
        case Ev::Meet: {
          f.metCells.insert(cell);
          out[i] = 1;  // a lost fight rebuilds the room
          const bool sealed = monster == kSealedMonster && (sealForever || !p.AllTreasures());
          if (sealed) break;  // a won sealed fight leaves the monster standing
          // Press leaves the monster in place, so the won fight is modelled here by clearing its
          // cell; the explorer does not step onto it.
          n.Put(cell, kEmpty);
          if (IsBoss(monster)) f.beats |= 1u << monster;
          next = true;
          break;
        }
        case Ev::Leave:
          f.leaves.insert({o.nrx, o.nry, o.npx, o.npy});
          out[i] = 1;
          break;
        case Ev::LeaveWorld:
          f.worldExits.insert({v.px * kRoomSide + v.py, d});
          out[i] = 1;
          break;
      }
      if (!next) continue;
      // Insert is offered the next free number. Getting that number back means the state is new; a
      // smaller one means it was met before. The edge is recorded in both cases, since a way out
      // may lead through a known state.
      const int at = index.Insert(n.Key(), static_cast<int>(states.size()));
      edges.push_back({at, static_cast<int>(i)});
      if (at != static_cast<int>(states.size())) continue;
      // Returns the facts found so far but skips the shut-in test, which would wrongly blame
      // states whose onward moves were not yet searched.
      if (states.size() >= kMaxVisitStates) {
        f.tooLarge = true;
        return f;
      }
      states.push_back(n);
      out.push_back(0);
    }
  }
  // Every state must keep a way out: walk back from the states that have one.
  std::vector<int> first(states.size() + 1, 0);
  // Groups edges by target: counts, then running sums, so from[first[s]] up to but not including
  // from[first[s + 1]] lists the states leading to s. With two edges into state 0 and one into
  // state 1, first begins 0, 2, 3.
  for (const auto& e : edges) ++first[e.first + 1];
  for (size_t i = 0; i < states.size(); ++i) first[i + 1] += first[i];
  std::vector<int> from(edges.size());
  std::vector<int> fill(first.begin(), first.end() - 1);
  for (const auto& e : edges) from[fill[e.first]++] = e.second;
  std::vector<int> work;
  for (size_t i = 0; i < states.size(); ++i) {
    if (out[i]) work.push_back(static_cast<int>(i));
  }
  while (!work.empty()) {
    const int s = work.back();
    work.pop_back();
    // A state that leads to one with a way out has one itself. Marking before queueing keeps loops
    // in the graph from queueing a state twice.
    for (int k = first[s]; k < first[s + 1]; ++k) {
      if (!out[from[k]]) {
        out[from[k]] = 1;
        work.push_back(from[k]);
      }
    }
  }
  // States are numbered breadth-first, so the one reported is among the nearest to the entry cell.
  for (size_t i = 0; i < states.size(); ++i) {
    if (!out[i]) {
      f.shutX = states[i].px;
      f.shutY = states[i].py;
      break;
    }
  }
  return f;
}

struct ReachResult {
  Progress progress;
  std::set<int> visitedRooms;
  // Room (8, 8), cell (3, 3) becomes 136 * 49 + 24 = 6688. CheckWorld builds the same number to
  // look a cell up.
  std::set<int> doorwayCells, metCells;  // room index * 49 + cell index
  std::set<std::tuple<int, int, int>> worldExits;  // room index, cell index, direction
  std::set<std::string> errors;
};

using VisitMemo = std::map<std::pair<std::tuple<int, int, int, int>, uint32_t>, VisitFacts>;

// A room can name a treasure or monster that no cell holds; Reach then leaves it out of the memo
// key.
bool HasKind(const World& w, int rx, int ry, int kind) {
  for (int x = 0; x < kRoomSide; ++x) {
    for (int y = 0; y < kRoomSide; ++y) {
      if (w.At(rx, ry).Kind(x, y) == kind) return true;
    }
  }
  return false;
}

ReachResult Reach(const World& w, bool sealForever, VisitMemo* memoPtr) {
  ReachResult r;
  VisitMemo& memo = *memoPtr;
  // Each round explores again from the start cell with the progress gained so far. The masks have
  // few bits and only gain them, so the rounds come to an end.
  for (;;) {
    std::set<std::tuple<int, int, int, int>> done;
    std::deque<std::tuple<int, int, int, int>> work;
    // Gains are collected apart and count from the next round on. done remembers entries without
    // their progress, so a change halfway would leave rooms searched earlier out of date.
    Progress next = r.progress;
    bool mapOpen = false;
    auto add = [&](const std::tuple<int, int, int, int>& s) {
      // An entry is a room together with its entry cell: the same room entered elsewhere is
      // searched separately, since other bricks may be in reach from there.
      if (done.insert(s).second) work.push_back(s);
    };
    add({kStartRoomX, kStartRoomY, kStartCellX, kStartCellY});
    while (!work.empty()) {
      while (!work.empty()) {
        const auto s = work.front();
        work.pop_front();
        const auto [rx, ry, px, py] = s;
        r.visitedRooms.insert(RoomIndex(rx, ry));
        const int t = RoomTreasure(w, rx, ry), m = RoomMonster(w, rx, ry);
        // Only what the room's own set-up reads of the progress keys the memo.
        uint32_t rel = 0;
        if (HasKind(w, rx, ry, kItem) && t >= 0 && t < kTreasureCount) rel |= (r.progress.treasures >> t & 1u);
        if (HasKind(w, rx, ry, kMonster)) {
          if (IsBoss(m)) rel |= (r.progress.beaten >> m & 1u) << 1;
          // Bit 0 is the treasure held, bit 1 the boss beaten, bit 2 all treasures held, bit 3
          // sealForever. For monster 18 unbeaten, with all treasures held and no item in the room,
          // rel is 4, or 12 under sealForever, so the two modes never share facts.
          if (m == kSealedMonster) rel |= (r.progress.AllTreasures() ? 1u : 0u) << 2 | (sealForever ? 1u : 0u) << 3;
        }
        auto key = std::make_pair(s, rel);
        auto it = memo.find(key);
        // The memo outlives the rounds, so a later round searches only entries that are new or
        // whose key has changed.
        if (it == memo.end()) {
          it = memo.emplace(key, SearchVisit(w, Build(w, rx, ry, px, py, r.progress), r.progress, sealForever)).first;
        }
        const VisitFacts& f = it->second;
        const int ri = RoomIndex(rx, ry);
        if (f.tooLarge) r.errors.insert(SectionName(rx, ry) + ": too many brick arrangements to search");
        if (f.shutX >= 0)
          r.errors.insert(SectionName(rx, ry) + " entered on " + Cell(px, py) + ": bricks can shut the explorer in at " +
                          Cell(f.shutX, f.shutY) + " with no way out of the room");
        next.treasures |= f.takes;
        next.beaten |= f.beats;
        if (!f.doorwayCells.empty()) mapOpen = true;
        for (int c : f.doorwayCells) r.doorwayCells.insert(ri * kCells + c);
        for (int c : f.metCells) r.metCells.insert(ri * kCells + c);
        for (const auto& [c, d] : f.worldExits) r.worldExits.insert({ri, c, d});
        for (const auto& l : f.leaves) {
          const auto [nx, ny, ex, ey] = l;
          // The layout as read decides, so a treasure's cell counts as blocked even after the
          // treasure is taken. This also covers leaving from edge cells that play has cleared,
          // which CheckStatic does not look at.
          const int kind = w.At(nx, ny).Kind(ex, ey);
          if (!FreeKind(kind)) {
            r.errors.insert("leaving " + SectionName(rx, ry) + " enters " + Where(nx, ny, ex, ey) + ", which holds " +
                            KindName(kind) + ": a room is entered on a free cell only");
            continue;
          }
          add(l);
        }
      }
      // Once a doorway can be pressed, every visited doorway room can be landed in. This waits
      // until the queue is empty; new landings refill it and may lead to further doorway rooms,
      // hence the outer loop.
      if (mapOpen) {
        for (int ri : r.visitedRooms) {
          const int rx = ri / kWorldSide, ry = ri % kWorldSide;
          int lx, ly;
          if (RoomTreasure(w, rx, ry) == kDoorway && Landing(w, rx, ry, &lx, &ly)) add({rx, ry, lx, ly});
        }
      }
    }
    if (!(next != r.progress)) break;
    r.progress = next;
  }
  return r;
}

// ------------------------------------------------------------------------------------------------
// The static rules.

struct EdgeWay {
  int rx, ry, x, y, d;
};

// Judges cells by the layout as read. Directions count separately: cell (0, 0) of room (0, 0), if
// free, gives two ways, left and top.
std::vector<EdgeWay> WaysOffTheWorld(const World& w) {
  std::vector<EdgeWay> ways;
  for (int rx = 0; rx < kWorldSide; ++rx) {
    for (int ry = 0; ry < kWorldSide; ++ry) {
      const Room& room = w.At(rx, ry);
      if (!room.present) continue;
      for (int x = 0; x < kRoomSide; ++x) {
        for (int y = 0; y < kRoomSide; ++y) {
          if (!FreeKind(room.Kind(x, y))) continue;
          for (int d = 0; d < 4; ++d) {
            const int nx = x + kDx[d], ny = y + kDy[d];
            if (Inside(nx, ny)) continue;
            const int nrx = rx + kDx[d], nry = ry + kDy[d];
            if (nrx < 0 || nry < 0 || nrx >= kWorldSide || nry >= kWorldSide) ways.push_back({rx, ry, x, y, d});
          }
        }
      }
    }
  }
  return ways;
}

// Also false for NaN, which equals nothing, and for infinities, which fall outside the range.
bool Whole(double v, int lo, int hi) { return v == std::floor(v) && v >= lo && v <= hi; }

std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

void CheckValues(const World& w, std::vector<std::string>* errors) {
  for (int rx = 0; rx < kWorldSide; ++rx) {
    for (int ry = 0; ry < kWorldSide; ++ry) {
      const Room& room = w.At(rx, ry);
      if (!room.present) continue;
      for (int x = 0; x < kRoomSide; ++x) {
        for (int y = 0; y < kRoomSide; ++y) {
          if (!Whole(room.cells[x][y], 0, 5))
            errors->push_back(Where(rx, ry, x, y) + " holds " + Number(room.cells[x][y]) + ": not a whole kind 0 to 5");
        }
      }
      // hi is inclusive, so TREASURE runs to 12, the doorway value, while the others stop one
      // below their count.
      const struct {
        const char* key;
        double value;
        int hi;
      } values[4] = {{"TILESET", room.tileset, kTileSets - 1},
                     {"MONSTER", room.monster, kMonsterCount - 1},
                     {"TREASURE", room.treasure, kDoorway},
                     {"MUSIC", room.music, kMusicTracks - 1}};
      for (const auto& v : values) {
        if (!Whole(v.value, 0, v.hi))
          errors->push_back(SectionName(rx, ry) + ": " + v.key + " " + Number(v.value) + " is not a whole number 0 to " +
                            std::to_string(v.hi));
      }
    }
  }
}

bool AllPresent(const World& w) {
  for (int rx = 0; rx < kWorldSide; ++rx) {
    for (int ry = 0; ry < kWorldSide; ++ry) {
      if (!w.At(rx, ry).present) return false;
    }
  }
  return true;
}

void CheckStatic(const World& w, std::vector<std::string>* errors) {
  const Room& start = w.At(kStartRoomX, kStartRoomY);
  if (!FreeKind(start.Kind(kStartCellX, kStartCellY)))
    errors->push_back("the start cell " + Where(kStartRoomX, kStartRoomY, kStartCellX, kStartCellY) + " holds " +
                      KindName(start.Kind(kStartCellX, kStartCellY)) + ": the explorer starts on a free cell");
  // Leaving by an edge enters the neighbour on the mirrored cell, which must be free.
  for (int rx = 0; rx < kWorldSide; ++rx) {
    for (int ry = 0; ry < kWorldSide; ++ry) {
      const Room& room = w.At(rx, ry);
      for (int x = 0; x < kRoomSide; ++x) {
        for (int y = 0; y < kRoomSide; ++y) {
          // Only the free side reports: a pair with one blocked cell gives one message, and a pair
          // blocked on both sides gives none.
          if (!FreeKind(room.Kind(x, y))) continue;
          for (int d = 0; d < 4; ++d) {
            if (Inside(x + kDx[d], y + kDy[d])) continue;
            const int nrx = rx + kDx[d], nry = ry + kDy[d];
            if (nrx < 0 || nry < 0 || nrx >= kWorldSide || nry >= kWorldSide) continue;
            const int ex = d == 0 ? kRoomSide - 1 : d == 1 ? 0 : x;
            const int ey = d == 2 ? kRoomSide - 1 : d == 3 ? 0 : y;
            const int kind = w.At(nrx, nry).Kind(ex, ey);
            if (!FreeKind(kind))
              errors->push_back(Where(rx, ry, x, y) + " is free on the " + kEdgeName[d] + " edge, but the cell it enters, " +
                                Where(nrx, nry, ex, ey) + ", holds " + KindName(kind));
          }
        }
      }
    }
  }
  // Doorways: the teleport lands on the last item cell, which needs a free neighbour.
  for (int rx = 0; rx < kWorldSide; ++rx) {
    for (int ry = 0; ry < kWorldSide; ++ry) {
      int lx, ly;
      if (RoomTreasure(w, rx, ry) != kDoorway || !Landing(w, rx, ry, &lx, &ly)) continue;
      bool free = false;
      for (int d = 0; d < 4; ++d) {
        const int nx = lx + kDx[d], ny = ly + kDy[d];
        // A brick beside the landing does not count as free, even if it could be pushed away.
        if (Inside(nx, ny) && FreeKind(w.At(rx, ry).Kind(nx, ny))) free = true;
      }
      if (!free)
        errors->push_back("the doorway landing " + Where(rx, ry, lx, ly) + " has no free neighbour to step off onto");
    }
  }
  // The world's contents: twelve treasures once each, all twenty monsters, the bosses once, every
  // tile set.
  std::vector<std::string> treasureRooms[kTreasureCount];
  std::vector<std::string> monsterCells[kMonsterCount];
  bool tileSets[kTileSets] = {};
  for (int rx = 0; rx < kWorldSide; ++rx) {
    for (int ry = 0; ry < kWorldSide; ++ry) {
      const Room& room = w.At(rx, ry);
      const int t = RoomTreasure(w, rx, ry), m = RoomMonster(w, rx, ry), ts = static_cast<int>(room.tileset);
      if (ts >= 0 && ts < kTileSets) tileSets[ts] = true;
      int items = 0;
      for (int x = 0; x < kRoomSide; ++x) {
        for (int y = 0; y < kRoomSide; ++y) {
          if (room.Kind(x, y) == kItem) ++items;
          // Lists cells and not rooms, so a boss standing twice in one room is caught as well.
          if (room.Kind(x, y) == kMonster && m >= 0 && m < kMonsterCount) monsterCells[m].push_back(Where(rx, ry, x, y));
        }
      }
      // The range test leaves doorway rooms out, and a room without an item cell does not place
      // its treasure.
      if (items > 0 && t >= 0 && t < kTreasureCount) {
        treasureRooms[t].push_back(SectionName(rx, ry));
        if (items > 1)
          errors->push_back(SectionName(rx, ry) + ": treasure " + std::to_string(t) + " stands in " + std::to_string(items) +
                            " cells; a treasure stands in one");
      }
    }
  }
  for (int t = 0; t < kTreasureCount; ++t) {
    if (treasureRooms[t].empty()) errors->push_back("treasure " + std::to_string(t) + " is in no room");
    if (treasureRooms[t].size() > 1) {
      std::string rooms;
      for (const auto& s : treasureRooms[t]) rooms += " " + s;
      errors->push_back("treasure " + std::to_string(t) + " is in more than one room:" + rooms);
    }
  }
  for (int m = 0; m < kMonsterCount; ++m) {
    if (monsterCells[m].empty()) errors->push_back("monster " + std::to_string(m) + " stands in no room");
    if (IsBoss(m) && monsterCells[m].size() > 1) {
      std::string cells;
      for (const auto& s : monsterCells[m]) cells += " " + s;
      errors->push_back("boss " + std::to_string(m) + " stands more than once:" + cells);
    }
  }
  for (int ts = 0; ts < kTileSets; ++ts) {
    if (!tileSets[ts]) errors->push_back("tile set " + std::to_string(ts) + " is used by no room");
  }
  const std::vector<EdgeWay> ways = WaysOffTheWorld(w);
  if (ways.empty()) errors->push_back("no free cell on the world's edge: there is no way out to the credits");
  if (ways.size() > 1) {
    std::string list;
    for (const EdgeWay& e : ways) list += (list.empty() ? "" : ", ") + Where(e.rx, e.ry, e.x, e.y) + " " + kEdgeName[e.d];
    errors->push_back("the world has " + std::to_string(ways.size()) + " ways off its edge (" + list +
                      "): exactly one, the exit, is free");
  }
}

}  // namespace

// Returns early only where later steps would lack their ground: absent rooms or values out of
// range. Static faults do not stop the search, so both kinds are reported together.
std::vector<std::string> CheckWorld(const World& world) {
  std::vector<std::string> errors;
  if (!AllPresent(world)) return {"the world lacks rooms"};
  CheckValues(world, &errors);
  if (!errors.empty()) return errors;  // the model needs whole kinds
  CheckStatic(world, &errors);
  VisitMemo memo;
  const ReachResult r = Reach(world, false, &memo);
  for (const std::string& e : r.errors) errors.push_back(e);
  for (int rx = 0; rx < kWorldSide; ++rx) {
    for (int ry = 0; ry < kWorldSide; ++ry) {
      const Room& room = world.At(rx, ry);
      const int ri = RoomIndex(rx, ry);
      const int t = RoomTreasure(world, rx, ry), m = RoomMonster(world, rx, ry);
      for (int x = 0; x < kRoomSide; ++x) {
        for (int y = 0; y < kRoomSide; ++y) {
          const int c = x * kRoomSide + y;
          if (room.Kind(x, y) == kItem) {
            // A doorway is judged cell by cell, by whether it was pressed; a treasure by its bit
            // in the final progress.
            const bool reached = t == kDoorway ? r.doorwayCells.count(ri * kCells + c) > 0
                                               : (t >= 0 && t < kTreasureCount && (r.progress.treasures >> t & 1u));
            if (!reached)
              errors.push_back((t == kDoorway ? std::string("the doorway") : "treasure " + std::to_string(t)) + " at " +
                               Where(rx, ry, x, y) + " is out of reach");
          }
          if (room.Kind(x, y) == kMonster) {
            // Meeting an ordinary monster is enough, as the model takes fights as won. A boss
            // needs its bit too: monster 18 lacks it if the twelve treasures cannot all be
            // collected.
            const bool reached = r.metCells.count(ri * kCells + c) > 0;
            if (!reached) errors.push_back("monster " + std::to_string(m) + " at " + Where(rx, ry, x, y) + " is out of reach");
            else if (IsBoss(m) && !(r.progress.beaten >> m & 1u))
              errors.push_back("boss " + std::to_string(m) + " at " + Where(rx, ry, x, y) + " can be met but never beaten");
          }
        }
      }
    }
  }
  const std::vector<EdgeWay> ways = WaysOffTheWorld(world);
  bool exitReached = false;
  // The search can also walk off from an edge cell cleared in play, for instance where a brick
  // stood; ways lists only cells free in the layout, so such an exit is reported.
  for (const auto& [ri, c, d] : r.worldExits) {
    const int rx = ri / kWorldSide, ry = ri % kWorldSide, x = c / kRoomSide, y = c % kRoomSide;
    bool known = false;
    for (const EdgeWay& e : ways) known = known || (rx == e.rx && ry == e.ry && x == e.x && y == e.y && d == e.d);
    if (known) {
      exitReached = true;
    } else {
      errors.push_back("the explorer can walk off the world's " + std::string(kEdgeName[d]) + " edge at " +
                       Where(rx, ry, x, y) + ", which is not the exit");
    }
  }
  if (ways.size() == 1 && !exitReached)
    errors.push_back("the exit at " + Where(ways[0].rx, ways[0].ry, ways[0].x, ways[0].y) + " is out of reach");
  // Asked only when the exit was reached, since an empty result would otherwise prove nothing.
  // Monster 18 now stays standing whatever is held, so an exit found here goes round it. The
  // shared memo saves searching rooms without that monster again.
  if (ways.size() == 1 && exitReached) {
    const ReachResult sealed = Reach(world, true, &memo);
    if (!sealed.worldExits.empty())
      errors.push_back("the exit can be reached without beating monster 18: it must guard the way on");
  }
  return errors;
}

// ------------------------------------------------------------------------------------------------
// Playing a route.

namespace {

// Plays tokens one at a time with the same Build and Press as the searches. A press into a
// monster, treasure or doorway sets pending_, and then only the matching token is accepted: fight,
// A or map. It keeps a reference, so the world must outlive it.
class Player {
 public:
  explicit Player(const World& w) : w_(w) {
    v_ = Build(w_, kStartRoomX, kStartRoomY, kStartCellX, kStartCellY, p_);
    visited_.insert(RoomIndex(kStartRoomX, kStartRoomY));
    rooms_ = 1;
  }

  // Applies one token; false with *error when the route breaks the rules or the model.
  bool Apply(const std::string& token, std::string* error) {
    if (exited_) return Fail(error, "the route goes on after leaving the world");
    if (token == "fight") {
      if (pending_ != Pending::Meet) return Fail(error, "\"fight\" without a press into a monster");
      const int m = RoomMonster(w_, v_.rx, v_.ry);
      if (m == kSealedMonster && !p_.AllTreasures())
        return Fail(error, "the route fights the sealed monster 18 before all twelve treasures are held");
      // The fight is taken as won: the monster goes from the cell the press recorded, and the
      // explorer stays beside it. A boss also gets its bit, so Enter does not build it again.
      v_.Put(pendingX_, pendingY_, kEmpty);
      if (IsBoss(m)) p_.beaten |= 1u << m;
      ++fights_;
      fightMonsters_.push_back(m);
      pending_ = Pending::None;
      return true;
    }
    if (token == "A") {
      // The treasure was already credited by the press that took it; this token only clears the
      // pending state and counts one press.
      if (pending_ != Pending::Take) return Fail(error, "\"A\" without a treasure taken");
      pending_ = Pending::None;
      ++presses_;
      return true;
    }
    // Tokens joins "map" and its two numbers into one token. Numbers that are absent or unreadable
    // fail the sscanf test and are refused.
    if (token.rfind("map", 0) == 0) {
      if (pending_ != Pending::Doorway) return Fail(error, "\"map\" without a press into a doorway");
      int x = -1, y = -1;
      if (std::sscanf(token.c_str(), "map %d %d", &x, &y) != 2 || x < 0 || y < 0 || x >= kWorldSide || y >= kWorldSide)
        return Fail(error, "\"map\" needs a room: map X Y");
      int lx, ly;
      if (!visited_.count(RoomIndex(x, y)) || RoomTreasure(w_, x, y) != kDoorway || !Landing(w_, x, y, &lx, &ly))
        return Fail(error, "the teleport to " + SectionName(x, y) + " is refused: no visited doorway room");
      // Landing in the room the explorer already stands in is allowed too; it is rebuilt and
      // counted as entered once more.
      Enter(x, y, lx, ly);
      pending_ = Pending::None;
      ++presses_;
      return true;
    }
    if (token.size() != 1 || std::string("LRUD").find(token[0]) == std::string::npos)
      return Fail(error, "unknown token \"" + token + "\"");
    if (pending_ != Pending::None)
      return Fail(error, pending_ == Pending::Meet    ? "a monster was met: \"fight\" must follow"
                         : pending_ == Pending::Take ? "a treasure was taken: \"A\" must follow"
                                                     : "a doorway was reached: \"map X Y\" must follow");
    const int d = static_cast<int>(std::string("LRUD").find(token[0]));
    // Counted before the outcome is known, so a refused press counts as well.
    ++presses_;
    const Outcome o = Press(w_, &v_, d);
    switch (o.ev) {
      case Ev::Move:
      case Ev::Push:
      case Ev::Refused: break;
      case Ev::Take:
        p_.treasures |= 1u << RoomTreasure(w_, v_.rx, v_.ry);
        pending_ = Pending::Take;
        break;
      case Ev::Doorway: pending_ = Pending::Doorway; break;
      case Ev::Meet:
        pending_ = Pending::Meet;
        pendingX_ = o.tx;
        pendingY_ = o.ty;
        break;
      case Ev::Leave: {
        // Must be tested before Enter, because Build clears the entry cell and would hide what
        // stands there.
        const int kind = w_.At(o.nrx, o.nry).Kind(o.npx, o.npy);
        if (!FreeKind(kind)) return Fail(error, "enters " + Where(o.nrx, o.nry, o.npx, o.npy) + " on " + KindName(kind));
        Enter(o.nrx, o.nry, o.npx, o.npy);
        break;
      }
      case Ev::LeaveWorld: exited_ = true; break;
    }
    return true;
  }

  bool Fail(std::string* error, const std::string& what) {
    *error = "in " + Where(v_.rx, v_.ry, v_.px, v_.py) + ": " + what;
    return false;
  }

  void Enter(int rx, int ry, int px, int py) {
    // Drops the state of the room left behind: its bricks and ordinary monsters are back at the
    // next entry, while p_ carries treasures and bosses over.
    v_ = Build(w_, rx, ry, px, py, p_);
    visited_.insert(RoomIndex(rx, ry));
    ++rooms_;
  }

  enum class Pending { None, Meet, Take, Doorway };
  const World& w_;
  Visit v_;
  Progress p_;
  std::set<int> visited_;
  Pending pending_ = Pending::None;
  int pendingX_ = 0, pendingY_ = 0;
  bool exited_ = false;
  int presses_ = 0, fights_ = 0, rooms_ = 0;
  std::vector<int> fightMonsters_;
};

// Splits at white space but keeps "map X Y" as one token. A "map" at the end of the text gets
// empty numbers, which Apply refuses.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    if (w == "map") {
      std::string x, y;
      in >> x >> y;
      out.push_back("map " + x + " " + y);
    } else {
      out.push_back(w);
    }
  }
  return out;
}

}  // namespace

// Reads lines such as "8 8: R R fight". Blank and comment lines are skipped but still counted, so
// lineNo matches the text. On failure, lines keeps what was read before the bad line.
bool ParseRoute(const std::string& route, std::vector<RouteLine>* lines, std::string* error) {
  std::istringstream in(route);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    const size_t comment = line.find(';');
    if (comment != std::string::npos) line.erase(comment);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    RouteLine r;
    r.lineNo = lineNo;
    const size_t colon = line.find(':');
    char rest = 0;
    // The %c catches stray text before the colon: "8 8 x:" yields three items instead of two and
    // is refused.
    if (colon == std::string::npos ||
        std::sscanf(line.substr(0, colon).c_str(), "%d %d %c", &r.roomX, &r.roomY, &rest) != 2) {
      *error = "route line " + std::to_string(lineNo) + ": a line begins with the room \"X Y:\"";
      return false;
    }
    r.tokens = Tokens(line.substr(colon + 1));
    lines->push_back(std::move(r));
  }
  return true;
}

RouteResult ReplayRoute(const World& world, const std::string& route) {
  RouteResult result;
  if (!AllPresent(world)) result.errors.push_back("the world lacks rooms");
  CheckValues(world, &result.errors);
  if (!result.errors.empty()) return result;  // the model plays whole kinds and values in range
  std::vector<RouteLine> lines;
  std::string error;
  if (!ParseRoute(route, &lines, &error)) {
    result.errors.push_back(error);
    return result;
  }
  Player player(world);
  for (const RouteLine& line : lines) {
    const std::string where = "route line " + std::to_string(line.lineNo) + ": ";
    // The room is compared once, at the start of the line; its tokens may then lead on into other
    // rooms.
    if (line.roomX != player.v_.rx || line.roomY != player.v_.ry) {
      result.errors.push_back(where + "the explorer is in " + SectionName(player.v_.rx, player.v_.ry) + ", not " +
                              SectionName(line.roomX, line.roomY));
      break;
    }
    for (const std::string& t : line.tokens) {
      if (!player.Apply(t, &error)) break;
    }
    // Apply writes error only when it fails, so a non-empty text is the sign that the token loop
    // stopped early.
    if (!error.empty()) {
      result.errors.push_back(where + error);
      break;
    }
  }
  result.reachedExit = result.errors.empty() && player.exited_;
  if (result.errors.empty() && !player.exited_)
    result.errors.push_back("the route ends in " + Where(player.v_.rx, player.v_.ry, player.v_.px, player.v_.py) +
                            " without leaving the world");
  // After a fault in play these still count what was played up to it.
  result.presses = player.presses_;
  result.fights = player.fights_;
  result.fightMonsters = player.fightMonsters_;
  result.rooms = player.rooms_;
  return result;
}

// ------------------------------------------------------------------------------------------------
// Planning: a cheapest-first search over the whole world from the current state to the nearest event
// that moves the play on (a treasure taken, a boss beaten, at last the exit), again and again.

std::string PlanRoute(const World& world, std::string* error) {
  // Each failure below returns an empty string with *error set.
  std::vector<std::string> errors;
  if (!AllPresent(world)) errors.push_back("the world lacks rooms");
  CheckValues(world, &errors);
  if (!errors.empty()) {
    *error = errors.front();
    return "";
  }
  Player player(world);
  std::vector<std::string> lines;
  std::string current;
  int lineRoom = -1;
  // Plays a token on the real Player and writes it down. The room is read before the token is
  // applied, so the press that leaves a room ends that room's line and the next token opens a new
  // one.
  auto emit = [&](const std::string& token) {
    const int room = RoomIndex(player.v_.rx, player.v_.ry);
    if (room != lineRoom) {
      if (!current.empty()) lines.push_back(current);
      current = std::to_string(player.v_.rx) + " " + std::to_string(player.v_.ry) + ":";
      lineRoom = room;
    }
    current += " " + token;
    std::string e;
    if (!player.Apply(token, &e)) {
      *error = "the plan broke the model: " + e;
      return false;
    }
    return true;
  };
  // One search state, with the tokens that led to it from parent; the root has parent -1 and no
  // tokens.
  struct Node {
    Visit v;
    int parent;
    std::string tokens;
  };
  // A fight costs as much as a long walk: the route goes round ordinary monsters where it can.
  constexpr int kFightCost = 40;
  // Each segment ends with a treasure, a boss or the exit, played on player before the next
  // begins. Progress is fixed within a segment, so the states need not carry it.
  for (int segment = 0; segment < 200 && !player.exited_; ++segment) {
    // Until this holds, steps off the world are ignored, so the plan cannot leave early.
    const bool finale = player.p_.AllTreasures() && (player.p_.beaten >> kSealedMonster & 1u);
    std::vector<Node> nodes;
    StateTable best;  // state -> lowest cost so far
    using Entry = std::pair<int, int>;                          // cost, node
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    nodes.push_back({player.v_, -1, ""});
    best.Set(player.v_.Key(), 0);
    open.push({0, 0});
    int goal = -1;
    std::string goalTokens;
    while (!open.empty() && goal < 0) {
      const auto [cost, i] = open.top();
      open.pop();
      // A state can be queued more than once; an entry dearer than the best cost now known is out
      // of date.
      if (best.Find(nodes[i].v.Key()) < cost) continue;
      if (nodes.size() > kMaxPlanStates) {
        *error = "the search grew past " + std::to_string(kMaxPlanStates) + " states";
        return "";
      }
      for (int d = 0; d < 4 && goal < 0; ++d) {
        Visit n = nodes[i].v;
        const Outcome o = Press(world, &n, d);
        const std::string press(1, kDirName[d]);
        struct Step {
          Visit v;
          std::string tokens;
          int cost;
        };
        std::vector<Step> next;
        switch (o.ev) {
          case Ev::Move:
          case Ev::Push: next.push_back({n, press, 1}); break;
          case Ev::Refused: break;
          case Ev::Take:
            // goal is the node from which the last press is made. Entries leave the queue in
            // rising cost, so the first goal found has the cheapest way to that node.
            goal = i;
            goalTokens = press + " A";
            break;
          case Ev::Doorway:
            // visited_ holds the rooms entered in play so far; doorway rooms first entered within
            // this search are not offered. The cost of 2 matches the two presses Player counts.
            for (int ri : player.visited_) {
              const int rx = ri / kWorldSide, ry = ri % kWorldSide;
              int lx, ly;
              if (RoomTreasure(world, rx, ry) == kDoorway && Landing(world, rx, ry, &lx, &ly))
                next.push_back({Build(world, rx, ry, lx, ly, player.p_),
                                press + " map " + std::to_string(rx) + " " + std::to_string(ry), 2});
            }
            break;
          case Ev::Meet: {
            const int m = RoomMonster(world, n.rx, n.ry);
            // No step is added, so the sealed monster blocks like a wall until all treasures are
            // held.
            if (m == kSealedMonster && !player.p_.AllTreasures()) break;
            if (IsBoss(m)) {
              goal = i;
              goalTokens = press + " fight";
            } else {
              n.Put(o.tx, o.ty, kEmpty);
              // Straight through a monster costs 40 for the fight, 1 to step onto its cell and 1
              // to step beyond, 42 in all; a detour to that farther cell in 41 presses or fewer is
              // cheaper.
              next.push_back({n, press + " fight", kFightCost});
            }
            break;
          }
          case Ev::Leave:
            // The same entry test as in Player::Apply, so a planned step is not refused there when
            // emit plays it.
            if (FreeKind(world.At(o.nrx, o.nry).Kind(o.npx, o.npy)))
              next.push_back({Build(world, o.nrx, o.nry, o.npx, o.npy, player.p_), press, 1});
            break;
          case Ev::LeaveWorld:
            if (finale) {
              goal = i;
              goalTokens = press;
            }
            break;
        }
        for (Step& step : next) {
          const unsigned __int128 key = step.v.Key();
          const int c = cost + step.cost;
          const int known = best.Find(key);
          // A path of equal cost is dropped too, which keeps the first one found and the queue
          // smaller.
          if (known >= 0 && known <= c) continue;
          best.Set(key, c);
          nodes.push_back({step.v, i, step.tokens});
          open.push({c, static_cast<int>(nodes.size()) - 1});
        }
      }
    }
    if (goal < 0) {
      *error = "no way on from " + Where(player.v_.rx, player.v_.ry, player.v_.px, player.v_.py) + " with treasures " +
               std::to_string(__builtin_popcount(player.p_.treasures)) + " of 12 held";
      return "";
    }
    // Gathered from the goal back to the root, then played in reverse. A step such as "L map 8 8"
    // holds two tokens, so Tokens splits it again before emit.
    std::vector<std::string> path{goalTokens};
    for (int i = goal; nodes[i].parent >= 0; i = nodes[i].parent) path.push_back(nodes[i].tokens);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      for (const std::string& t : Tokens(*it)) {
        if (!emit(t)) return "";
      }
    }
  }
  if (!player.exited_) {
    *error = "the plan did not reach the exit";
    return "";
  }
  // emit stores a line only when the next one begins, so the last is still in current.
  lines.push_back(current);
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace worldtool
