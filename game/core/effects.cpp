// Effects: short-lived sprites and texts that wait, animate, grow, spin and move, driven by the
// scenes through user events (0 update, 2 draw, 4 remove), never by the runner's own step and
// draw. obj_gameobject is the bare object beside them that find_by_tag looks through.
#include "game/core/assets.h"
#include "game_link.h"

using gapi::Value;

namespace {

bool IsMinusOne(const Value& v) { return v == Value(-1); }

void Destroy() { bi::instance_destroy({}); }

// The world transform that carries the next drawing to the effect's position.
void ToPosition() { sc::d3d_transform_quick(1, 1, 1, 0, 0, 0, bv.x.get(), bv.y.get(), 0); }

// One update: the countdowns, the animation, the scale and spin, the move with the speeds the
// previous update left, then the drag and the gravity.
void Update() {
  my.delay = bi::max({0, my.delay.real() - 1});
  if (gapi::Greater(my.delay.real(), 0)) return;
  if (!IsMinusOne(my.lifespan.get())) {
    my.lifespan = bi::max({0, my.lifespan.real() - 1});
    if (my.lifespan.get() == Value(0)) {
      Destroy();
      return;
    }
  }
  // An empty text made through scr_effect_create_text leaves a sprite effect without a sprite: it
  // counts down and moves but neither animates nor shows.
  if (my.text.get() == Value("") && my.sprite.get().IsNumber()) {
    const double anispeed = my.anispeed.real();
    const double frame = my.frame.real() + anispeed;
    my.frame = frame;
    const double count = bi::sprite_get_number(my.sprite.get()).Real();
    // One wrap an update at most, so a speed above the count can leave the frame past the end.
    const bool wraps = gapi::Greater(anispeed, 0) ? !gapi::Less(frame, count) : gapi::Less(frame, 0);
    if (wraps) {
      my.frame = gapi::Greater(anispeed, 0) ? frame - count : frame + count;
      if (IsMinusOne(my.lifespan.get())) {
        Destroy();
        return;
      }
    }
  }
  my.xscale = my.xscale.real() * my.xgrow.real();
  my.yscale = my.yscale.real() * my.ygrow.real();
  my.angle = my.angle.real() + my.spin.real();
  bv.x = bv.x.real() + my.xspeed.real();
  bv.y = bv.y.real() + my.yspeed.real();
  my.z = my.z.real() + my.zspeed.real();
  my.xspeed = my.xspeed.real() * my.xdrag.real();
  my.yspeed = my.yspeed.real() * my.ydrag.real();
  my.zspeed = my.zspeed.real() * my.zdrag.real();
  my.xspeed = my.xspeed.real() + my.xgrav.real();
  my.yspeed = my.yspeed.real() + my.ygrav.real();
  my.zspeed = my.zspeed.real() + my.zgrav.real();
}

// A plate in the current colour under a text centred on the point: its cells and two pixels round
// them, the corners cut. A ring of one pixel let the glyphs touch pixels of their own colour over
// the hero's parasol and the monsters' pictures, where a "-2" read as part of the picture.
void Plate(const Value& text) {
  const double halfWidth = bi::string_width(text).Real() / 2, halfHeight = bi::string_height(text).Real() / 2;
  const double left = -halfWidth - 2, right = halfWidth + 1, top = -halfHeight - 2, bottom = halfHeight + 1;
  bi::draw_rectangle(left, top + 1, right, bottom - 1, false);
  bi::draw_rectangle(left + 1, top, right - 1, bottom, false);
}

// One effect into the current target; a text is drawn unscaled and unrotated, centred on the point.
void DrawOne() {
  if (gapi::Greater(my.delay.real(), 0)) return;
  const bool outlined = !IsMinusOne(my.outline.get());
  if (my.text.get() == Value("")) {
    if (!my.sprite.get().IsNumber()) return;
    if (outlined) {
      ToPosition();
      sc::draw_sprite_outline(my.sprite.get(), my.frame.get(), 0, 0, my.xscale.get(), my.yscale.get(),
                              my.angle.get(), -1, my.outline.get());
    }
    ToPosition();
    bi::draw_sprite_ext(my.sprite.get(), my.frame.get(), 0, 0, my.xscale.get(), my.yscale.get(), my.angle.get(),
                        my.color.get(), 1);
  } else {
    const Value font = global.font_main.get();
    if (outlined) {
      ToPosition();
      sc::draw_setup(font, 1, 1, my.outline.get(), 1);
      Plate(my.text.get());
      sc::draw_text_outline(0, 0, my.text.get(), 1, my.outline.get());
    }
    ToPosition();
    sc::draw_setup(font, 1, 1, my.color.get(), 1);
    bi::draw_text(0, 0, my.text.get());
  }
  bi::d3d_transform_set_identity();
  sc::draw_reset();
}

// Makes an effect at arguments 0 and 1 and hands the arguments from 2 on to `fields` in order.
template <size_t N>
void CreateEffect(game::Script& s, game::SelfVar* const (&fields)[N]) {
  const Value id = bi::instance_create(s.arg(0), s.arg(1), obj::obj_effect);
  for (game::With w(gapi::TruncInt32(id.Real())); w.Next();) {
    for (size_t i = 0; i < N; ++i) *fields[i] = s.arg(static_cast<int32_t>(i) + 2);
    s.ret(bv.id.get());
    return;
  }
  s.ret(noone);
}

}  // namespace

