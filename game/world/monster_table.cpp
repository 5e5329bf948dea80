// The monster table: twenty monsters as parallel arrays on obj_game, indexed by the monster index,
// with their fight music, boss flags, records and three rows of dialogue each.
#include "game_link.h"

using gapi::Value;

namespace {

// A two-level element [monster, row] of the dialogue arrays.
int32_t Cell(const Value& monster, int32_t row) { return monster.Int() * gapi::kRowStride + row; }

// Writes one dialogue row of a monster: argument 0 is its index, 1 the question, 2 and 3 the
// answers, 4 and 5 the responses to them. The intro, victory and defeat scripts differ only in the
// row they pass: 0, 1 or 2.
void SetRow(game::Script& s, int32_t row) {
  const Value i = s.arg(0);
  g.mondata_question[Cell(i, row)] = s.arg(1);
  g.mondata_answerA[Cell(i, row)] = s.arg(2);
  g.mondata_answerB[Cell(i, row)] = s.arg(3);
  g.mondata_responseA[Cell(i, row)] = s.arg(4);
  g.mondata_responseB[Cell(i, row)] = s.arg(5);
  s.ret(0);
}

// One monster's fixed data. Its place in kMonsters becomes its index, so a row inserted in the
// middle renumbers those after it; the explorer's drawing, for one, reads mondata_clear[18], the
// SWIM row. Victory and defeat are told from the monster's side: defeat holds the text for when it
// steps aside.
struct Monster {
  const char* tag;
  const char* info;
  int32_t music;
  int32_t boss;
  const char* intro;
  const char* victory;
  const char* defeat;
};

// Monster 13's intro is the one row with a question; its response A stands here.
const Monster kMonsters[] = {
    {"PASSED", "Ordinary Ghost", 4, 0, "PASSED#appears", "PASSED#haunts#you", "PASSED#steps#aside"},
    {"LONGLEGS", "Lovely Spider", 10, 0, "LONGLEGS#is#hungry", "LONGLEGS#cuts#you#down", "LONGLEGS#steps#aside"},
    {"BEDBUG", "Woeful Neighbor", 11, 0, "BEDBUG#bites#back", "BEDBUG#drains#you", "BEDBUG#steps#aside"},
    {"VOSKE", "Hubristic Gamedev", 14, 1, "VOSKE#made#this#game", "good#luck#next#time", "thanks#for#playing"},
    {"DE-VOTE", "Thoughtless Act", 10, 0, "DE-VOTE#appears", "DE-VOTE#gives#you#shame", "DE-VOTE#steps#aside"},
    {"OLDBONES", "Inevitable Age", 11, 1, "OLDBONES#awaits#you", "OLDBONES#is the#future", "OLDBONES#steps#aside"},
    {"S.CROW", "Builder Unknown", 10, 0, "S.CROW#is here", "S.CROW#stands#tall", "S.CROW#steps#aside"},
    {"EXHAUST", "Static Lifeform", 11, 0, "EXHAUST#blocks#your#path", "EXHAUST#needs to rest", "EXHAUST#steps#aside"},
    {"CASHGRAB", "Useless Paper", 10, 0, "CASHGRAB#reaches#out", "CASHGRAB#takes#hold", "CASHGRAB#steps#aside"},
    {"PRESENT", "Unwanted Surprise", 11, 0, "PRESENT#is#a gift", "PRESENT#seals#your#fate", "PRESENT#steps#aside"},
    {"BADMOUTH", "Needless Cruelty", 10, 0, "BADMOUTH#talks#trash", "BADMOUTH#breaks#your#heart",
     "BADMOUTH#steps#aside"},
    {"FITTIN", "Self-Restricted", 11, 1, "FITTIN#feels#claustro#phobic", "FITTIN#wiggles#around",
     "FITTIN#steps#aside"},
    {"GUTROT", "Always Ignored", 10, 0, "GUTROT#fumes#away", "GUTROT#burns#you#up", "GUTROT#steps#aside"},
    {"TICKTOCK", "Constant Panic", 11, 0, "TOCK", "running#out of#time", "TICKTOCK#steps#aside"},
    {"SINK", "Attractive Mask", 13, 1, "SINK#knows#the#secret", "a secret#stays#a secret",
     "you know,#you are#allowed#to change"},
    {"HORNET", "Tired Of Secrets", 10, 0, "HORNET#seems#defensive", "HORNET#stings#deep", "HORNET#steps#aside"},
    {"BUMBLE", "Just Lashing Out", 11, 0, "BUMBLE#seems#angry", "BUMBLE#wants to#change", "BUMBLE#steps#aside"},
    {"LOOK", "A Construction", 13, 1, "LOOK#beholds#you", "back#to#sleep", "gone#for#now"},
    {"SWIM", "Hidden Potential", 12, 1, "SWIM#was#always#waiting", "you#remain#a step#away", "embrace#your#self"},
    {"EXIT", "Rite Of Passage", 0, 1, "it's#locked", "stay#inside", "good#luck#with#life"},
};
// Must match TICKTOCK's place in kMonsters, counted from 0.
constexpr int32_t kTicktock = 13;

}  // namespace

// Running this again also resets the records, as the basic set-up puts clear back to 0 and best to
// 9999.
GAME_SCRIPT(scr_monsterdata_init) {
  const int32_t count = static_cast<int32_t>(sizeof kMonsters / sizeof kMonsters[0]);
  int32_t i = 0;
  for (const Monster& m : kMonsters) {
    sc::scr_mondata_setup_basic(i, m.tag, m.music, m.boss, m.info);
    if (i == kTicktock) {
      // Answer TICK gets m.intro, which is TOCK, as its response, and answer TOCK gets TICK.
      sc::scr_mondata_setup_intro(i, "TICK#TOCK#TICK#TOCK", "TICK", "TOCK", m.intro, "TICK");
    } else {
      // With no question the line still goes into response A; the victory and defeat rows below do
      // the same.
      sc::scr_mondata_setup_intro(i, "", "", "", m.intro, "");
    }
    sc::scr_mondata_setup_victory(i, "", "", "", m.victory, "");
    sc::scr_mondata_setup_defeat(i, "", "", "", m.defeat, "");
    // The index stays on the last row, so mondata_max becomes 19, the highest index and not the
    // count of 20. The room editor wraps its monster choice between 0 and this value.
    if (i < count - 1) ++i;
  }
  g.mondata_max = i;
  s.ret(0);
}

// Each monster starts as not cleared; the explorer's drawing takes a clear value above 0.5 as
// beaten.
GAME_SCRIPT(scr_mondata_setup_basic) {
  const int32_t i = s.arg(0).Int();
  g.mondata_tag[i] = s.arg(1);
  g.mondata_music[i] = s.arg(2);
  g.mondata_boss[i] = s.arg(3);
  g.mondata_info[i] = s.arg(4);
  g.mondata_clear[i] = 0;
  g.mondata_best[i] = 9999;
  s.ret(0);
}

GAME_SCRIPT(scr_mondata_setup_intro) { SetRow(s, 0); }
GAME_SCRIPT(scr_mondata_setup_victory) { SetRow(s, 1); }
GAME_SCRIPT(scr_mondata_setup_defeat) { SetRow(s, 2); }