GAME_SCRIPT(scr_effect_init) {
  my.frame = 0;
  my.anispeed = 0;
  my.color = 0;
  my.text = "";
  my.xscale = 1;
  my.yscale = 1;
  my.xgrow = 1;
  my.ygrow = 1;
  my.angle = 0;
  my.spin = 0;
  my.delay = 0;
  my.lifespan = -1;
  my.xspeed = 0;
  my.yspeed = 0;
  my.zspeed = 0;
  my.xdrag = 1;
  my.ydrag = 1;
  my.zdrag = 1;
  my.xgrav = 0;
  my.ygrav = 0;
  my.zgrav = 0;
}

GAME_SCRIPT(scr_effect_create_sprite) {
  game::SelfVar* const fields[] = {&my.z,      &my.sprite, &my.frame, &my.anispeed, &my.color,
                                                &my.outline, &my.xscale, &my.yscale, &my.xgrow,   &my.ygrow,
                                                &my.angle,   &my.spin,   &my.delay,  &my.lifespan};
  CreateEffect(s, fields);
}

GAME_SCRIPT(scr_effect_create_text) {
  game::SelfVar* const fields[] = {&my.z,      &my.text,  &my.color, &my.outline, &my.xscale, &my.yscale,
                                                &my.xgrow,  &my.ygrow, &my.angle, &my.spin,    &my.delay,  &my.lifespan};
  CreateEffect(s, fields);
}

GAME_SCRIPT(scr_effect_create_bullet) {
  const Value x1 = s.arg(0), y1 = s.arg(1), x2 = s.arg(3), y2 = s.arg(4);
  const double time = s.arg(14).Real();
  const Value direction = bi::point_direction(x1, y1, x2, y2);
  const double distance = bi::point_distance(x1, y1, x2, y2).Real();
  // A travel time of 0 gives speeds that are not finite; its lifespan of 0 ends it before it moves.
  const double zspeed = (s.arg(5).Real() - s.arg(2).Real()) / time;
  const double speed = distance / time;
  const Value xspeed = bi::lengthdir_x(speed, direction);
  const Value yspeed = bi::lengthdir_y(speed, direction);
  const Value e = sc::scr_effect_create_sprite(x1, y1, s.arg(2), s.arg(6), s.arg(7), s.arg(8), s.arg(9), s.arg(10), 1,
                                               1, 1, 1, s.arg(11), s.arg(12), s.arg(13), s.arg(14));
  sc::scr_effect_physics(e, xspeed, yspeed, zspeed, 1, 1, 1, 0, 0, 0);
  s.ret(e);
}

GAME_SCRIPT(scr_effect_physics) {
  game::SelfVar* const fields[] = {&my.xspeed, &my.yspeed, &my.zspeed, &my.xdrag, &my.ydrag,
                                                &my.zdrag,  &my.xgrav,  &my.ygrav,  &my.zgrav};
  for (game::With w(gapi::TruncInt32(s.arg(0).Real())); w.Next();) {
    for (int32_t i = 0; i < 9; ++i) *fields[i] = s.arg(i + 1);
    s.ret(bv.id.get());
    return;
  }
}

// Every effect by its z, the greatest first, so the least lies on top; equal z keep the order the
// with visited them in.
GAME_SCRIPT(scr_effect_draw_all) {
  const Value queue = bi::ds_priority_create();
  for (game::With w(obj::obj_effect); w.Next();) bi::ds_priority_add(queue, bv.id.get(), my.z.get());
  while (!bi::ds_priority_empty(queue).True()) {
    const Value e = bi::ds_priority_delete_max(queue);
    for (game::With w(gapi::TruncInt32(e.Real())); w.Next();) bi::event_user(2);
  }
  bi::ds_priority_destroy(queue);
}

GAME_EVENT(obj_effect, Create, 0) { sc::scr_effect_init(); }
GAME_EVENT(obj_effect, Destroy, 0) {}
GAME_EVENT(obj_effect, Other, 10) { Update(); }
GAME_EVENT(obj_effect, Other, 11) {}
GAME_EVENT(obj_effect, Other, 12) { DrawOne(); }
GAME_EVENT(obj_effect, Other, 13) {}
GAME_EVENT(obj_effect, Other, 14) { Destroy(); }
// Empty, so the runner's own draw pass shows nothing of an effect.
GAME_EVENT(obj_effect, Draw, 0) {}

GAME_EVENT(obj_gameobject, Create, 0) {
  my.z = 0;
  my.tag = "";
}
GAME_EVENT(obj_gameobject, Destroy, 0) {}
GAME_EVENT(obj_gameobject, Other, 10) {}
GAME_EVENT(obj_gameobject, Other, 11) {}
GAME_EVENT(obj_gameobject, Other, 12) {}
GAME_EVENT(obj_gameobject, Other, 13) {}
GAME_EVENT(obj_gameobject, Other, 14) { bi::instance_destroy({}); }
GAME_EVENT(obj_gameobject, Draw, 0) {}
